// Writes the settings file of the demo session that scripts/run starts: the probe at 127.0.0.1 on
// the given port, the demo board's CPU definition in its byte order, and the demo program as the
// last program file and as the session's program, so the debugger started with the file as its
// session starts linked to the simulated probe with the demo program read.
//
//   tevrin-demo-settings SETTINGS-FILE PORT CPU-NAME big|little PROGRAM [KEY-CODE [shared]]
//
// KEY-CODE is the low word of the key code in hexadecimal (the two-core board wants one); "shared"
// makes the program the one program of both cores of a two-core CPU.

#include "shell/core/ProfileStore.h"
#include "shell/core/SettingsFile.h"

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char* argv[])
{
    if (argc < 6 || argc > 8 || (argc == 8 && std::string(argv[7]) != "shared")) {
        std::fprintf(stderr, "usage: %s SETTINGS-FILE PORT CPU-NAME big|little PROGRAM [KEY-CODE [shared]]\n",
                     argv[0]);
        return 2;
    }
    unsigned long long keyCode = 0;
    if (argc >= 7) {
        char* keyEnd = nullptr;
        keyCode = std::strtoull(argv[6], &keyEnd, 16);
        if (*keyEnd || keyEnd == argv[6]) {
            std::fprintf(stderr, "%s: invalid key code %s\n", argv[0], argv[6]);
            return 2;
        }
    }
    const std::string settingsFile = argv[1];
    char* end = nullptr;
    const unsigned long port = std::strtoul(argv[2], &end, 10);
    if (*end || port == 0 || port > 65535) {
        std::fprintf(stderr, "%s: invalid port %s\n", argv[0], argv[2]);
        return 2;
    }
    const std::string byteOrder = argv[4];
    if (byteOrder != "big" && byteOrder != "little") {
        std::fprintf(stderr, "%s: byte order must be big or little\n", argv[0]);
        return 2;
    }
    CProfileStore& profile = GetProfile();
    // 127.0.0.1 with the first octet in the lowest byte, as the profile stores addresses.
    profile.WriteString("Setup", "EtherAddress", "0100007F");
    profile.WriteInt("Setup", "EtherPort", static_cast<uint32_t>(port));
    profile.WriteString("Setup", "Type", argv[3]);
    profile.WriteInt("Setup", "Endian", byteOrder == "big" ? 1 : 0);
    char keyText[20];
    std::snprintf(keyText, sizeof keyText, "%016llX", keyCode);
    profile.WriteString("Setup", "KeyCode", keyText);
    profile.WriteString("Setup", "KeyCodeHigh", "0000000000000000");
    profile.WriteInt("Setup", "JTAGClock", 0);
    profile.WriteInt("Setup", "SystemClock", 33333333);
    profile.WriteInt("Setup", "SingleProgram", argc == 8 ? 1 : 0);
    profile.WriteString("LastPath", "TargetFile", argv[5]);
    // As a session: the program is read at the start; the simulated probe holds it already.
    profile.WriteString("TargetProgram", "Name", argv[5]);
    profile.WriteInt("TargetProgram", "Download", 0);
    return SaveSettingsFile(settingsFile) ? 0 : 1;
}
