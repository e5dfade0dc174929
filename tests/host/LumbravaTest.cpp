// The two entry points of libLumbrava.so, loaded as the editor loads it (dlopen) from its test
// build, the same objects plus the hooks that reach the library's own dialog service and
// apartment state.

#include "bindings/platform/Dialogs.h"
#include "bindings/platform/Errors.h"
#include "bindings/svgdoc/SvgDocument.h"
#include "host/LumbravaTestHooks.h"
#include "window/uFormNesting.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace lumbrava::host {
namespace {

namespace fs = std::filesystem;
using platform::ComObject;
using platform::ComPtr;
using platform::DialogCall;
using platform::DialogKind;
using platform::MessageIcon;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::StartsWith;

// Created on first use and shared by the whole process. The process id keeps parallel runs apart,
// and remove_all clears what an earlier process with the same id may have left.
fs::path scratchRoot() {
    static const fs::path root = [] {
        const fs::path p =
            fs::temp_directory_path() / ("lumbrava-entry-test-" + std::to_string(::getpid()));
        fs::remove_all(p);
        fs::create_directories(p);
        return p;
    }();
    return root;
}

// The pointers are valid only while the library stays loaded, so nothing here closes the handle.
struct Library {
    void *handle = nullptr;
    MostrarJanelaNestingFn mostrarJanela = nullptr;
    ExecutarSmartDividerFn executarDivider = nullptr;
    const LumbravaTestHookTable *hooks = nullptr;
};

// Loaded once, after the settings folders point at scratch space, so that the language the
// library reads at load is the default one.
const Library &library() {
    // If the initialiser throws, the static stays unset and the next call tries again. APPDATA is
    // always replaced, while a QT_QPA_PLATFORM already in the environment is kept.
    static const Library lib = [] {
        ::setenv("APPDATA", (scratchRoot() / "appdata").c_str(), 1);
        ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
        Library l;
        // RTLD_NOW resolves the library's undefined functions at once, so a missing one fails here
        // and not in the middle of a test. RTLD_LOCAL keeps its symbols out of the global scope,
        // which is why everything is reached through dlsym.
        l.handle = ::dlopen(LUMBRAVA_TEST_BUILD, RTLD_NOW | RTLD_LOCAL);
        if (l.handle == nullptr)
            throw std::runtime_error(std::string("dlopen: ") + ::dlerror());
        l.mostrarJanela =
            reinterpret_cast<MostrarJanelaNestingFn>(::dlsym(l.handle, "MostrarJanelaNesting"));
        l.executarDivider =
            reinterpret_cast<ExecutarSmartDividerFn>(::dlsym(l.handle, "ExecutarSmartDivider"));
        const auto hooks =
            reinterpret_cast<LumbravaTestHooksFn>(::dlsym(l.handle, "LumbravaTestHooks"));
        if (!l.mostrarJanela || !l.executarDivider || !hooks)
            throw std::runtime_error("the library's test build lacks an entry point");
        l.hooks = hooks();
        return l;
    }();
    return lib;
}

// Records, at the moment each box opens, the apartment depth and whether the window lives.
class RecordingDialogs : public platform::ScriptedDialogs {
public:
    // A depth of -1 means nothing was recorded, since 0 is a real depth.
    struct State {
        int comDepth = -1;
        bool windowAlive = false;
    };
    // QPointer turns null when the dialog is destroyed, so asking whether the window lives never
    // touches freed memory. It is also null when no window was ever shown.
    QPointer<QDialog> window;
    std::vector<State> atBox;

