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

using Pecas = std::vector<std::unique_ptr<TPecaNesting>>;
using Chapas = std::vector<std::unique_ptr<TChapaResultado>>;

// How often the window looks at the running search.
constexpr int kIntervaloBuscaMs = 100;

QString qs(const std::string &text) {
    return QString::fromStdString(text);
}

// A whole number from `low` to `high` in `text` (blanks around it allowed).
std::optional<int> inteiro(const QString &text, int low, int high) {
    const std::string s = text.trimmed().toStdString();
    int value = 0;
    const auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), value);
    if (s.empty() || error != std::errc() || end != s.data() + s.size() || value < low ||
        value > high)
        return std::nullopt;
    return value;
}

// The loaded fields of a piece, as the search's copies hold them (no shape, no riders).
std::unique_ptr<TPecaNesting> copiaCarregada(const TPecaNesting &p) {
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

Pecas copiasCarregadas(const Pecas &pecas) {
    Pecas out;
    out.reserve(pecas.size());
    for (const auto &p : pecas)
        out.push_back(copiaCarregada(*p));
    return out;
}

// Copies of `pecas` with their placements, and `chapas` pointing into them.
void copiarLayout(const Pecas &pecas, const Chapas &chapas, Pecas &copias, Chapas &folhas) {
    copias.clear();
    std::unordered_map<const TPecaNesting *, TPecaNesting *> de;
    for (const auto &p : pecas) {
        auto c = copiaCarregada(*p);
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
        de[p.get()] = c.get();
        copias.push_back(std::move(c));
    }
    folhas.clear();
    for (const auto &chapa : chapas) {
        auto f = std::make_unique<TChapaResultado>(*chapa);
        for (TPecaNesting *&p : f->Pecas)
            p = de.at(p);
        folhas.push_back(std::move(f));
    }
}

} // namespace

void TFormNesting::buildSearchControls() {
    FRelogioBusca = new QTimer(this);
    FRelogioBusca->setInterval(kIntervaloBuscaMs);
    connect(FRelogioBusca, &QTimer::timeout, this, [this] { AcompanharBusca(); });
    connect(FBtnBuscar, &QPushButton::clicked, this, [this] { btnBuscarClick(); });
    connect(FEdtTempoBusca, &QLineEdit::editingFinished, this, [this] { SearchTimeEdited(); });
    connect(FEdtCopias, &QLineEdit::textChanged, this,
            [this] { InvalidadarPreMontagem(FEdtCopias); });
    // A sheet size typed in is no longer the preset's.
    for (QLineEdit *box : {edtChapaLargura, edtChapaAltura})
        connect(box, &QLineEdit::textEdited, this, [this] {
            if (cmbPresets->currentIndex() != 0) {
                const QSignalBlocker block(cmbPresets);
                cmbPresets->setCurrentIndex(0);
            }
        });
    FEdtTempoBusca->setText(QString::number(readSearchSeconds(FSettingsFile)));
}

int TFormNesting::LerCopias() const {
    const auto copias = inteiro(FEdtCopias->text(), 1, 10000);
    if (!copias)
        throw Error(Translate("copies_invalid"));
    return *copias;
}

void TFormNesting::SearchTimeEdited() {
    if (const auto segundos = inteiro(FEdtTempoBusca->text(), 1, kSearchSecondsMax))
        guarded([&] { writeSearchSeconds(FSettingsFile, *segundos); });
}

void TFormNesting::btnBuscarClick() {
    if (FBusca) {
        // It ends within the piece it places; the timer then takes the best layout.
        FBusca->parar = true;
        AtualizarControlesBusca();
        return;
    }
    guarded([this] {
        if (!FPreMontagemCalculada || FChapasCalculadas.empty())
            return;
        const auto segundos = inteiro(FEdtTempoBusca->text(), 1, kSearchSecondsMax);
        if (!segundos)
            throw Error(Translate("search_time_invalid"));
        try {
            writeSearchSeconds(FSettingsFile, *segundos);
        } catch (const Error &e) {
            diagnostics::NestLog(std::string("Busca: ") + e.className() + " - " + e.what());
        }
        const nesting::TParametrosEncaixe parametros = LerParametros();

        // The search works on FPecas: the preview shows copies meanwhile.
        Pecas copias;
        Chapas folhas;
        copiarLayout(FPecas, FChapasCalculadas, copias, folhas);
        FChapasCalculadas = std::move(folhas);
        FPecasExibidas = std::move(copias);

        auto busca = std::make_unique<TBusca>();
        busca->segundos = *segundos;
        TBusca *b = busca.get();
        Pecas *pecas = &FPecas;
        b->trabalho = std::thread([b, pecas, parametros] {
            nesting::OptimizeOptions options;
            options.seconds = b->segundos;
            options.stop = &b->parar;
            std::optional<nesting::LayoutQuality> exibido;
            options.progress = [&](const nesting::OptimizeProgress &p) {
                if (!exibido)
                    exibido = p.greedy;
                Pecas copias;
                Chapas folhas;
                const bool melhor = p.putBest && nesting::betterLayout(p.best, *exibido);
                if (melhor) {
                    // This thread alone touches the pieces while the search runs.
                    copias = copiasCarregadas(*pecas);
                    nesting::TResultadoEncaixe r;
                    p.putBest(copias, r);
                    folhas = std::move(r.Chapas);
                    exibido = p.best;
                }
                const std::lock_guard<std::mutex> lock(b->mutex);
                b->figuras = p;
                b->figuras.putBest = nullptr;
                b->temFiguras = true;
                if (melhor) {
                    b->chapasMelhor = std::move(folhas);
                    b->pecasMelhor = std::move(copias);
                    b->novoMelhor = true;
                }
            };
            try {
                b->resumo = nesting::optimizeLayout(*pecas, parametros, nesting::TControleEncaixe{},
                                                    options, b->resultado);
            } catch (...) {
                b->erro = std::current_exception();
            }
            const std::lock_guard<std::mutex> lock(b->mutex);
            b->terminou = true;
        });
        FBusca = std::move(busca);
        FRelogioBusca->start();
        AtualizarControlesBusca();
    });
}

