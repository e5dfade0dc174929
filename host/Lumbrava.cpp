// The library's two entry points: each a closed frame that starts the apartment for its own
// duration, logs its progress and turns every failure into a message box.

#include "host/Lumbrava.h"

#include "bindings/platform/Dialogs.h"
#include "bindings/platform/Errors.h"
#include "bindings/platform/NumberFormat.h"
#include "bindings/platform/Services.h"
#include "bindings/vgcore/VGCore.h"
#include "diagnostics/uNestLog.h"
#include "divider/uSmartDivider.h"
#include "host/EntryTestState.h"
#include "i18n/uNestI18n.h"
#include "window/QtDialogs.h"
#include "window/uFormNesting.h"

#include <QApplication>

#include <cxxabi.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <string>
#include <typeinfo>

namespace lumbrava::host {

using diagnostics::NestLog;

detail::EntryTestState &detail::entryTestState() {
    static EntryTestState state;
    return state;
}

namespace {

using platform::ComPtr;
using platform::MessageIcon;

constexpr const char *kCaption = "Plycado Pro";
constexpr const char *kDividerCaption = "Plycado Pro - Smart Divider";

// Loading the library builds the translation table and reads the stored language; nothing
// else runs at load.
[[maybe_unused]] const std::uint8_t languageAtLoad = i18n::CurrentLanguage();

std::string comFailureMessage(platform::HRESULT hr) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "Falha ao inicializar COM: %.8x", static_cast<unsigned>(hr));
    return buf;
}

// One successful CoInitialize of this thread, undone once when the scope ends.
class Apartment {
public:
    Apartment() {
        const platform::HRESULT hr = platform::CoInitialize(nullptr);
        // S_FALSE (already initialised on this thread) is a success that needs undoing too.
        if (platform::Failed(hr))
            throw Error(comFailureMessage(hr));
    }
    ~Apartment() { platform::CoUninitialize(); }
    Apartment(const Apartment &) = delete;
    Apartment &operator=(const Apartment &) = delete;
};

// Qt aborts the process when it has no platform to draw on, so look before creating the
// application object.
bool displayAvailable() {
    return !platform::environmentVariable("QT_QPA_PLATFORM").empty() ||
           !platform::environmentVariable("DISPLAY").empty() ||
           !platform::environmentVariable("WAYLAND_DISPLAY").empty();
}

// The window library's application object: the host's when it has one, else ours, created
// on the first call and kept for every later one.
void ensureApplication() {
    if (QCoreApplication::instance() != nullptr) {
        if (qobject_cast<QApplication *>(QCoreApplication::instance()) == nullptr)
            throw Error("O processo já tem um objeto de aplicação sem suporte a janelas.");
        return;
    }
    if (!displayAvailable())
        throw Error("Nenhuma tela disponível para mostrar a janela (DISPLAY, WAYLAND_DISPLAY "
                    "ou QT_QPA_PLATFORM).");
    static int argc = 1;
    static char name[] = "Lumbrava";
    static char *argv[] = {name, nullptr};
    // Never destroyed: widgets of the host may outlive any point where we could.
    auto *app = new QApplication(argc, argv);
    // Closing our last window must not end loops that belong to the host.
    app->setQuitOnLastWindowClosed(false);
}

// The dialog service of one entry call: Qt's boxes once the application object exists, or
// the service a test installed. Puts back the service in use before the call when it ends.
class EntryDialogs {
public:
    EntryDialogs() : previous_(&platform::dialogs()) {
        if (testDialogs() != nullptr)
            platform::setDialogService(testDialogs());
    }
    ~EntryDialogs() { platform::setDialogService(previous_); }
    EntryDialogs(const EntryDialogs &) = delete;
    EntryDialogs &operator=(const EntryDialogs &) = delete;

    // Call once the application object exists.
    void useQt() {
        if (testDialogs() != nullptr || qt_)
            return;
        qt_ = std::make_unique<window::QtDialogService>();
        platform::setDialogService(qt_.get());
    }

    // A box with no owner window. Without any display it goes to the console service.
    void showBox(const std::string &text, const char *caption, MessageIcon icon) noexcept {
        try {
            if (testDialogs() == nullptr && !qt_ &&
                (QCoreApplication::instance() != nullptr || displayAvailable())) {
                ensureApplication();
                useQt();
            }
        } catch (...) {
            // No window library: the console service reports it.
        }
        try {
            platform::dialogs().messageBox(text, caption, icon, platform::MessageButtons::Ok);
        } catch (...) {
            // Nothing may reach the host, not even a failing box.
        }
    }

private:
    static platform::DialogService *testDialogs() { return detail::entryTestState().dialogs; }

