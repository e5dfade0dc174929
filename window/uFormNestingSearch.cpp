// The nesting window's search: from the computed layout, on a worker thread, with the best
// layout so far shown as it improves; and the copies box that goes with the parameters.

#include "window/uFormNestingSearch.h"

#include "bindings/platform/Dialogs.h"
#include "bindings/platform/Errors.h"
#include "bindings/platform/NumberFormat.h"
#include "diagnostics/uNestLog.h"
#include "i18n/uNestI18n.h"
#include "window/uNestMaterials.h"
#include "window/uNestPreview.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTimer>

#include <algorithm>
#include <charconv>
#include <optional>
#include <unordered_map>

namespace lumbrava::window {

using geometry::TChapaResultado;
using geometry::TPecaNesting;
using i18n::Translate;

namespace {

using Pieces = std::vector<std::unique_ptr<TPecaNesting>>;
using Sheets = std::vector<std::unique_ptr<TChapaResultado>>;

// How often the window looks at the running search.
constexpr int kSearchPollMs = 100;

QString qs(const std::string &text) {
    return QString::fromStdString(text);
}

// A whole number from `low` to `high` in `text` (blanks around it allowed).
std::optional<int> wholeNumber(const QString &text, int low, int high) {
    const std::string s = text.trimmed().toStdString();
    // from_chars stops at the first character that is not part of a number, so "12a" and "12.5"
    // fail the test on end. A value too big for int comes back as an error.
    int value = 0;
    const auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), value);
    if (s.empty() || error != std::errc() || end != s.data() + s.size() || value < low ||
        value > high)
        return std::nullopt;
    return value;
}

// The loaded fields of a piece, as the search's copies hold them (no shape, no riders).
std::unique_ptr<TPecaNesting> loadedCopy(const TPecaNesting &p) {
    // Paths are cloned, so the copy shares none with its source, and a null path stays null.
    // Placement fields keep their defaults until copyLayout or the search's putBest sets them.
    auto c = std::make_unique<TPecaNesting>();
    c->PathOriginal = p.PathOriginal ? p.PathOriginal->Clone() : nullptr;
    c->LinhasOriginais = p.LinhasOriginais ? p.LinhasOriginais->Clone() : nullptr;
    c->LarguraMm = p.LarguraMm;
    c->AlturaMm = p.AlturaMm;
    c->AreaMm = p.AreaMm;
    c->CorRGB = p.CorRGB;
    c->CorVisual = p.CorVisual;
    c->AnguloInicial = p.AnguloInicial;
    c->OriginalLeft = p.OriginalLeft;
    c->OriginalTop = p.OriginalTop;
    c->Copia = p.Copia;
    return c;
}

Pieces loadedCopies(const Pieces &pieces) {
    Pieces out;
    out.reserve(pieces.size());
    for (const auto &p : pieces)
        out.push_back(loadedCopy(*p));
    return out;
}

// Copies of `pieces` with their placements, and `sheets` pointing into them.
void copyLayout(const Pieces &pieces, const Sheets &sheets, Pieces &pieceCopies,
                Sheets &sheetCopies) {
    // Works in two passes: the first copies the pieces and notes which copy stands for which
    // original, the second uses that map to redirect the sheets.
    pieceCopies.clear();
    std::unordered_map<const TPecaNesting *, TPecaNesting *> to;
    for (const auto &p : pieces) {
        auto c = loadedCopy(*p);
        c->IndiceChapa = p->IndiceChapa;
        c->PosXMm = p->PosXMm;
        c->PosYMm = p->PosYMm;
        c->LarguraRotacionadaMm = p->LarguraRotacionadaMm;
        c->AlturaRotacionadaMm = p->AlturaRotacionadaMm;
        c->AnguloRotacao = p->AnguloRotacao;
        c->Espelhada = p->Espelhada;
        c->Encaixou = p->Encaixou;
        c->MotivoNaoEncaixe = p->MotivoNaoEncaixe;
        c->PathFinal = p->PathFinal ? p->PathFinal->Clone() : nullptr;
        c->LinhasFinais = p->LinhasFinais ? p->LinhasFinais->Clone() : nullptr;
        to[p.get()] = c.get();
        pieceCopies.push_back(std::move(c));
    }
    sheetCopies.clear();
    for (const auto &sheet : sheets) {
        // The copied sheet still points to the source pieces until the loop below swaps each
        // pointer. A sheet holding a piece that is not in `pieces` makes at() throw.
        auto f = std::make_unique<TChapaResultado>(*sheet);
        for (TPecaNesting *&p : f->Pecas)
            p = to.at(p);
        sheetCopies.push_back(std::move(f));
    }
}

} // namespace

