// tevrin-probesim: the simulated JTAG probe and SH target on 127.0.0.1.

#include "sim/ProbeSimulator.h"
#include "sim/SimElf.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

// Shared between the signal handler and main's wait loop, and atomic so that the loop is sure to
// see the store.
std::atomic<bool> g_stop{false};

// Setting the flag is all that may happen here: stopping the server joins a thread and closes
// descriptors, which is no work for a signal handler, so main does it after its loop ends.
void OnSignal(int) { g_stop = true; }

void PrintHelp()
{
    // The %s in the --board entry is the only conversion in this text and takes the default board
    // name. A literal percent sign added to the help would have to be written twice.
    std::printf("Usage: tevrin-probesim [options]\n"
                "\n"
                "Simulated JTAG probe with an SH target behind it. Listens on 127.0.0.1 and speaks the\n"
                "probe's wire protocol to one debugger connection at a time.\n"
                "\n"
                "Options:\n"
                "  --board NAME|FILE   board to simulate: a built-in board name or a board file\n"
                "                      (default %s; see --list-boards)\n"
                "  --port N            TCP port on 127.0.0.1 (default 50000; 0 lets the system choose;\n"
                "                      the port in use is printed)\n"
                "  --fault SPEC        inject a fault; may be given several times. SPEC is\n"
                "                        <opcode>[#n][+] <action> [arguments]\n"
                "                      opcode: two hex digits, or four for the 2D exchanges (2D33);\n"
                "                      #n: only the n-th such request (default the first); +: and every\n"
                "                      later one. Actions:\n"
                "                        withhold          send no reply\n"
                "                        delay MS          send the reply MS milliseconds late\n"
                "                        replace HEX...    send these bytes instead (e.g. FE replace 83)\n"
                "                        short N           send only the first N bytes of the reply\n"
                "                        garbage           send bytes that mean nothing\n"
                "                        close             close the connection instead of replying\n"
                "                      Example: --fault \"FE#2 replace 82\" --fault \"C0 replace 4C4B1FFF\"\n"
                "  --reset-busy MS     the target stays in reset for MS milliseconds after 0x14/0x15\n"
                "  --load ELF          load an SH program into the target's memory before serving\n"
                "  --boot-table        with --load: write the program's entry address and the board's reset\n"
                "                      stack at addresses 0 and 4 (where a reset of boot variant 0 takes PC\n"
                "                      and R15 from), so that a reset starts the loaded program\n"
                "  --log               print every request with its decoded fields to stderr\n"
                "  --list-boards       list the built-in boards and exit\n"
                "  --help              show this text and exit\n",
                DefaultSimBoardName());
}

}  // namespace