    // The state is taken before the scripted answer is given, so atBox[i] belongs to the i-th
    // message box.
    platform::DialogResult messageBox(const std::string &text, const std::string &caption,
                                      MessageIcon icon, platform::MessageButtons buttons) override {
        atBox.push_back({library().hooks->coInitializeDepth(), !window.isNull()});
        return ScriptedDialogs::messageBox(text, caption, icon, buttons);
    }
};

// What the test does with the window just before it is shown modally.
struct ShowContext {
    std::function<void(window::TFormNesting &)> whileShown; // run from the modal loop
    std::function<void()> beforeShow;                       // may throw
    // Not owned. It must be set before a window is shown, because onBeforeShow writes through it
    // unchecked; the fixture does this in SetUp.
    RecordingDialogs *dialogs = nullptr;
    int calls = 0;
    int comDepthWhileShown = -1;
};

// Called by the library through its hook, with the ShowContext registered beside it. The depth and
// the window are recorded before beforeShow runs, so they are there even when that step throws; in
// that case no timer is queued and whileShown never runs.
void onBeforeShow(QDialog *window, void *context) {
    auto &ctx = *static_cast<ShowContext *>(context);
    ++ctx.calls;
    ctx.comDepthWhileShown = library().hooks->coInitializeDepth();
    ctx.dialogs->window = window;
    if (ctx.beforeShow)
        ctx.beforeShow();
    // The cast is unchecked, so the hook must be given the nesting window and no other dialog.
    auto *form = static_cast<window::TFormNesting *>(window);
    // A zero timer fires only once an event loop runs, which puts the step inside the modal loop.
    // Having the window as its context object drops the timer if the window dies first. The
    // context is captured by reference and must outlive the loop.
    QTimer::singleShot(0, window, [form, &ctx] {
        if (ctx.whileShown)
            ctx.whileShown(*form);
        // Whatever the step did, the window must not stay open.
        if (form->isVisible())
            form->reject();
    });
}

// An automation object that is not the editor's application.
class PlainDispatch : public ComObject<platform::IDispatch> {};

// An application whose every call fails as the editor's calls do.
class FailingApplication : public ComObject<vgcore::IVGApplication> {
public:
    // Being noreturn, it lets the overrides that return a value end without a return statement.
    [[noreturn]] static void fail() { throw HostError("Documento indisponível"); }
    ComPtr<vgcore::IVGDocument> activeDocument() override { fail(); }
    ComPtr<vgcore::IVGWindow> activeWindow() override { fail(); }
    ComPtr<vgcore::IVGShapeRange> activeSelectionRange() override { fail(); }
    ComPtr<vgcore::IVGShapeRange> createShapeRange() override { fail(); }
    bool switchA() override { fail(); }
    void setSwitchA(bool) override { fail(); }
    bool switchB() override { fail(); }
    void setSwitchB(bool) override { fail(); }
    void closingCall() override { fail(); }
};

// The messages of the log, without their time stamps.
std::vector<std::string> logMessages(const fs::path &folder) {
    // A missing file makes the first getline fail, so the result is empty; tests use that to show
    // that nothing was logged. Binary mode leaves line ends as written, and the carriage return is
    // removed below.
    std::ifstream in(folder / "LumbravaData" / "diagnostico.log", std::ios::binary);
    std::vector<std::string> out;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // The tag is six characters long with its spaces, so the message starts at tag + 6. A line
        // without the tag is kept whole.
        const auto tag = line.find(" [D1] ");
        out.push_back(tag == std::string::npos ? line : line.substr(tag + 6));
    }
    return out;
}

// Only the lines the entry point writes itself, in order.
std::vector<std::string> entryLines(const std::vector<std::string> &messages) {
    // Lines with a fixed text are matched in full. The two with a variable tail, the library path
    // and the error, are matched by prefix: rfind with position 0 can only match at the start.
    static const std::set<std::string> kEntry = {"Inicializando VCL",    "Criando formulário",
                                                 "Antes de ShowModal",   "ShowModal concluído",
                                                 "Liberando formulário", "Saída normal da DLL"};
    std::vector<std::string> out;
    for (const std::string &m : messages)
        if (kEntry.count(m) || m.rfind("Entrada na DLL: ", 0) == 0 || m.rfind("ERRO: ", 0) == 0)
            out.push_back(m);
    return out;
}

