#pragma once
// One QApplication for the whole test executable: every window test calls
// ensureQApplication() before it builds a widget. Tests run with QT_QPA_PLATFORM=offscreen,
// on two screens (data/screens.json): the primary one, 1920 x 1080, and "small", 1366 x 768,
// to its right.

#include <QApplication>

#include <cstdlib>
#include <string>

namespace lumbrava::window::test {

inline QApplication &ensureQApplication() {
    if (auto *app = qobject_cast<QApplication *>(QCoreApplication::instance()))
        return *app;
    static char name[] = "test_window";
    static char platformOption[] = "-platform";
    static std::string platform =
        std::string("offscreen:configfile=") + LUMBRAVA_TEST_DATA + "/screens.json";
    static char *argv[] = {name, nullptr, nullptr, nullptr};
    static int argc = 1;
    const char *requested = std::getenv("QT_QPA_PLATFORM");
    if (requested != nullptr && std::string(requested) == "offscreen") {
        argv[1] = platformOption;
        argv[2] = platform.data();
        argc = 3;
    }
    // Never destroyed: a static QApplication would be torn down after Qt's own globals at
    // exit and crash on the pointing device that synthesised mouse events create.
    static auto *app = new QApplication(argc, argv);
    return *app;
}

} // namespace lumbrava::window::test