// Connects the controls and sets up the timer without starting it; SearchButtonClick starts it
// with a search and finishSearch or stopSearch ends it.
void TFormNesting::buildSearchControls() {
    FSearchTimer = new QTimer(this);
    FSearchTimer->setInterval(kSearchPollMs);
    connect(FSearchTimer, &QTimer::timeout, this, [this] { pollSearch(); });
    connect(FSearchButton, &QPushButton::clicked, this, [this] { SearchButtonClick(); });
    connect(FSearchTimeBox, &QLineEdit::editingFinished, this, [this] { SearchTimeEdited(); });
    connect(FCopiesBox, &QLineEdit::textChanged, this,
            [this] { InvalidadarPreMontagem(FCopiesBox); });
    // A sheet size typed in is no longer the preset's.
    for (QLineEdit *box : {edtChapaLargura, edtChapaAltura})
        connect(box, &QLineEdit::textEdited, this, [this] {
            // textEdited fires for typing but not for setText, so sizes filled in by code leave
            // the preset selected. The blocker keeps the move to entry 0 from reaching the list's
            // own handlers.
            if (cmbPresets->currentIndex() != 0) {
                const QSignalBlocker block(cmbPresets);
                cmbPresets->setCurrentIndex(0);
            }
        });
    // setText does not emit editingFinished, so showing the stored time does not write it back.
    FSearchTimeBox->setText(QString::number(readSearchSeconds(FSettingsFile)));
}

// Throws for anything but a whole number from 1 to 10000, so a caller has to be ready for Error.
// Unlike a part's own count, 0 is not accepted here.
int TFormNesting::readCopies() const {
    const auto copies = wholeNumber(FCopiesBox->text(), 1, 10000);
    if (!copies)
        throw Error(Translate("copies_invalid"));
    return *copies;
}

void TFormNesting::SearchTimeEdited() {
    // Text that is not a valid time is passed over here without a message; SearchButtonClick
    // reports it when a search is started.
    if (const auto seconds = wholeNumber(FSearchTimeBox->text(), 1, kSearchSecondsMax))
        guarded([&] { writeSearchSeconds(FSettingsFile, *seconds); });
}

