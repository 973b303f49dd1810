#pragma once
// The module-file maker's automatic command line, which the debugger writes when it starts the
// maker:
//
//   -AUTO:<window class> <boot> <id1> <id2> <id3> <break> <byte order> <JTAG> <two cores> <CPU text>
//        <monitor image> <program image 1> [SC:<Hz>] [PM:<n>] [KF:<key code file>]
//        [CF1:<command file 1>] [CF2:<command file 2>] [MF2:<program image 2>]
//
// The key-code file holds the 16 hex digits of the key code; the debugger writes it readable by
// the owner only, so that the key code is never on a command line. A line written by hand may
// give the digits themselves as KC:<16 hex digits>.
//
// The program's arguments are joined with single blanks into one command line, so the debugger may
// pass the line as one argument or as its tokens; a token with blanks is written in double quotes.
// File names are plain names inside the hand-over folder that the debugger wrote them to.

#include "modulemaker/ModuleFile.h"

#include <string>
#include <vector>

// The class of the debugger's main windows: where the reports go before the command line names one.
extern const char* const kDefaultStatusWindowClass;

// The tokens of a command line. The line is trimmed, then cut from the start: at a double quote a
// token runs to the next double quote (and the position moves past it and one more character),
// otherwise up to the next blank. Every token is trimmed; cutting stops at the first empty token.
struct SCommandLineTokens {
    std::vector<std::string> tokens;
    bool unterminatedQuote = false;  // a quote without its closing quote: the line is refused
};
SCommandLineTokens CutCommandLine(const std::string& commandLine);

// The arguments after the program name joined with single blanks.
std::string JoinArguments(int argc, const char* const* argv);

enum class EAutoCommandLine {
    Empty,     // no token at all: end at once, report nothing
    Error,     // unusable: report "Error" to statusWindowClass and end
    Accepted,  // run the dialog
};

struct SAutoCommandLine {
    EAutoCommandLine result = EAutoCommandLine::Empty;
    std::string statusWindowClass = kDefaultStatusWindowClass;
    SModuleSettings settings;
    std::string keyCodeFilePath;  // the key-code file named by KF:, to be removed once read
};

// Reads the command line; handOverFolder (ending in '/') is put before every file name, and an
// empty one means the folder could not be had (an error once the command line names files). A
// key-code file that cannot be read makes the line unusable.
SAutoCommandLine ParseAutoCommandLine(const std::string& commandLine, const std::string& handOverFolder);

// An unsigned number in the base, read as far as its digits go ("0x" allowed in base 16); no digits
// give 0 and a number beyond 32 bits gives 0xFFFFFFFF.
uint32_t ConvertUnsigned(const std::string& text, int base);
