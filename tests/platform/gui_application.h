// Text, fonts and SVG need a QGuiApplication; the platform tests run without a main() of their own.
#pragma once

#include <QGuiApplication>

#include <cstdlib>

namespace markplate::test {

inline void EnsureGuiApplication() {
    if (QGuiApplication::instance())
        return;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "test_platform";
    static char* argv[] = {name, nullptr};
    static QGuiApplication* application = new QGuiApplication(argc, argv);
    // Torn down before exit so that the font system's caches are released too.
    std::atexit([] { delete application; });
}

} // namespace markplate::test