// One button both starts and stops: a non-null FSearch means a search is running. Starting hands
// FPecas to the worker and leaves the window showing copies.
void TFormNesting::SearchButtonClick() {
    if (FSearch) {
        // It ends within the piece it places; the timer then takes the best layout.
        FSearch->stop = true;
        // With stop set, this disables the button, so the request is made once while the window
        // stays responsive.
        updateSearchControls();
        return;
    }
    guarded([this] {
        if (!FPreMontagemCalculada || FChapasCalculadas.empty())
            return;
        const auto seconds = wholeNumber(FSearchTimeBox->text(), 1, kSearchSecondsMax);
        if (!seconds)
            throw Error(Translate("search_time_invalid"));
        // Failing to store the time is only logged, since the search can run without it.
        try {
            writeSearchSeconds(FSettingsFile, *seconds);
        } catch (const Error &e) {
            diagnostics::NestLog(std::string("Search: ") + e.className() + " - " + e.what());
        }
        // The parameters are read on the window's thread, and the worker gets its own copy. An
        // error here comes before the shown layout has been touched.
        const nesting::TParametrosEncaixe params = readParameters();

        // The search works on FPecas: the preview shows copies meanwhile.
        Pieces pieceCopies;
        Sheets sheetCopies;
        copyLayout(FPecas, FChapasCalculadas, pieceCopies, sheetCopies);
        // From here until the search ends, the shown sheets point into FShownPieces and not into
        // FPecas.
        FChapasCalculadas = std::move(sheetCopies);
        FShownPieces = std::move(pieceCopies);
        FEtiquetas.reset();

        auto run = std::make_unique<SearchRun>();
        run->seconds = *seconds;
        // The worker keeps this raw pointer. Moving `run` into FSearch later does not move the
        // SearchRun itself, but it must not be destroyed before the thread is joined.
        SearchRun *b = run.get();
        Pieces *pieces = &FPecas;
        b->worker = std::thread([b, pieces, params] {
            nesting::OptimizeOptions options;
            options.seconds = b->seconds;
            // Holds the quality last handed to the window and is used by the worker alone. It
            // starts from the greedy layout, so the first layout passed on has to beat that one.
            std::optional<nesting::LayoutQuality> shown;
            options.progress = [&](const nesting::OptimizeProgress &p) {
                if (!shown)
                    shown = p.greedy;
                Pieces pieceCopies;
                Sheets sheetCopies;
                const bool better = p.putBest && nesting::betterLayout(p.best, *shown);
                if (better) {
                    // This thread alone touches the pieces while the search runs.
                    pieceCopies = loadedCopies(*pieces);
                    // The copying and placing are done before the lock is taken, so pollSearch on
                    // the window's thread never waits for them.
                    nesting::TResultadoEncaixe r;
                    p.putBest(pieceCopies, r);
                    sheetCopies = std::move(r.Chapas);
                    shown = p.best;
                }
                const std::lock_guard<std::mutex> lock(b->mutex);
                b->figures = p;
                // The window gets the figures alone; putBest is called just here, on the worker's
                // thread.
                b->figures.putBest = nullptr;
                b->hasFigures = true;
                if (better) {
                    // A better layout replaces one the window has not fetched yet, so a slow poll
                    // skips to the latest. Sheets are replaced before the pieces they point into.
                    b->bestSheets = std::move(sheetCopies);
                    b->bestPieces = std::move(pieceCopies);
                    b->newBest = true;
                }
            };
            try {
                nesting::TControleEncaixe control;
                control.Stop = &b->stop;
                // summary, result and error are written without the lock, because finishSearch
                // reads them after joining the thread.
                b->summary =
                    nesting::optimizeLayout(*pieces, params, control, options, b->result);
            } catch (...) {
                // An exception leaving a thread's function would end the program, so it is kept
                // for finishSearch to report.
                b->error = std::current_exception();
            }
            // Set last and on failure too, so that either outcome leads pollSearch to
            // finishSearch.
            const std::lock_guard<std::mutex> lock(b->mutex);
            b->finished = true;
        });
        FSearch = std::move(run);
        FSearchTimer->start();
        updateSearchControls();
    });
}

// Takes what the worker has left while holding the lock, then releases it before touching the
// widgets, so the worker is held up only briefly.
void TFormNesting::pollSearch() {
    if (!FSearch)
        return;
    bool finished = false;
    bool fresh = false;
    std::optional<nesting::OptimizeProgress> figures;
    Pieces pieces;
    Sheets sheets;
    {
        const std::lock_guard<std::mutex> lock(FSearch->mutex);
        finished = FSearch->finished;
        if (FSearch->newBest) {
            fresh = true;
            // Clearing the flag makes each layout be taken once; its pieces and sheets are moved
            // out, not copied.
            FSearch->newBest = false;
            pieces = std::move(FSearch->bestPieces);
            sheets = std::move(FSearch->bestSheets);
        }
        if (FSearch->hasFigures)
            figures = FSearch->figures;
    }
    // A best layout fetched in this same poll is dropped, as finishSearch takes the final result
    // instead.
    if (finished) {
        finishSearch();
        return;
    }
    if (fresh) {
        // The new sheets first: the old ones point into the pieces shown until now.
        FChapasCalculadas = std::move(sheets);
        FShownPieces = std::move(pieces);
        FEtiquetas.reset();
        // Keeps the sheet on view within the new layout: index 4 becomes 2 when only 3 sheets
        // remain, and 0 when there are none.
        FIndiceChapaExibida = std::clamp(
            FIndiceChapaExibida, 0, std::max(0, static_cast<int>(FChapasCalculadas.size()) - 1));
    }
    // Figures are shown at every poll once the first have arrived, even without a better layout.
    // An elapsedMs of 2500 is passed on as 2.5 seconds.
    if (fresh || figures) {
        AtualizarEstatisticas();
        if (figures)
            lblEstatisticas->setText(
                lblEstatisticas->text() +
                qs("\r\n" + platform::formatText(Translate("search_running"),
                                                 static_cast<double>(figures->elapsedMs) / 1000.0,
                                                 FSearch->seconds, figures->rounds,
                                                 figures->best.sheets)));
    }
}