// All tests share one loaded library, so the hooks and the apartment depth outlive each test and
// have to be put back by TearDown.
class LumbravaEntryTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto &lib = library();
        // A folder per test keeps the logs apart. In a parameterised test the name contains a
        // slash, which simply gives a nested folder.
        logFolder_ =
            scratchRoot() / ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::remove_all(logFolder_);
        fs::create_directories(logFolder_);
        ::setenv("LOCALAPPDATA", logFolder_.c_str(), 1);
        show_.dialogs = &dialogs_;
        // The library now holds pointers to members of this fixture, and TearDown must withdraw
        // them before the fixture is destroyed.
        lib.hooks->setDialogService(&dialogs_);
        lib.hooks->setBeforeShowModal(&onBeforeShow, &show_);
        // The depths expected by the tests are absolute, so each test has to start from zero.
        ASSERT_EQ(lib.hooks->coInitializeDepth(), 0);
    }
    void TearDown() override {
        library().hooks->setDialogService(nullptr);
        library().hooks->setBeforeShowModal(nullptr, nullptr);
        // Tests that initialise COM themselves leave their level open; without this loop the check
        // in the next SetUp would fail.
        while (library().hooks->coInitializeDepth() > 0)
            library().hooks->coUninitialize();
    }

    std::vector<DialogCall> boxes() const { return dialogs_.calls(DialogKind::MessageBox); }
    std::vector<std::string> log() const { return logMessages(logFolder_); }

    fs::path logFolder_;
    RecordingDialogs dialogs_;
    ShowContext show_;
};

// The log names the library by its resolved path, so symbolic links and relative parts are removed
// here before comparing.
std::string libraryPath() {
    return fs::canonical(LUMBRAVA_TEST_BUILD).string();
}

TEST_F(LumbravaEntryTest, NullApplicationOpensTheWindowAndReloadFindsNothingSelected) {
    bool modal = false;
    QString title, status;
    // The window is gone when the call returns, so its title and status are copied out while it is
    // shown. The ASSERT leaves only the lambda, after which the timer step still closes the
    // window.
    show_.whileShown = [&](window::TFormNesting &form) {
        modal = QApplication::activeModalWidget() == &form;
        title = form.windowTitle();
        ASSERT_NE(form.btnRecarregar, nullptr);
        form.btnRecarregar->click();
        status = form.lblEstatisticas->text();
        form.btnFechar->click();
    };
    // Blocks until the window closes, so the checks below see the state after the form was freed.
    library().mostrarJanela(nullptr);

    EXPECT_EQ(show_.calls, 1);
    EXPECT_TRUE(modal);
    EXPECT_EQ(title, "Plycado Pro");
    EXPECT_EQ(status.toStdString(),
              "Nenhum objeto selecionado no Corel.\r\nSelecione as peças antes de abrir a macro.");
    EXPECT_TRUE(dialogs_.window.isNull()) << "the window outlived the call";
    // The entry point adds one level of COM for the life of the window and removes it before
    // returning.
    EXPECT_EQ(show_.comDepthWhileShown, 1);
    EXPECT_EQ(library().hooks->coInitializeDepth(), 0);
    EXPECT_THAT(boxes(), IsEmpty());
    EXPECT_THAT(entryLines(log()),
                ElementsAre("Entrada na DLL: " + libraryPath(), "Inicializando VCL",
                            "Criando formulário", "Antes de ShowModal", "ShowModal concluído",
                            "Liberando formulário", "Saída normal da DLL"));
    // The window's own lines sit between the entry's.
    const auto all = log();
    // Positions are compared as iterators into one copy of the log, because log() builds a new
    // vector on each call.
    const auto at = [&](const std::string &m) { return std::find(all.begin(), all.end(), m); };
    EXPECT_LT(at("Criando formulário"), at("Construtor: antes de inherited Create"));
    EXPECT_LT(at("FormCreate: concluído; peças não carregadas automaticamente"),
              at("Antes de ShowModal"));
}

TEST_F(LumbravaEntryTest, KeepsTheApplicationObjectItCreatedForLaterCalls) {
    library().mostrarJanela(nullptr);
    QCoreApplication *first = QCoreApplication::instance();
    // Widgets need a QApplication; a bare QCoreApplication would not do. The second call must
    // reuse the object, since Qt allows only one per process.
    ASSERT_NE(qobject_cast<QApplication *>(first), nullptr);
    library().mostrarJanela(nullptr);
    EXPECT_EQ(QCoreApplication::instance(), first);
    EXPECT_EQ(show_.calls, 2);
}

