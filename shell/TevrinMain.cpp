// The debugger's entry: the Qt application with the front end wired (shell/FrontEnd.h), then the
// application object's start-up, the event loop and its shut-down.

#include "shell/AppIcon.h"
#include "shell/FrontEnd.h"
#include "shell/TestProbe.h"
#include "shell/TevrinApp.h"

#include <QApplication>

#include <fontconfig/fontconfig.h>

#include <clocale>
#include <string>
#include <thread>
#include <vector>

int main(int argc, char* argv[])
{
    // The program of a session named on the command line is read from the very start, while the
    // toolkit, the back end and the window come up.
    CTevrinApp::ReadSessionProgramAhead(std::vector<std::string>(argv + 1, argv + argc));
    // The system's font configuration is read beside the toolkit's start: the first text drawn
    // (the application's icon) would wait for it otherwise. The toolkit finds it read.
    std::thread fontConfiguration([] { FcInit(); });
    QApplication application(argc, argv);
    fontConfiguration.join();
    // Numbers are read and written the same way whatever the user's locale says.
    std::setlocale(LC_NUMERIC, "C");
    application.setWindowIcon(ApplicationIcon());
    // The main window's close ends the program, not the last window closing (a setup dialog
    // may be the last one open during start-up).
    application.setQuitOnLastWindowClosed(false);

    WireFrontEnd();
    InstallTestProbe();

    // Read again: the toolkit has taken its own switches out of argv by now (the read-ahead above
    // only guesses from the raw ones, and a guess that names another program is dropped).
    std::vector<std::string> arguments(argv + 1, argv + argc);
    int exitCode = 0;
    {
        CTevrinApp tevrin(QCoreApplication::applicationFilePath().toStdString(), arguments);
        if (tevrin.InitInstance())
            exitCode = application.exec();
        exitCode = tevrin.ExitInstance(exitCode);
    }
    UnwireFrontEnd();
    return exitCode;
}