void TFormNesting::finishSearch() {
    // Taking the run out of FSearch first makes updateSearchControls see an idle window. The run
    // itself lives until this method returns.
    std::unique_ptr<SearchRun> run = std::move(FSearch);
    FSearchTimer->stop();
    // stopSearch may have joined the thread already, hence the test. After the join the worker's
    // results can be read without the lock.
    if (run->worker.joinable())
        run->worker.join();
    if (run->error) {
        // What the search left on the pieces is unknown: the layout is dropped.
        InvalidadarPreMontagem(nullptr);
        FShownPieces.clear();
        updateSearchControls();
        // Rethrown on the window's thread to get at the message, which is translated for the
        // dialog.
        try {
            std::rethrow_exception(run->error);
        } catch (const std::exception &e) {
            platform::dialogs().showError(i18n::TranslateMessage(e.what()));
        }
        return;
    }
    // The best layout, on the window's own pieces.
    FChapasCalculadas = std::move(run->result.Chapas);
    FShownPieces.clear();
    FEtiquetas.reset();
    FSearchSummary = run->summary;
    FIndiceChapaExibida = std::clamp(FIndiceChapaExibida, 0,
                                     std::max(0, static_cast<int>(FChapasCalculadas.size()) - 1));
    // A result without sheets counts as no layout, which keeps btnAplicar and a new search
    // disabled.
    FPreMontagemCalculada = !FChapasCalculadas.empty();
    AtualizarEstatisticas();
    const nesting::OptimizeProgress &f = run->summary.figures;
    lblEstatisticas->setText(
        lblEstatisticas->text() +
        qs("\r\n" +
           platform::formatText(Translate(run->summary.stopped ? "search_stopped" : "search_done"),
                                f.rounds, static_cast<double>(f.elapsedMs) / 1000.0, f.best.sheets,
                                f.greedy.sheets)));
    pbPreview->update();
    updateSearchControls();
}

// Unlike the button, this waits on the calling thread until the worker has ended, so FPecas is
// free again on return. With keep the result is taken over as after a normal end; without it the
// layout is dropped.
void TFormNesting::stopSearch(bool keep) {
    if (!FSearch)
        return;
    FSearch->stop = true;
    if (FSearch->worker.joinable())
        FSearch->worker.join();
    if (keep) {
        finishSearch();
        return;
    }
    FSearchTimer->stop();
    // Destroying a std::thread that has not been joined ends the program, so the join above must
    // come first.
    FSearch.reset();
    // The sheets shown point into the copies.
    FChapasCalculadas.clear();
    FShownPieces.clear();
    FEtiquetas.reset();
    updateSearchControls();
}

// Derives every state from FSearch, FPreMontagemCalculada and FStockCalculado, so it has to be
// called after those have changed.
void TFormNesting::updateSearchControls() {
    const bool running = FSearch != nullptr;
    FSearchButton->setText(qs(Translate(running ? "search_stop" : "search_start")));
    // The search works on layouts of one sheet size.
    FSearchButton->setEnabled(running ? !FSearch->stop
                                      : FPreMontagemCalculada && FStockCalculado.empty());
    FSearchTimeBox->setEnabled(!running);
    // A new calculation or an apply is held back while the worker is using FPecas.
    btnCalcular->setEnabled(!running);
    btnAplicar->setEnabled(!running && FPreMontagemCalculada);
    // Export and the report read the pieces the search is working on.
    for (QPushButton *b : {FExportSvgButton, FExportDxfButton,
                           findChild<QPushButton *>(QStringLiteral("ToolButton4"))})
        if (b != nullptr)
            b->setEnabled(!running);
}

} // namespace lumbrava::window