    platform::DialogService *previous_;
    std::unique_ptr<window::QtDialogService> qt_;
};

// Class name of an exception that is not of the system's family.
std::string typeName(const std::type_info &type) {
    int status = 0;
    char *demangled = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
    std::string name = status == 0 && demangled != nullptr ? demangled : type.name();
    std::free(demangled);
    return name;
}

// The window, freed (and logged as such) on every path once it was built.
struct FormGuard {
    std::unique_ptr<window::TFormNesting> form;
    ~FormGuard() {
        NestLog("Liberando formulário");
        form.reset();
    }
};

void showNestingWindow(platform::IDispatch *dispatch, EntryDialogs &entryDialogs) {
    NestLog("Entrada na DLL: " + platform::moduleFileName());
    {
        const Apartment apartment;
        NestLog("Inicializando VCL");
        ensureApplication();
        entryDialogs.useQt();
        NestLog("Criando formulário");
        FormGuard guard{std::make_unique<window::TFormNesting>(nullptr, dispatch)};
        NestLog("Antes de ShowModal");
        const detail::EntryTestState &test = detail::entryTestState();
        if (test.beforeShowModal != nullptr)
            test.beforeShowModal(guard.form.get(), test.beforeShowModalContext);
        guard.form->exec();
        NestLog("ShowModal concluído");
    }
    NestLog("Saída normal da DLL");
}

void reportEntryError(EntryDialogs &entryDialogs, const std::string &className,
                      const std::string &message) noexcept {
    try {
        NestLog("ERRO: " + className + " - " + message);
        entryDialogs.showBox(platform::formatText(i18n::Translate("entry_failure"), className,
                                                  i18n::TranslateMessage(message)),
                             kCaption, MessageIcon::Error);
    } catch (...) {
    }
}

void runSmartDivider(platform::IDispatch *dispatch, EntryDialogs &entryDialogs) {
    ComPtr<vgcore::IVGApplication> application;
    {
        const Apartment apartment;
        if (dispatch != nullptr) {
            application = platform::queryInterface<vgcore::IVGApplication>(dispatch);
            if (!application)
                throw HostError("Interface não suportada.");
        }
        const std::int32_t created = divider::DividirSelecao(application);
        entryDialogs.showBox(platform::formatText(i18n::Translate("smart_divider_done"), created),
                             kCaption, MessageIcon::Information);
    }
    application.reset();
}

void reportDividerError(EntryDialogs &entryDialogs, const std::string &className,
                        const std::string &message) noexcept {
    try {
        NestLog("Smart Divider: " + className + " - " + message);
        entryDialogs.showBox(i18n::TranslateMessage(message), kDividerCaption, MessageIcon::Error);
    } catch (...) {
    }
}

} // namespace

} // namespace lumbrava::host

using lumbrava::host::EntryDialogs;

extern "C" void MostrarJanelaNesting(lumbrava::platform::IDispatch *ACorelAppDispatch) {
    EntryDialogs entryDialogs;
    try {
        lumbrava::host::showNestingWindow(ACorelAppDispatch, entryDialogs);
    } catch (const lumbrava::Error &e) {
        lumbrava::host::reportEntryError(entryDialogs, e.className(), e.what());
    } catch (const std::exception &e) {
        lumbrava::host::reportEntryError(entryDialogs, lumbrava::host::typeName(typeid(e)),
                                         e.what());
    } catch (...) {
        lumbrava::diagnostics::NestLog("ERRO: exceção capturada sem objeto de exceção");
        entryDialogs.showBox(lumbrava::i18n::Translate("entry_unexpected"),
                             lumbrava::host::kCaption, lumbrava::platform::MessageIcon::Error);
    }
}

extern "C" void ExecutarSmartDivider(lumbrava::platform::IDispatch *ACorelAppDispatch) {
    EntryDialogs entryDialogs;
    try {
        lumbrava::host::runSmartDivider(ACorelAppDispatch, entryDialogs);
    } catch (const lumbrava::Error &e) {
        lumbrava::host::reportDividerError(entryDialogs, e.className(), e.what());
    } catch (const std::exception &e) {
        lumbrava::host::reportDividerError(entryDialogs, lumbrava::host::typeName(typeid(e)),
                                           e.what());
    } catch (...) {
        lumbrava::diagnostics::NestLog("Smart Divider: exceção capturada sem objeto de exceção");
        entryDialogs.showBox(lumbrava::i18n::Translate("entry_unexpected"),
                             lumbrava::host::kDividerCaption,
                             lumbrava::platform::MessageIcon::Error);
    }
}
