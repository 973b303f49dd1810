// The debugger's entry: the Qt application, the message pump, the shell's message boxes and
// dialogs, CPU0's main window with the splash window over it.

#include "shell/MainWindow.h"
#include "shell/ProgramVersion.h"
#include "shell/QtExecutionDialogs.h"
#include "shell/QtMessageBox.h"
#include "shell/QtMessagePump.h"
#include "shell/SplashWindow.h"
#include "shell/AppIcon.h"

#include <QApplication>

#include <clocale>

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    // Numbers are read and written the same way whatever the user's locale says.
    std::setlocale(LC_NUMERIC, "C");
    application.setWindowIcon(ApplicationIcon());

    CQtMessagePump::Instance();
    CQtMessageBox messageBox;
    SetMessageBox(&messageBox);
    CQtExecutionDialogs dialogs;
    SetExecutionDialogs(&dialogs);

    int result = 0;
    {
        CMainFrame frame(0);
        frame.show();
        auto* splash = new CSplashWnd(&frame, GetProgramVersion());
        splash->ShowSplash();
        result = application.exec();
    }
    SetExecutionDialogs(nullptr);
    SetMessageBox(nullptr);
    return result;
}
