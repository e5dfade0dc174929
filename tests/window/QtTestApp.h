#pragma once
// One QApplication for the whole test executable: every window test calls
// ensureQApplication() before it builds a widget. Tests run with QT_QPA_PLATFORM=offscreen.

#include <QApplication>

namespace lumbrava::window::test {

inline QApplication &ensureQApplication() {
    if (auto *app = qobject_cast<QApplication *>(QCoreApplication::instance()))
        return *app;
    static int argc = 1;
    static char name[] = "test_window";
    static char *argv[] = {name, nullptr};
    // Never destroyed: a static QApplication would be torn down after Qt's own globals at
    // exit and crash on the pointing device that synthesised mouse events create.
    static auto *app = new QApplication(argc, argv);
    return *app;
}

} // namespace lumbrava::window::test
