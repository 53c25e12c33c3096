// The GUI application that fuzz targets drawing text need for its fonts, made once and drawing off screen
// unless QT_QPA_PLATFORM names another platform.
#pragma once

#include <QGuiApplication>

namespace markplate {

inline void EnsureOffscreenApplication(const char* Name) {
    if (QGuiApplication::instance() != nullptr)
        return;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char* argv[] = {const_cast<char*>(Name), nullptr};
    static QGuiApplication application(argc, argv);
}

} // namespace markplate