TEST_F(LumbravaEntryTest, OpensTheWindowOnTheEditorsApplication) {
    auto app = platform::makeCom<svgdoc::SvgApplication>();
    app->setActiveDocument(svgdoc::SvgDocument::fromText(
        R"(<svg xmlns="http://www.w3.org/2000/svg" width="100mm" height="100mm" viewBox="0 0 100 100"><rect id="r" x="10" y="10" width="20" height="30"/></svg>)"));
    // The window takes its pieces from the selection, so the rectangle has to be selected before
    // the reload.
    app->document()->selectAll();
    std::size_t pieces = 0;
    show_.whileShown = [&](window::TFormNesting &form) {
        form.btnRecarregar->click();
        pieces = form.pecas().size();
    };
    library().mostrarJanela(app.get());
    EXPECT_EQ(pieces, 1u);
    EXPECT_THAT(boxes(), IsEmpty());
    // The window let go of every reference it took.
    EXPECT_EQ(app->AddRef(), 2u);
    // Takes back the probing AddRef above. That call returned 2, one for this test's pointer and
    // one for itself; a reference kept by the window would have made it 3.
    app->Release();
}

// What plycado window relies on: the library's window changes the caller's document.
TEST_F(LumbravaEntryTest, ApplyInTheWindowChangesTheCallersDocument) {
    auto app = platform::makeCom<svgdoc::SvgApplication>();
    app->setActiveDocument(svgdoc::SvgDocument::fromText(
        R"(<svg xmlns="http://www.w3.org/2000/svg" width="100mm" height="100mm" viewBox="0 0 100 100"><rect id="r" x="10" y="10" width="20" height="30"/></svg>)"));
    app->document()->selectAll();
    const std::string before = app->document()->text();
    bool closedByApply = false;
    show_.whileShown = [&](window::TFormNesting &form) {
        // No reload is clicked first: calculating from the current selection is expected to be
        // enough to enable the apply button.
        form.btnCalcular->click();
        ASSERT_TRUE(form.btnAplicar->isEnabled());
        form.btnAplicar->click();
        // Read straight after the click, before the timer step rejects a window that is still
        // open, so true means that applying closed it.
        closedByApply = !form.isVisible();
    };
    library().mostrarJanela(app.get());
    EXPECT_TRUE(closedByApply);
    EXPECT_NE(app->document()->text(), before);
    // However many changes applying makes, the user must be able to take them back in one undo
    // step.
    EXPECT_EQ(app->document()->undoSteps(), 1);
    EXPECT_THAT(boxes(), IsEmpty());
}

// Qt aborts the process when it has nowhere to draw; the entry refuses first. Run in a
// process of its own, where no application object exists yet.
TEST_F(LumbravaEntryTest, WithoutAnyDisplayTheWindowIsRefusedInsteadOfAborting) {
    // This style starts the test program afresh for the child instead of only forking, so an
    // application object made by earlier tests does not exist there.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // SetUp runs in the child too and may have chosen the offscreen platform, so that variable is
    // removed along with the display ones. The exit code tells the outcomes apart: 0 for the
    // expected refusal, 1 for anything else and 3 when an application object already existed.
    // _Exit ends the child without running TearDown.
    EXPECT_EXIT(
        {
            for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
                ::unsetenv(name);
            if (QCoreApplication::instance() != nullptr)
                std::_Exit(3);
            library().mostrarJanela(nullptr);
            const auto shown = boxes();
            const bool refused =
                shown.size() == 1 &&
                shown[0].text.rfind("Falha no Plycado Pro: Error - Nenhuma tela", 0) == 0 &&
                show_.calls == 0 && library().hooks->coInitializeDepth() == 0 &&
                QCoreApplication::instance() == nullptr;
            std::_Exit(refused ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// The caller's own level makes the depth 1, the entry point raises it to 2 while the window is
// shown, and exactly one level is removed again.
TEST_F(LumbravaEntryTest, ComAlreadyInitialisedIsUndoneExactlyOnce) {
    ASSERT_EQ(library().hooks->coInitializeEx(nullptr, platform::COINIT_APARTMENTTHREADED),
              platform::S_OK);
    library().mostrarJanela(nullptr);
    EXPECT_EQ(show_.calls, 1);
    EXPECT_EQ(show_.comDepthWhileShown, 2);
    EXPECT_EQ(library().hooks->coInitializeDepth(), 1);
    EXPECT_THAT(boxes(), IsEmpty());
}

// The thread is already in the multithreaded apartment, so the request for another kind fails with
// 80010106, shown in hexadecimal.
TEST_F(LumbravaEntryTest, ComRefusedShowsTheErrorAndCreatesNoWindow) {
    ASSERT_EQ(library().hooks->coInitializeEx(nullptr, platform::COINIT_MULTITHREADED),
              platform::S_OK);
    library().mostrarJanela(nullptr);

    EXPECT_EQ(show_.calls, 0);
    // A refused initialisation adds no level, so undoing it would take away the caller's.
    EXPECT_EQ(library().hooks->coInitializeDepth(), 1) << "CoUninitialize after a refusal";
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_EQ(boxes()[0].text, "Falha no Plycado Pro: Error - Falha ao inicializar COM: 80010106");
    EXPECT_EQ(boxes()[0].caption, "Plycado Pro");
    EXPECT_EQ(boxes()[0].icon, MessageIcon::Error);
    // No line about creating a form appears, since COM is started before any of the window's work.
    EXPECT_THAT(entryLines(log()), ElementsAre("Entrada na DLL: " + libraryPath(),
                                               "ERRO: Error - Falha ao inicializar COM: 80010106"));
}

TEST_F(LumbravaEntryTest, ObjectWithoutTheApplicationInterfaceEndsInTheErrorBox) {
    auto plain = platform::makeCom<PlainDispatch>();
    library().mostrarJanela(plain.get());

    EXPECT_EQ(show_.calls, 0);
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_THAT(boxes()[0].text, StartsWith("Falha no Plycado Pro: HostError - "));
    EXPECT_EQ(boxes()[0].caption, "Plycado Pro");
    ASSERT_EQ(dialogs_.atBox.size(), 1u);
    // The depth when the box opened is 0: COM was already undone before the user saw the error.
    EXPECT_EQ(dialogs_.atBox[0].comDepth, 0);
    EXPECT_EQ(library().hooks->coInitializeDepth(), 0);
    const auto lines = entryLines(log());
    ASSERT_FALSE(lines.empty());
    // sizeof counts the terminating zero of the literal, so one is subtracted to get the length of
    // the prefix. What follows it in the box must equal the logged error.
    EXPECT_EQ(lines.back(), "ERRO: " + boxes()[0].text.substr(sizeof "Falha no Plycado Pro: " - 1));
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Saída normal da DLL"), 0);
    EXPECT_EQ(plain->AddRef(), 2u);
    // Balances the AddRef above, whose result of 2 shows that the failed query left no reference
    // behind.
    plain->Release();
}

// One way for the step before the modal loop to fail, with the texts expected in the box and in
// the log. The function in raise has to throw, or the window would open normally.
struct ShowFailure {
    const char *name;
    std::function<void()> raise;
    std::string boxText;
    std::string logLine; // "" : starts with "ERRO: " and says no more here
};

// Lets GoogleTest print a parameter by its name instead of dumping the bytes of the struct.
void PrintTo(const ShowFailure &failure, std::ostream *os) {
    *os << failure.name;
}

// Adds a parameter to the existing fixture, so the same setup and clean-up apply.
class LumbravaShowFailureTest : public LumbravaEntryTest,
                                public ::testing::WithParamInterface<ShowFailure> {};

TEST_P(LumbravaShowFailureTest, FreesTheWindowAndUndoesComBeforeTheBox) {
    // The exception is thrown from the hook, when the form exists but its modal loop has not
    // begun.
    show_.beforeShow = GetParam().raise;
    library().mostrarJanela(nullptr);

    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_EQ(boxes()[0].text, GetParam().boxText);
    EXPECT_EQ(boxes()[0].caption, "Plycado Pro");
    EXPECT_EQ(boxes()[0].icon, MessageIcon::Error);
    ASSERT_EQ(dialogs_.atBox.size(), 1u);
    EXPECT_EQ(dialogs_.atBox[0].comDepth, 0);
    // The form must be gone before the box opens, not merely by the time the call returns.
    EXPECT_FALSE(dialogs_.atBox[0].windowAlive);
    const auto lines = entryLines(log());
    // Entry, initialisation, creation, the line before showing, release and error make six. The
    // lines for a finished modal loop and a normal exit are absent.
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[3], "Antes de ShowModal");
    EXPECT_EQ(lines[4], "Liberando formulário");
    if (GetParam().logLine.empty())
        EXPECT_THAT(lines[5], StartsWith("ERRO: "));
    else
        EXPECT_EQ(lines[5], GetParam().logLine);
}

// Covers an exception class of the project, a standard one and a thrown int. The first two are
// reported as class name and message; the int carries neither, so the box falls back to a general
// text.
INSTANTIATE_TEST_SUITE_P(
    Raised, LumbravaShowFailureTest,
    ::testing::Values(ShowFailure{"SystemError", [] { throw ArgumentError("Falha de teste"); },
                                  "Falha no Plycado Pro: ArgumentError - Falha de teste",
                                  "ERRO: ArgumentError - Falha de teste"},
                      ShowFailure{"StandardException", [] { throw std::length_error("too long"); },
                                  "Falha no Plycado Pro: std::length_error - too long",
                                  "ERRO: std::length_error - too long"},
                      ShowFailure{"NoExceptionObject", [] { throw 42; },
                                  "Falha inesperada no Plycado Pro.", ""}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(LumbravaEntryTest, SmartDividerReportsZeroShapes) {
    auto app = platform::makeCom<svgdoc::SvgApplication>();
    app->setActiveDocument(svgdoc::SvgDocument::fromText(
        R"(<svg xmlns="http://www.w3.org/2000/svg" width="100mm" height="100mm" viewBox="0 0 100 100"><path id="empty" d=""/></svg>)"));
    // The selection is made through a shape range, as the divider works on what is selected. A
    // path with empty data has no outline to divide, hence the count of zero.
    auto range = app->createShapeRange();
    range->add(app->document()->shapeById("empty"));
    range->createSelection();

    library().executarDivider(app.get());

    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_EQ(boxes()[0].text, "Smart Divider: 0 objeto(s) criados e selecionados.");
    EXPECT_EQ(boxes()[0].caption, "Plycado Pro");
    EXPECT_EQ(boxes()[0].icon, MessageIcon::Information);
    ASSERT_EQ(dialogs_.atBox.size(), 1u);
    EXPECT_EQ(dialogs_.atBox[0].comDepth, 1) << "the count is shown before COM stops";
    EXPECT_EQ(library().hooks->coInitializeDepth(), 0);
    // A successful run writes nothing to the log, unlike the window's entry point.
    EXPECT_THAT(log(), IsEmpty());
    EXPECT_EQ(app->AddRef(), 2u);
    app->Release();
}

// The box shows the bare message, while the log line also names the exception class.
TEST_F(LumbravaEntryTest, SmartDividerFailureShowsOnlyTheMessage) {
    auto app = platform::makeCom<FailingApplication>();
    library().executarDivider(app.get());

    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_EQ(boxes()[0].text, "Documento indisponível");
    EXPECT_EQ(boxes()[0].caption, "Plycado Pro - Smart Divider");
    EXPECT_EQ(boxes()[0].icon, MessageIcon::Error);
    // An error box opens after COM is undone, whereas the count of a successful run is shown while
    // it is still active.
    EXPECT_EQ(dialogs_.atBox[0].comDepth, 0);
    EXPECT_THAT(log(), ElementsAre("Smart Divider: HostError - Documento indisponível"));
}

// Both calls pass a null application but end in different messages: in the second, COM is refused
// before the missing application is noticed.
TEST_F(LumbravaEntryTest, SmartDividerWithoutApplicationOrWithComRefused) {
    library().executarDivider(nullptr);
    // Getting S_OK also shows that the first call left no level open, as the thread could not
    // otherwise enter the multithreaded apartment.
    ASSERT_TRUE(library().hooks->coInitializeEx(nullptr, platform::COINIT_MULTITHREADED) ==
                platform::S_OK);
    library().executarDivider(nullptr);

    ASSERT_EQ(boxes().size(), 2u);
    EXPECT_EQ(boxes()[0].text, "CorelDRAW não está disponível.");
    EXPECT_EQ(boxes()[1].text, "Falha ao inicializar COM: 80010106");
    for (const auto &box : boxes())
        EXPECT_EQ(box.caption, "Plycado Pro - Smart Divider");
    // The remaining level is the test's own; TearDown removes it.
    EXPECT_EQ(library().hooks->coInitializeDepth(), 1);
    const auto lines = log();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1], "Smart Divider: Error - Falha ao inicializar COM: 80010106");
}

// The query fails as the window's does; COM is still undone and the object let go.
TEST_F(LumbravaEntryTest, SmartDividerRefusesAnObjectWithoutTheApplicationInterface) {
    auto plain = platform::makeCom<PlainDispatch>();
    library().executarDivider(plain.get());

    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_EQ(boxes()[0].text, "Interface não suportada.");
    EXPECT_EQ(boxes()[0].caption, "Plycado Pro - Smart Divider");
    EXPECT_EQ(boxes()[0].icon, MessageIcon::Error);
    EXPECT_EQ(dialogs_.atBox[0].comDepth, 0);
    EXPECT_EQ(library().hooks->coInitializeDepth(), 0);
    EXPECT_THAT(log(), ElementsAre("Smart Divider: HostError - Interface não suportada."));
    EXPECT_EQ(plain->AddRef(), 2u);
    // Balances the probing AddRef, which returned 2 because the divider kept no reference to the
    // object.
    plain->Release();
}

// The names a shared library exports, from its dynamic symbol table.
std::set<std::string> exportedNames(const std::string &library) {
    // The quotes keep a path with spaces together as one shell argument.
    const std::string cmd = "nm -D --defined-only '" + library + "'";
    FILE *pipe = ::popen(cmd.c_str(), "r");
    if (pipe == nullptr)
        throw std::runtime_error("nm did not start");
    std::set<std::string> names;
    char line[4096];
    while (std::fgets(line, sizeof line, pipe) != nullptr) {
        std::istringstream words(line);
        std::string address, type, name;
        // A defined symbol is listed as address, type and name. Absolute symbols, type A, are
        // skipped because version labels appear that way, and a version suffix is cut off:
        // "name@@V1" gives "name". Without an @, find returns npos and the whole name is kept.
        if (words >> address >> type >> name && type != "A")
            names.insert(name.substr(0, name.find('@')));
    }
    // The exit status is known only here. Without the check, a failed nm would look like a library
    // with few or no exports.
    if (::pclose(pipe) != 0)
        throw std::runtime_error("nm failed on " + library);
    return names;
}

// The sets are compared for equality, so a symbol that leaks out fails the test just as a missing
// entry point does.
TEST(LumbravaExports, TheLibraryExportsOnlyItsTwoEntryPoints) {
    EXPECT_EQ(exportedNames(LUMBRAVA_LIBRARY),
              (std::set<std::string>{"ExecutarSmartDivider", "MostrarJanelaNesting"}));
    // Only the test build can swap the dialog service or drive the apartment state.
    EXPECT_EQ(exportedNames(LUMBRAVA_TEST_BUILD),
              (std::set<std::string>{"ExecutarSmartDivider", "LumbravaTestHooks",
                                     "MostrarJanelaNesting"}));
}

} // namespace
} // namespace lumbrava::host
