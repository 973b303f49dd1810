#pragma once
// The Qt application object of a widget benchmark, made once per program: offscreen unless
// QT_QPA_PLATFORM names a platform.

#include <QApplication>

#include <string>

inline QApplication& BenchApplication(const char* programName)
{
    static int argc = 1;
    static std::string name = programName;
    static char* argv[] = {name.data(), nullptr};
    static QApplication* application = [] {
        qputenv("QT_QPA_PLATFORM",
                qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
        return new QApplication(argc, argv);
    }();
    return *application;
}
