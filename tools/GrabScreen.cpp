// Saves what the X display shows as a PNG: the pictures of the debugger in docs/ are taken with it
// under Xvfb (xvfb-run ... tevrin-grab-screen FILE.png after the debugger's window is up).
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: tevrin-grab-screen FILE.png\n");
        return 2;
    }
    QGuiApplication application(argc, argv);
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen || !screen->grabWindow(0).save(QString::fromLocal8Bit(argv[1]), "PNG")) {
        std::fprintf(stderr, "tevrin-grab-screen: could not save %s\n", argv[1]);
        return 1;
    }
    return 0;
}
