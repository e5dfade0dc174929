// plycado itself, with the nesting window driven as the entry tests drive it: when the window
// opens it calculates, then applies (PLYCADO_TEST_WINDOW=apply) or closes (=close). The
// Inkscape effect runs this program in place of plycado to take the window path unattended.

#include "bindings/platform/Dialogs.h"
#include "cli/Commands.h"
#include "host/LumbravaTestHooks.h"
#include "window/uFormNesting.h"

#include <QDialog>
#include <QPushButton>
#include <QTimer>

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// Every box the window opens is answered as a closed box and written to stderr.
class ReportingDialogs : public lumbrava::platform::ScriptedDialogs {
public:
    lumbrava::platform::DialogResult messageBox(const std::string &text,
                                                const std::string &caption,
                                                lumbrava::platform::MessageIcon icon,
                                                lumbrava::platform::MessageButtons buttons) override {
        std::fprintf(stderr, "box: %s\n", text.c_str());
        return ScriptedDialogs::messageBox(text, caption, icon, buttons);
    }
    void showError(const std::string &text) override {
        std::fprintf(stderr, "error box: %s\n", text.c_str());
    }
};

void drive(QDialog *window, void *context) {
    const bool apply = *static_cast<bool *>(context);
    auto *form = static_cast<lumbrava::window::TFormNesting *>(window);
    QTimer::singleShot(0, window, [form, apply] {
        form->btnCalcular->click();
        if (apply && form->btnAplicar->isEnabled())
            form->btnAplicar->click();
        if (form->isVisible())
            form->btnFechar->click();
    });
}

} // namespace

int main(int argc, char **argv) {
    const char *mode = std::getenv("PLYCADO_TEST_WINDOW");
    static bool apply = mode != nullptr && std::string(mode) == "apply";
    // The library's test build, loaded first, so that plycado's own load of the library by
    // name finds this copy and its hooks.
    void *library = ::dlopen(LUMBRAVA_TEST_BUILD, RTLD_NOW | RTLD_LOCAL);
    const auto hooks =
        library ? reinterpret_cast<LumbravaTestHooksFn>(::dlsym(library, "LumbravaTestHooks"))
                : nullptr;
    if (hooks == nullptr) {
        std::fprintf(stderr, "window driver: cannot load %s\n", LUMBRAVA_TEST_BUILD);
        return 1;
    }
    static ReportingDialogs dialogs;
    hooks()->setDialogService(&dialogs);
    hooks()->setBeforeShowModal(&drive, &apply);
    return lumbrava::cli::programMain(argc, argv);
}
