// Cardell, the module-file maker: started by the debugger with its "-AUTO:" command line, it packs
// the hand-over files into a module file the user names. A termination or interrupt signal (the
// session ending, a kill) closes the dialog as Quit does, so the hand-over files are deleted and
// "Stop" is reported.

#include "modulemaker/CardellDialog.h"

#include <QApplication>
#include <QSocketNotifier>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <clocale>
#include <filesystem>

namespace {

int g_signalPipe[2] = {-1, -1};

void OnTerminationSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = write(g_signalPipe[1], &byte, 1);
}

}  // namespace

int main(int argc, char* argv[])
{
    const std::string commandLine = JoinArguments(argc, argv);
    const std::string programName = std::filesystem::path(argc > 0 ? argv[0] : "Cardell").filename().string();

    // From the start on, so that a signal that comes before the dialog is up still closes it.
    const bool signalsCaught = pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) == 0;
    if (signalsCaught) {
        struct sigaction action { };
        action.sa_handler = OnTerminationSignal;
        sigemptyset(&action.sa_mask);
        sigaction(SIGTERM, &action, nullptr);
        sigaction(SIGINT, &action, nullptr);
        sigaction(SIGHUP, &action, nullptr);
    }

    CMVK_DebugFileMakeApp app;
    return app.Run(programName, commandLine, [&](const SModuleSettings& settings) {
        QApplication application(argc, argv);
        // Numbers are read and written the same way whatever the user's locale says.
        std::setlocale(LC_NUMERIC, "C");
        CMVK_DebugFileMakeDlg dialog(settings);
        if (signalsCaught) {
            auto* notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, &dialog);
            QObject::connect(notifier, &QSocketNotifier::activated, &dialog, [&dialog] {
                char bytes[16];
                while (read(g_signalPipe[0], bytes, sizeof bytes) > 0) { }
                dialog.reject();
            });
        }
        return dialog.exec() == QDialog::Accepted;
    });
}