void TFormNesting::AcompanharBusca() {
    if (!FBusca)
        return;
    bool terminou = false;
    bool novo = false;
    std::optional<nesting::OptimizeProgress> figuras;
    Pecas pecas;
    Chapas chapas;
    {
        const std::lock_guard<std::mutex> lock(FBusca->mutex);
        terminou = FBusca->terminou;
        if (FBusca->novoMelhor) {
            novo = true;
            FBusca->novoMelhor = false;
            pecas = std::move(FBusca->pecasMelhor);
            chapas = std::move(FBusca->chapasMelhor);
        }
        if (FBusca->temFiguras)
            figuras = FBusca->figuras;
    }
    if (terminou) {
        FinalizarBusca();
        return;
    }
    if (novo) {
        // The new sheets first: the old ones point into the pieces shown until now.
        FChapasCalculadas = std::move(chapas);
        FPecasExibidas = std::move(pecas);
        FIndiceChapaExibida = std::clamp(FIndiceChapaExibida, 0,
                                         std::max(0, static_cast<int>(FChapasCalculadas.size()) - 1));
    }
    if (novo || figuras) {
        AtualizarEstatisticas();
        if (figuras)
            lblEstatisticas->setText(
                lblEstatisticas->text() +
                qs("\r\n" + platform::formatText(Translate("search_running"),
                                                 static_cast<double>(figuras->elapsedMs) / 1000.0,
                                                 FBusca->segundos, figuras->rounds,
                                                 figuras->best.sheets)));
    }
}

void TFormNesting::FinalizarBusca() {
    std::unique_ptr<TBusca> busca = std::move(FBusca);
    FRelogioBusca->stop();
    if (busca->trabalho.joinable())
        busca->trabalho.join();
    if (busca->erro) {
        // What the search left on the pieces is unknown: the layout is dropped.
        InvalidadarPreMontagem(nullptr);
        FPecasExibidas.clear();
        AtualizarControlesBusca();
        try {
            std::rethrow_exception(busca->erro);
        } catch (const std::exception &e) {
            platform::dialogs().showError(i18n::TranslateMessage(e.what()));
        }
        return;
    }
    // The best layout, on the window's own pieces.
    FChapasCalculadas = std::move(busca->resultado.Chapas);
    FPecasExibidas.clear();
    FResumoBusca = busca->resumo;
    FIndiceChapaExibida = std::clamp(FIndiceChapaExibida, 0,
                                     std::max(0, static_cast<int>(FChapasCalculadas.size()) - 1));
    FPreMontagemCalculada = !FChapasCalculadas.empty();
    AtualizarEstatisticas();
    const nesting::OptimizeProgress &f = busca->resumo.figures;
    lblEstatisticas->setText(
        lblEstatisticas->text() +
        qs("\r\n" + platform::formatText(
                        Translate(busca->resumo.stopped ? "search_stopped" : "search_done"),
                        f.rounds, static_cast<double>(f.elapsedMs) / 1000.0, f.best.sheets,
                        f.greedy.sheets)));
    pbPreview->update();
    AtualizarControlesBusca();
}

void TFormNesting::PararBusca(bool manter) {
    if (!FBusca)
        return;
    FBusca->parar = true;
    if (FBusca->trabalho.joinable())
        FBusca->trabalho.join();
    if (manter) {
        FinalizarBusca();
        return;
    }
    FRelogioBusca->stop();
    FBusca.reset();
    // The sheets shown point into the copies.
    FChapasCalculadas.clear();
    FPecasExibidas.clear();
    AtualizarControlesBusca();
}

void TFormNesting::AtualizarControlesBusca() {
    const bool busca = FBusca != nullptr;
    FBtnBuscar->setText(qs(Translate(busca ? "search_stop" : "search_start")));
    FBtnBuscar->setEnabled(busca ? !FBusca->parar : FPreMontagemCalculada);
    FEdtTempoBusca->setEnabled(!busca);
    btnCalcular->setEnabled(!busca);
    btnAplicar->setEnabled(!busca && FPreMontagemCalculada);
    // Export and the report read the pieces the search is working on.
    for (QPushButton *b : {FExportSvgButton, FExportDxfButton,
                           findChild<QPushButton *>(QStringLiteral("ToolButton4"))})
        if (b != nullptr)
            b->setEnabled(!busca);
}

} // namespace lumbrava::window
