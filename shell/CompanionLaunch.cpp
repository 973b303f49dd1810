/*
 * Starts two helper programs along the same path: find the executable, take a hand-over folder,
 * prepare the command, launch it detached. A step that fails ends the command there. The two
 * differ in the first step: one path is a stored setting the user can correct, the other is built
 * from a folder and a fixed name.
 */
#include "shell/CompanionLaunch.h"

#include "shell/companion/Companions.h"
#include "shell/core/MessageBox.h"
#include "shell/core/ProfileSettings.h"

#include <QFileDialog>
#include <QProcess>
#include <QStringList>

#include <sys/stat.h>

namespace {

constexpr uint32_t kMsgFileNotFound = 2102;
constexpr const char* kFlashWriterName = "Dolm";
constexpr const char* kModuleMakerName = "Cardell";
// Where programs added to the system are installed.
constexpr const char* kProgramsFolder = "/opt";

// stat() follows links, so a link to a regular file passes, while a folder, a dangling link or an
// empty path does not.
bool IsExistingFile(const std::string& path)
{
    struct stat status { };
    return !path.empty() && stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

}  // namespace

bool StartCompanionProgram(const SCompanionCommand& command, long long* processId)
{
    // Each argument stays one list entry, so a path with spaces needs no quoting.
    QStringList arguments;
    for (const std::string& argument : command.arguments)
        arguments << QString::fromStdString(argument);
    qint64 started = 0;
    const bool ok = QProcess::startDetached(QString::fromStdString(command.program), arguments,
                                            QString::fromStdString(command.workingFolder), &started);
    if (processId)
        *processId = started;
    return ok;
}

void StartFlashWriter(CAppProfileSettings& settings, QWidget* parent)
{
    // A reference into the settings: a chosen path is stored there directly and stays even if a
    // later step fails.
    std::string& program = settings.LastPaths().flashWriter;
    while (!IsExistingFile(program)) {
        const QString name = QString::fromLatin1(kFlashWriterName);
        // The chooser starts at "/opt/Dolm" with the filter "Dolm (Dolm)".
        const QString chosen = QFileDialog::getOpenFileName(
            parent, QString(), QString::fromLatin1(kProgramsFolder) + "/" + name, name + " (" + name + ")");
        if (chosen.isEmpty())
            return;
        program = chosen.toStdString();
    }
    const std::string folder = TakeHandOverFolder();
    if (folder.empty())
        return;
    SCompanionCommand command;
    if (PrepareFlashWriter(ReadCompanionSetup(), folder, program, LoadedProgramImages(), command))
        StartCompanionProgram(command);  // a program that does not start is not reported
}

void StartModuleMaker(const std::string& programFolder)
{
    // Both "/a/b" and "/a/b/" give "/a/b/Cardell". An empty folder gives the bare name, which is
    // looked up in the current folder.
    std::string program = programFolder;
    if (!program.empty() && program.back() != '/')
        program += '/';
    program += kModuleMakerName;
    if (!IsExistingFile(program)) {
        ShowResourceMessageBox(kMsgFileNotFound, MESSAGE_BOX_OK | MESSAGE_BOX_ICON_ERROR);
        return;
    }
    const std::string folder = TakeHandOverFolder();
    if (folder.empty())
        return;
    SCompanionCommand command;
    if (PrepareModuleMaker(ReadCompanionSetup(), folder, program, LoadedProgramImages(), command))
        StartCompanionProgram(command);
}
