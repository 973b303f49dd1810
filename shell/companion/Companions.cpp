/*
 * Gathers the debugger's current setup into one snapshot, turns it into files and a command line
 * for an external program, and answers the reports such a program sends back. ReadCompanionSetup
 * and TakeHandOverFolder supply what the two Prepare functions take, and these fill in a command
 * without starting anything. Reports come in through HandleCompanionReport, which gives up the
 * probe and takes it back, and which keeps the module-file maker's last text and a count in two
 * globals for the getters at the end.
 */
#include "shell/companion/Companions.h"

#include "debuginfo/AccessLayer.h"
#include "execution/CommandFile.h"
#include "execution/ExecutionControl.h"
#include "execution/Neighbours.h"
#include "execution/TargetState.h"
#include "foundation/Error.h"
#include "foundation/ProgramChunk.h"
#include "probe/CpuDefinition.h"
#include "probe/TargetEndian.h"
#include "probe/Transport.h"
#include "shell/companion/CompanionFiles.h"
#include "shell/companion/CompanionReports.h"
#include "shell/core/MessageBox.h"

#include <sys/stat.h>

#include <cinttypes>
#include <cstdio>

namespace {

constexpr uint32_t kMsgFileWriteError = 2104;

// Holds the latest report alone. The count beside it tells a repeated text from no news: a second
// "Start" leaves the text as it was but raises the count by one.
std::string g_moduleMakerStatus;
uint64_t g_moduleMakerReports = 0;

bool IsExistingFile(const std::string& path)
{
    struct stat status { };
    // An empty path stands for no file set. A folder or a device does not pass, only a regular
    // file, or a link that leads to one.
    return !path.empty() && stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

// A context's command file is handed over when it runs before a download and exists.
bool HandsOverCommandFile(const SCompanionSetup& setup, int context)
{
    return setup.commandFileBeforeDownload[context] && IsExistingFile(setup.commandFile[context]);
}

void ShowWriteError() { ShowResourceMessageBox(kMsgFileWriteError, MESSAGE_BOX_OK | MESSAGE_BOX_ICON_ERROR); }

// The module-file maker's key code as it reads it: the record's upper 64 bits in 16 hex digits.
std::string KeyCodeHighText(uint64_t high)
{
    // Room for 16 digits and the NUL. Leading zeros are kept, so 0x1A gives 000000000000001A.
    char text[20];
    std::snprintf(text, sizeof text, "%016" PRIX64, high);
    return text;
}

}  // namespace

// The values are copied at this one moment and later changes in the back end do not reach the
// result, so a start needs a fresh snapshot. The window class is not read from anywhere and keeps
// its default.
SCompanionSetup ReadCompanionSetup()
{
    SCompanionSetup setup;
    setup.usbLibraryLink = GetTransportKind() == ETransportKind::UsbDll;
    setup.cpuName = GetCpuFileName();
    setup.bigEndian = TargetBigEndian;
    setup.jtagClockIndex = GetJtagClockIndex();
    setup.systemClock = GetSystemClock();
    setup.takesKeyCode = SAseBootOptions::HasKeyCode();
    setup.needsSystemClock = SAseBootOptions::HasSystemClock();
    // The link's record has to be unpacked into its two halves first; the System Setup key code
    // already comes as two.
    const SKeyCode linked = KeyCodeFromRecord(GetLinkedKeyCode());
    setup.linkedKeyCode = {linked.high, linked.low};
    setup.setupKeyCode = {GetKeyCode().high, GetKeyCode().low};
    setup.bootOptions = SAseBootOptions::GetWord();
    const SCpuIdentity& identity = GetCpuIdentity();
    setup.cpuIdentity[0] = identity.value;
    setup.cpuIdentity[1] = identity.mask;
    setup.cpuIdentity[2] = identity.flags;
    setup.breakKind = GetBreakVariant();
    setup.pllMultiplier = GetPllMultiplier();
    // Any mode other than single core counts as two cores.
    setup.twoCores = DualCoreMode != EDualCoreMode::SingleCore;
    setup.sharedProgram = ProgramSlots().IsSharedProgramMode();
    setup.currentCore = GetCurrentCore();
    for (int context = 0; context < 2; ++context) {
        setup.commandFile[context] = GetContextCommandFile(context);
        setup.commandFileBeforeDownload[context] = GetCommandFileBeforeDownload(context);
    }
    // Cleared whatever the refused call left in it, because PrepareModuleMaker takes an empty path
    // as nothing to copy.
    if (!GetMonitorFilePath(setup.monitorFilePath))
        setup.monitorFilePath.clear();
    return setup;
}

// A CError from either read passes through to PrepareFlashWriter, which shows it.
void ICompanionImages::ReadFlashWriterImage(CMemoryChunk& image, bool twoCores)
{
    if (twoCores)
        ReadAllProgramImages(image);
    else
        ReadProgramImage(image);
}

bool ICompanionImages::ReadSlotImage(CMemoryChunk& image, int slot)
{
    return ReadSlotProgramImage(image, slot);
}

ICompanionImages& LoadedProgramImages()
{
    // Made on first use and kept until the program ends, so a caller may hold the reference. The
    // object has no data of its own and reads the programs anew on each call.
    static ICompanionImages images;
    return images;
}

std::string TakeHandOverFolder()
{
    const std::string folder = GetUserHandOverFolder();
    if (folder.empty())
        ShowWriteError();
    return folder;
}

// The image is the one part that must succeed: when it cannot be read or written, the function
// returns false with the command untouched. A command file that cannot be copied merely stays off
// the line, and the start goes ahead.
bool PrepareFlashWriter(const SCompanionSetup& setup, const std::string& folder, const std::string& program,
                        ICompanionImages& images, SCompanionCommand& command)
{
    const std::string imagePath = folder + kFlashWriterImageName;
    const std::string commandFilePath = folder + kFlashWriterCommandFileName;
    // Whatever an earlier start left is gone before anything new is written.
    RemoveStaleHandOverFile(imagePath);
    RemoveStaleHandOverFile(commandFilePath);

    CProgramChunk image;
    try {
        images.ReadFlashWriterImage(image, setup.twoCores);
    } catch (const CError& error) {
        // A program that cannot be read is reported with its own error; a failed write below gets
        // the general write error box.
        ReportError(error);
        return false;
    }
    if (!WriteHandOverImage(image, imagePath)) {
        ShowWriteError();
        return false;
    }

    SFlashWriterLine line;
    line.windowClass = setup.windowClass;
    line.linkKind = setup.usbLibraryLink ? kFlashWriterLinkUsbLibrary : kFlashWriterLinkOther;
    line.imagePath = imagePath;
    line.cpuName = setup.cpuName;
    line.bigEndian = setup.bigEndian;
    line.jtagClockIndex = setup.jtagClockIndex;
    line.withKeyCodes = setup.takesKeyCode;
    line.linkedKeyCode = setup.linkedKeyCode;
    line.setupKeyCode = setup.setupKeyCode;
    // Only one command file goes along, that of the current core; a core number other than 1 takes
    // context 0.
    const int context = setup.currentCore == 1 ? 1 : 0;
    // The name is set only once the copy is whole, so the line does not point to a file that
    // failed to arrive.
    if (HandsOverCommandFile(setup, context) && CopyHandOverFile(setup.commandFile[context], commandFilePath))
        line.commandFileName = kFlashWriterCommandFileName;
    line.withSystemClock = setup.needsSystemClock;
    line.systemClock = setup.systemClock;

    command.program = program;
    command.arguments = BuildFlashWriterArguments(line);
    // The writer opens the command file by the plain name on its line.
    command.workingFolder = folder;
    return true;
}

// Goes on past each failure and returns true. The key code, the command files and the second
// program image are named on the line only when their file was written; the monitor image and the
// first program image are named in any case.
bool PrepareModuleMaker(const SCompanionSetup& setup, const std::string& folder, const std::string& program,
                        ICompanionImages& images, SCompanionCommand& command)
{
    for (const char* name : {kModuleMakerMonitorName, kModuleMakerImageName, kModuleMakerCommandFileName,
                             kModuleMakerCommandFile2Name, kModuleMakerImage2Name, kModuleMakerKeyCodeName})
        RemoveStaleHandOverFile(folder + name);

    // The maker reports a missing monitor image or program image itself.
    if (!setup.monitorFilePath.empty())
        CopyHandOverFile(setup.monitorFilePath, folder + kModuleMakerMonitorName);
    // Each image is read apart, so that a program that cannot be read leaves only its own file out.
    const auto writeSlotImage = [&](int slot, const char* name) {
        // A fresh chunk for each slot, so that the second image holds nothing of the first.
        CProgramChunk image;
        try {
            // An empty slot, a failed read and a failed write all come out as false, without a
            // box.
            if (!images.ReadSlotImage(image, slot))
                return false;
        } catch (const CError&) {
            return false;
        }
        return WriteHandOverImage(image, folder + name);
    };
    // The result is dropped, because the line names this image either way.
    writeSlotImage(0, kModuleMakerImageName);

    SModuleMakerLine line;
    line.windowClass = setup.windowClass;
    line.bootOptions = setup.bootOptions;
    for (int i = 0; i < 3; ++i)
        line.cpuIdentity[i] = setup.cpuIdentity[i];
    line.breakKind = setup.breakKind;
    line.bigEndian = setup.bigEndian;
    line.jtagClockIndex = setup.jtagClockIndex;
    line.twoCores = setup.twoCores;
    line.cpuName = setup.cpuName;
    line.monitorImageName = kModuleMakerMonitorName;
    line.programImageName = kModuleMakerImageName;
    line.withClocks = setup.needsSystemClock;
    line.systemClock = setup.systemClock;
    line.pllMultiplier = setup.pllMultiplier;
    // The key code travels in a file, and only its upper half is written. When the CPU takes none,
    // the line names no key file, and one from an earlier start is already gone.
    if (setup.takesKeyCode &&
        WriteHandOverText(KeyCodeHighText(setup.linkedKeyCode.high), folder + kModuleMakerKeyCodeName))
        line.keyCodeFileName = kModuleMakerKeyCodeName;
    if (HandsOverCommandFile(setup, 0) &&
        CopyHandOverFile(setup.commandFile[0], folder + kModuleMakerCommandFileName))
        line.commandFile1Name = kModuleMakerCommandFileName;
    // Context 1 counts only with two cores. In shared-program mode the image of slot 0 is the only
    // one handed over, while a second command file may still go along.
    if (setup.twoCores) {
        if (HandsOverCommandFile(setup, 1) &&
            CopyHandOverFile(setup.commandFile[1], folder + kModuleMakerCommandFile2Name))
            line.commandFile2Name = kModuleMakerCommandFile2Name;
        if (!setup.sharedProgram && writeSlotImage(1, kModuleMakerImage2Name))
            line.programImage2Name = kModuleMakerImage2Name;
    }

    command.program = program;
    command.arguments = BuildModuleMakerArguments(line);
    return true;
}

uint32_t HandleCompanionReport(const SLocalMessage& message)
{
    if (message.dataId == kLocalMessageModuleMaker) {
        // Kept, not acted on: the maker's own dialog tells the user how it went.
        g_moduleMakerStatus = DecodeModuleMakerReport(message.bytes);
        ++g_moduleMakerReports;
        return kLocalAnswerDone;
    }
    if (message.dataId != kLocalMessageFlashWriter)
        return kLocalAnswerIgnored;
    switch (ParseFlashWriterReport(message.bytes)) {
    case EFlashWriterReport::Started:
        // The flash writer takes the probe: the target is let go and the link closed before the
        // writer hears back.
        DetachTarget();
        DisconnectLink();
        return kLocalAnswerDone;
    case EFlashWriterReport::Finished:
        RelinkAfterExternalProgram();
        // Asked after the relink, so that the answer is for the core as the flash writer left it.
        // A running core gets no refresh.
        if (IsCurrentCoreStopped())
            RefreshAfterSetupChange();
        return kLocalAnswerDone;
    // Leaves the switch for the ignored answer below.
    case EFlashWriterReport::Ignored: break;
    }
    return kLocalAnswerIgnored;
}

// The reference is to the global itself: the next report changes the text under it, so a caller
// that wants to keep the text copies it.
const std::string& GetModuleMakerStatus() { return g_moduleMakerStatus; }

uint64_t GetModuleMakerReportCount() { return g_moduleMakerReports; }
