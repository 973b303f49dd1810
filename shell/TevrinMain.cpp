// The debugger's entry: the Qt application with the shell's message pump, message boxes and
// dialogs, then the application object's start-up, the event loop and its shut-down.

#include "shell/AppIcon.h"
#include "shell/QtExecutionDialogs.h"
#include "shell/QtMessageBox.h"
#include "shell/QtMessagePump.h"
#include "shell/TestProbe.h"
#include "shell/TevrinApp.h"

#include <QApplication>

#include <clocale>
#include <string>
#include <vector>

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    // Numbers are read and written the same way whatever the user's locale says.
    std::setlocale(LC_NUMERIC, "C");
    application.setWindowIcon(ApplicationIcon());
    // The main window's close ends the program, not the last window closing (a setup dialog
    // may be the last one open during start-up).
    application.setQuitOnLastWindowClosed(false);

    CQtMessagePump::Instance();
    InstallTestProbe();
    CQtMessageBox messageBox;
    SetMessageBox(&messageBox);
    CQtExecutionDialogs dialogs;
    SetExecutionDialogs(&dialogs);

    std::vector<std::string> arguments(argv + 1, argv + argc);
    int exitCode = 0;
    {
        CTevrinApp tevrin(QCoreApplication::applicationFilePath().toStdString(), arguments);
        if (tevrin.InitInstance())
            exitCode = application.exec();
        exitCode = tevrin.ExitInstance(exitCode);
    }
    SetExecutionDialogs(nullptr);
    SetMessageBox(nullptr);
    return exitCode;
}