// Works in a fixed order: the whole command line, the board, the faults, the program, and only
// then the server, so the first connection already meets the finished setup. The exit code is 2
// for a bad option or fault, 1 when the board, the ELF file or the port fails, and 0 after help, a
// board list or a stop by signal.
int main(int argc, char** argv)
{
    std::string boardName = DefaultSimBoardName();
    long port = 50000;
    std::vector<std::string> faults;
    std::string loadPath;
    bool log = false;
    bool bootTable = false;
    // A negative number stands for "not given", which keeps 0 usable as an explicit setting.
    long resetBusy = -1;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Takes the next argument and moves the loop's own i past it, so the loop does not read
        // the value as an option. Whatever follows is taken as it is: "--board --log" asks for a
        // board named "--log".
        auto value = [&](const char* option) -> std::string {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "tevrin-probesim: %s needs a value\n", option);
                std::exit(2);
            }
            return argv[++i];
        };
        // Options act in the order given, so help ends the run before later arguments are looked
        // at, while a bad option in front of it still ends with 2.
        if (arg == "--help" || arg == "-h") {
            PrintHelp();
            return 0;
        } else if (arg == "--list-boards") {
            for (const auto& board : BuiltInSimBoards()) {
                SSimBoard parsed;
                std::string error;
                ParseSimBoard(board.text, parsed, error);
                std::printf("%-14s %s\n", board.name, parsed.description.c_str());
            }
            return 0;
        } else if (arg == "--board") {
            boardName = value("--board");
        } else if (arg == "--port") {
            const std::string text = value("--port");
            char* end = nullptr;
            port = std::strtol(text.c_str(), &end, 10);
            // A character left over, as the x in "80x", refuses the text. The range is what keeps
            // the later cast to uint16_t exact; 65536 would otherwise turn into 0, the request for
            // a port chosen by the system.
            if (*end || port < 0 || port > 65535) {
                std::fprintf(stderr, "tevrin-probesim: bad port %s\n", text.c_str());
                return 2;
            }
        } else if (arg == "--fault") {
            // Only collected here, because the simulator they apply to cannot be made before the
            // board name is known. They are applied later in command line order.
            faults.push_back(value("--fault"));
        } else if (arg == "--reset-busy") {
            resetBusy = std::strtol(value("--reset-busy").c_str(), nullptr, 10);
        } else if (arg == "--load") {
            loadPath = value("--load");
        } else if (arg == "--boot-table") {
            bootTable = true;
        } else if (arg == "--log") {
            log = true;
        } else {
            std::fprintf(stderr, "tevrin-probesim: unknown option %s (see --help)\n", arg.c_str());
            return 2;
        }
    }

    std::string error;
    std::unique_ptr<CProbeSimulator> simulator = CProbeSimulator::Create(boardName, error);
    if (!simulator) {
        std::fprintf(stderr, "tevrin-probesim: %s\n", error.c_str());
        return 1;
    }
    for (const std::string& fault : faults) {
        if (!simulator->InjectFault(fault, &error)) {
            std::fprintf(stderr, "tevrin-probesim: bad fault \"%s\": %s\n", fault.c_str(), error.c_str());
            return 2;
        }
    }
    // Runs after the faults, so this option wins over a time set through a "reset-busy" fault
    // text.
    if (resetBusy >= 0)
        simulator->SetResetBusyTime(static_cast<uint32_t>(resetBusy));
    if (!loadPath.empty()) {
        SSimElfImage image;
        if (!ReadSimElf(loadPath, image, error)) {
            std::fprintf(stderr, "tevrin-probesim: %s\n", error.c_str());
            return 1;
        }
        bool loaded = false;
        // WithTarget calls the function before it returns, so the captured result is set when the
        // next line tests it.
        simulator->WithTarget([&](CSimTarget& target) { loaded = LoadSimElf(image, target.Memory()); });
        // A program that fits only in part is still served, with a warning, unlike a file that
        // cannot be read, which ends the run.
        if (!loaded)
            std::fprintf(stderr, "tevrin-probesim: warning: parts of %s lie outside the board's memory\n",
                         loadPath.c_str());
        // Sits inside the --load branch because the entry address comes from the image; without
        // --load the option has no effect.
        if (bootTable) {
            const uint32_t stack = simulator->Board().resetSp;
            bool written = false;
            simulator->WithTarget([&](CSimTarget& target) {
                CSimMemory& memory = target.Memory();
                // The pair as the board's bus reads it: in the board's byte order, into ROM too.
                uint8_t table[8];
                for (int i = 0; i < 4; ++i) {
                    // For an entry of 0x8C010000 a big-endian board shifts by 24, 16, 8 and 0 and
                    // gets 8C 01 00 00; a little-endian one shifts by 0, 8, 16 and 24 and gets 00
                    // 00 01 8C. The stack address goes through the same shifts into bytes 4 to 7.
                    const unsigned shift = simulator->Board().bigEndian ? 8 * (3 - i) : 8 * i;
                    table[i] = static_cast<uint8_t>(image.entry >> shift);
                    table[4 + i] = static_cast<uint8_t>(stack >> shift);
                }
                // Comes after the program was loaded, so the table replaces whatever the ELF file
                // put in the first eight bytes.
                written = memory.Load(0, table, sizeof table);
            });
            if (!written)
                std::fprintf(
                    stderr,
                    "tevrin-probesim: warning: the board has no memory at address 0 for the boot table\n");
        }
    }
    // Set before the server starts, so that the first request is echoed too.
    simulator->SetLogEcho(log);

    // Returns the port really bound, which differs from the one asked for when that was 0. A
    // result of 0 therefore can only mean failure.
    const uint16_t chosen = simulator->StartServer(static_cast<uint16_t>(port), &error);
    if (chosen == 0) {
        std::fprintf(stderr, "tevrin-probesim: cannot listen on 127.0.0.1:%ld: %s\n", port, error.c_str());
        return 1;
    }
    std::printf("tevrin-probesim: board %s, listening on 127.0.0.1:%u\n", simulator->Board().name.c_str(),
                chosen);
    // When stdout is a pipe or a file the line would stay in the buffer while main sleeps below,
    // and a script waiting to read the port would not get it.
    std::fflush(stdout);

    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    // The server thread does the work meanwhile; a signal is noticed within about 50 ms.
    while (!g_stop)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    simulator->StopServer();
    return 0;
}
