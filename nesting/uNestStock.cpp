/*
 * Lays pieces out on a stock of sheets of several sizes, counts and prices, and reads and reports
 * that stock. Sheets are filled one after another: the pending pieces are tried on the candidate
 * sizes, the best trial is kept, and its pieces leave the pending list. The last sheets are then
 * laid out again if a cheaper size holds them, and the sheets are numbered at the end. The
 * optimising run starts from such a layout, searches the sheets of one stock entry at a time, and
 * adopts the outcome into a fresh run for the same closing steps. Pieces are lent to trials by
 * moving their pointers, so their addresses stay valid as keys.
 */
#include "nesting/uNestStock.h"

#include "bindings/platform/Errors.h"
#include "bindings/platform/NumberFormat.h"
#include "bindings/platform/SafeFile.h"
#include "bindings/platform/Services.h"
#include "geometry/uNestUnits.h"
#include "i18n/uNestI18n.h"
#include "nesting/uNestFiller.h"
#include "nesting/uNestPool.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <exception>
#include <filesystem>
#include <limits>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace lumbrava::nesting {

using geometry::TChapaResultado;
using geometry::TPecaNesting;

namespace {

// Limit for either side of a sheet. Rectangles meet it when the list is read; executar applies it
// to the whole stock again, and that is where the box of a drawn sheet is checked.
constexpr double kChapaMaximaMm = 10000;
// Trials of the next sheet run side by side, at most this many at once.
constexpr std::size_t kTentativasJuntas = 4;
// Highest count a stock line may give; an entry with no limit is written with "*" or with no count
// at all.
constexpr std::int32_t kQuantidadeMaxima = 1000000;
constexpr const char *kErroDimensoes =
    "Dimensoes invalidas: chapa ate 10000 mm, margem e espacamento nao negativos.";

// A plain decimal number with a full stop or a comma, no sign, no exponent.
std::optional<double> numero(std::string_view texto) {
    std::string s(texto);
    // The comma becomes a full stop first, so "12,5" reads as 12.5, while "1.234,5" ends up with
    // two stops and is refused rather than taken for a thousands separator.
    std::replace(s.begin(), s.end(), ',', '.');
    if (s.empty() || s == ".")
        return std::nullopt;
    int pontos = 0;
    // The characters are checked before from_chars sees them, because it would also accept a minus
    // sign, an exponent as in "1e3", or "inf".
    for (char c : s) {
        if (c == '.')
            ++pontos;
        else if (c < '0' || c > '9')
            return std::nullopt;
    }
    if (pontos > 1)
        return std::nullopt;
    double v = 0;
    const auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // The whole text must be consumed, and a number too large for a double comes back as an error
    // here instead of as infinity.
    if (ec != std::errc() || ptr != s.data() + s.size() || !std::isfinite(v))
        return std::nullopt;
    return v;
}

// The fields of a line up to a "#" outside double quotes, split at blanks; a field in double
// quotes may hold blanks (the quotes are not part of it).
std::vector<std::string_view> campos(std::string_view linha) {
    // The fields are views into `linha`, so they are valid only while the text behind it lives.
    std::vector<std::string_view> out;
    std::size_t i = 0;
    while (i < linha.size()) {
        while (i < linha.size() && (linha[i] == ' ' || linha[i] == '\t'))
            ++i;
        if (i == linha.size() || linha[i] == '#')
            break;
        if (linha[i] == '"') {
            // A quote left open takes the rest of the line as its field, a "#" included. After a
            // closing quote the next field may start at once, without a blank between them.
            const std::size_t fecha = linha.find('"', i + 1);
            const std::size_t fim = fecha == std::string_view::npos ? linha.size() : fecha;
            out.push_back(linha.substr(i + 1, fim - i - 1));
            i = fecha == std::string_view::npos ? fim : fim + 1;
            continue;
        }
        const std::size_t inicio = i;
        // An unquoted field also ends at "#", so "1000x500#offcut" gives the field "1000x500" and
        // the outer loop then stops at the comment.
        while (i < linha.size() && linha[i] != ' ' && linha[i] != '\t' && linha[i] != '#')
            ++i;
        out.push_back(linha.substr(inicio, i - inicio));
    }
    return out;
}

// Whether `campo` names a sheet drawing by its extension.
bool desenhoDeChapa(std::string_view campo) {
    const auto termina = [campo](std::string_view fim) {
        // A field that is nothing but the extension has no file name and does not count as a
        // drawing.
        if (campo.size() <= fim.size())
            return false;
        // Only the field's characters are lowered, so the endings passed in must be lower case.
        // The cast is needed because tolower is undefined for negative char values.
        for (std::size_t i = 0; i < fim.size(); ++i)
            if (std::tolower(static_cast<unsigned char>(campo[campo.size() - fim.size() + i])) !=
                fim[i])
                return false;
        return true;
    };
    return termina(".svg") || termina(".dxf");
}

// Being noreturn, it lets readStock use the parsed values straight after a check that calls it.
[[noreturn]] void recusar(const char *chave, const std::string &nome, int linha,
                          std::string_view campo = {}) {
    throw Error(platform::formatText(i18n::Translate(chave), nome, linha, campo));
}

// The placement fields of one piece, moved out of it and back.
struct TColocacaoGuardada {
    std::int32_t IndiceChapa = 0;
    double PosXMm = 0, PosYMm = 0, LarguraRotacionadaMm = 0, AlturaRotacionadaMm = 0;
    double AnguloRotacao = 0;
    bool Espelhada = false, Encaixou = false;
    geometry::TMotivoNaoEncaixe Motivo = geometry::TMotivoNaoEncaixe::Nenhum;
    std::unique_ptr<gdiplus::GraphicsPath> PathFinal, LinhasFinais;
    std::unique_ptr<gdiplus::Region> RegiaoFinal;
    bool RegiaoFinalVazados = false;
    std::vector<std::vector<gdiplus::PointF>> Contorno;
};

// Takes the placement off the piece: the geometry is moved, not cloned, and the piece is left
// reset. The layout it had survives only in the returned record, so a caller that wants it back
// must hand that record to restaurar.
TColocacaoGuardada guardar(TPecaNesting &p) {
    TColocacaoGuardada g;
    g.IndiceChapa = p.IndiceChapa;
    g.PosXMm = p.PosXMm;
    g.PosYMm = p.PosYMm;
    g.LarguraRotacionadaMm = p.LarguraRotacionadaMm;
    g.AlturaRotacionadaMm = p.AlturaRotacionadaMm;
    g.AnguloRotacao = p.AnguloRotacao;
    g.Espelhada = p.Espelhada;
    g.Encaixou = p.Encaixou;
    g.Motivo = p.MotivoNaoEncaixe;
    g.PathFinal = std::move(p.PathFinal);
    g.LinhasFinais = std::move(p.LinhasFinais);
    g.RegiaoFinal = std::move(p.RegiaoFinal);
    g.RegiaoFinalVazados = p.RegiaoFinalVazados;
    g.Contorno = std::move(p.ContornoRegiaoFinal);
    // Last, so that whatever the reset clears has already been taken.
    p.Resetar();
    return g;
}

// Counterpart of guardar, and it must cover the same fields: a placement field added to the piece
// has to go into the record and both functions, or it is lost when a trial is undone. A record can
// be put back once, since its geometry is moved out.
void restaurar(TPecaNesting &p, TColocacaoGuardada &&g) {
    p.IndiceChapa = g.IndiceChapa;
    p.PosXMm = g.PosXMm;
    p.PosYMm = g.PosYMm;
    p.LarguraRotacionadaMm = g.LarguraRotacionadaMm;
    p.AlturaRotacionadaMm = g.AlturaRotacionadaMm;
    p.AnguloRotacao = g.AnguloRotacao;
    p.Espelhada = g.Espelhada;
    p.Encaixou = g.Encaixou;
    p.MotivoNaoEncaixe = g.Motivo;
    p.PathFinal = std::move(g.PathFinal);
    p.LinhasFinais = std::move(g.LinhasFinais);
    p.RegiaoFinal = std::move(g.RegiaoFinal);
    p.RegiaoFinalVazados = g.RegiaoFinalVazados;
    p.ContornoRegiaoFinal = std::move(g.Contorno);
}

// Two figures equal but for rounding.
bool quaseIgual(double a, double b) {
    // The tolerance grows with the figures but not below that for 1.0: two areas near 2000000 may
    // differ by 0.002, two values under 1 by 1e-9.
    return std::fabs(a - b) <= 1e-9 * std::max({std::fabs(a), std::fabs(b), 1.0});
}

// The run on a stock: every trial is a plain run of one sheet size on some of the pieces,
// which are lent to it and given back.
class EncaixeEstoque {
public:
    EncaixeEstoque(std::vector<std::unique_ptr<TPecaNesting>> &pecas,
                   const TParametrosEncaixe &parametros, const std::vector<StockEntry> &estoque,
                   const TControleEncaixe &controle, TResultadoEncaixe &resultado)
        : pecas_(pecas), parametros_(parametros), estoque_(estoque), resultado_(resultado),
          precos_(stockHasPrices(estoque)) {
        // The control is copied field by field so that the exact placements stay out of it. They
        // are held in exatas_ and tentar adds them only when asked, otherwise later sheets would
        // receive them too.
        controle_.Progresso = controle.Progresso;
        controle_.Relogio = controle.Relogio;
        controle_.Stop = controle.Stop;
        controle_.Tuning.Threads = controle.Tuning.Threads;
        controle_.Tuning.CelulaMm = controle.Tuning.CelulaMm;
        controle_.Tuning.Policy = controle.Tuning.Policy;
        exatas_ = controle.Plan.Exact;
        controle_.Plan.IfRefused = controle.Plan.IfRefused;
        // Keyed by the address of the piece, not of its unique_ptr; lending moves the pointers
        // only, so the keys hold for the whole run.
        for (std::size_t i = 0; i < pecas_.size(); ++i)
            indice_[pecas_[i].get()] = i;
        CompartilharMascaras(*cache_, pecas_);
        restantes_.reserve(estoque_.size());
        for (const StockEntry &e : estoque_)
            restantes_.push_back(e.Count);
    }

    void executar();
    // Takes the layout in the result and on the pieces as this run's own: its sheets used,
    // its unplaced pieces with their reasons.
    void adotar() {
        // Expects a layout without null sheets whose EntradaEstoque is a valid index into the
        // stock. The counts start from the full stock, so one is taken off for each sheet already
        // in use.
        std::unordered_set<const TPecaNesting *> colocadas;
        for (const auto &chapa : resultado_.Chapas) {
            const auto e = static_cast<std::size_t>(chapa->EntradaEstoque);
            if (restantes_[e] > 0)
                --restantes_[e];
            colocadas.insert(chapa->Pecas.begin(), chapa->Pecas.end());
        }
        // The adopted layout came from trials, so concluir must not take an unplaced piece for one
        // that was never tried.
        tentou_ = true;
        for (std::size_t i = 0; i < pecas_.size(); ++i)
            if (!colocadas.count(pecas_[i].get())) {
                // The reason is read off the piece now because concluir resets unplaced pieces and
                // afterwards knows only what semEspaco_ holds.
                naoColocadas_.push_back(i);
                if (pecas_[i]->MotivoNaoEncaixe == geometry::TMotivoNaoEncaixe::SemEspaco)
                    semEspaco_.insert(pecas_[i].get());
            }
    }
    // Lays out the last sheets again (a merge of the last two, a cheaper last one).
    void refazerFinal();
    // Numbers the kept sheets 1..N, their pieces with them, and gives every piece left
    // unplaced its reason.
    void concluir();

private:
    // Sheet by sheet from the pending pieces; false when a stop ended it.
    bool encher(std::vector<std::size_t> pendentes);
    // A plain run of `indices` of piece set `conjunto` on entry `e`, keeping `maxChapas` sheets
    // at most, numbered from `numero`, on `threads` threads; it touches nothing but that set,
    // so runs on different sets may go at once.
    TResultadoEncaixe tentar(const std::vector<std::size_t> &indices, std::size_t e,
                             std::size_t maxChapas, std::size_t numero, std::size_t conjunto,
                             int threads, bool exatas = false);
    // Takes a trial's figures and its pieces found without room into the run.
    void anotar(const TResultadoEncaixe &r, std::size_t conjunto,
                const std::vector<std::size_t> &indices);
    // The pieces of set `conjunto`: the caller's for 0, else copies of their loaded fields in
    // the same order, made on first use.
    std::vector<std::unique_ptr<TPecaNesting>> &pecasDo(std::size_t conjunto);
    // Lifts the placements off the pieces and leaves them reset, in the order of `indices`.
    // refazer also calls it just to wipe a failed trial, dropping the result.
    std::vector<TColocacaoGuardada> guardarTodas(const std::vector<std::size_t> &indices) {
        std::vector<TColocacaoGuardada> g;
        g.reserve(indices.size());
        for (std::size_t i : indices)
            g.push_back(guardar(*pecas_[i]));
        return g;
    }
    // `g` must come from the same index list in the same order. It may have been taken from a copy
    // set, which is how the winning trial reaches the caller's pieces.
    void restaurarTodas(const std::vector<std::size_t> &indices,
                        std::vector<TColocacaoGuardada> &g) {
        for (std::size_t k = 0; k < indices.size(); ++k)
            restaurar(*pecas_[indices[k]], std::move(g[k]));
    }
    double area(std::size_t e) const { return stockSheetArea(estoque_[e]); }
    // What a sheet of entry e costs: its price, or with no prices its area.
    double custo(std::size_t e) const { return precos_ ? *estoque_[e].Price : area(e); }
    bool disponivel(std::size_t e) const { return restantes_[e] != 0; }
    // With no prices, an entry another one in stock contains places no more, and is not tried.
    // Only a rectangle is known to contain another sheet: one that holds its box.
    bool contida(std::size_t e) const {
        for (std::size_t d = 0; d < estoque_.size(); ++d) {
            // A size that is used up contains nothing any more, so a smaller sheet becomes a
            // candidate once the larger one is gone. Sides are compared as given: 1000 x 500 does
            // not cover 500 x 1000.
            if (d == e || !disponivel(d) || estoque_[d].Shape)
                continue;
            const bool cobre = estoque_[d].WidthMm >= estoque_[e].WidthMm &&
                               estoque_[d].HeightMm >= estoque_[e].HeightMm;
            // Two equal rectangles cover each other, and without this rule both would drop out.
            // The earlier one stays: with entries 0 and 1 both 1000 x 500, only entry 1 counts as
            // contained.
            const bool igual = !estoque_[e].Shape && estoque_[d].WidthMm == estoque_[e].WidthMm &&
                               estoque_[d].HeightMm == estoque_[e].HeightMm;
            if (cobre && (!igual || d < e))
                return true;
        }
        return false;
    }
    bool parado() const { return controle_.Stop && controle_.Stop->load(); }
    // Works only on sheets whose pieces are the caller's own; a pointer to a copy is not in
    // indice_ and makes at() throw.
    std::vector<std::size_t> pecasDe(std::size_t primeira, std::size_t quantas) const {
        std::vector<std::size_t> out;
        for (std::size_t k = primeira; k < primeira + quantas; ++k)
            for (const TPecaNesting *p : resultado_.Chapas[k]->Pecas)
                out.push_back(indice_.at(p));
        return out;
    }
    // Lays out the `quantas` sheets from `primeira` on as one, of a size that costs less than
    // they do (a single sheet: less than it; with no prices, two sheets always cost more than
    // one).
    bool refazer(std::size_t primeira, std::size_t quantas);

    // The pieces, parameters, stock and result are held by reference and must outlive the run. An
    // element of pecas_ is null while a trial on set 0 has borrowed it.
    std::vector<std::unique_ptr<TPecaNesting>> &pecas_;
    const TParametrosEncaixe &parametros_;
    const std::vector<StockEntry> &estoque_;
    TControleEncaixe controle_;
    TResultadoEncaixe &resultado_;
    // Fixed for the run: with prices, sheets are weighed by cost, without them by area.
    const bool precos_;
    std::unordered_map<const TPecaNesting *, std::size_t> indice_;
    // Sheets left of each entry. 0 means used up; a negative count is never counted down and so
    // never runs out.
    std::vector<std::int32_t> restantes_;
    // Masks kept from trial to trial, for every sheet size and every piece set.
    std::shared_ptr<TCacheMascaras> cache_ = NovoCacheMascaras();
    // The piece sets trials run on side by side; set 0 is the caller's pieces, and its copy
    // list stays empty.
    struct TConjunto {
        std::vector<std::unique_ptr<TPecaNesting>> copias;
        std::unordered_map<const TPecaNesting *, std::size_t> indice; // copy -> piece index
    };
    // Starts with set 0 alone and grows in encher. Copies stay for later sheets, so they are
    // cloned once a run.
    std::vector<TConjunto> conjuntos_ = std::vector<TConjunto>(1);
    // Pieces some trial found room-less rather than too large.
    std::unordered_set<const TPecaNesting *> semEspaco_;
    // Set by encher when it finishes or by adotar; refazerFinal reads it to see whether pieces
    // still wait for a sheet.
    std::vector<std::size_t> naoColocadas_;
    bool tentou_ = false; // some trial ran
    // The placements made as given on the first sheet (indices into pecas_), which then
    // stays as it was filled.
    std::vector<TColocacaoExata> exatas_;
    // Sheets from the first one on that stay as filled: the first, when it holds exatas_.
    std::size_t fixas() const { return exatas_.empty() ? 0 : 1; }
    // The first sheet, with the exact placements: on the first entry in list order that
    // takes them all; false when a stop ended it. Throws the first entry's refusal when none
    // takes them.
    bool primeiraComExatas(std::vector<std::size_t> &pendentes);
};

TResultadoEncaixe EncaixeEstoque::tentar(const std::vector<std::size_t> &indices, std::size_t e,
                                         std::size_t maxChapas, std::size_t numero,
                                         std::size_t conjunto, int threads, bool exatas) {
    std::vector<std::unique_ptr<TPecaNesting>> &pecas = pecasDo(conjunto);
    std::vector<std::unique_ptr<TPecaNesting>> emprestadas;
    emprestadas.reserve(indices.size());
    // Gives the pieces back on return and on a throw alike. It is declared after `emprestadas`, so
    // it runs before that vector is destroyed, and before the lending loop, so a loan broken off
    // halfway is returned too. The k-th lent piece goes to indices[k].
    struct Devolver {
        std::vector<std::unique_ptr<TPecaNesting>> &pecas, &emprestadas;
        const std::vector<std::size_t> &indices;
        ~Devolver() {
            for (std::size_t k = 0; k < emprestadas.size(); ++k)
                pecas[indices[k]] = std::move(emprestadas[k]);
        }
    } devolver{pecas, emprestadas, indices};
    // From here until the return these slots of the set are null; nothing else may read them,
    // which is why side by side trials need sets of their own.
    for (std::size_t i : indices)
        emprestadas.push_back(std::move(pecas[i]));

    TParametrosEncaixe p = parametros_;
    p.ChapaLMm = estoque_[e].WidthMm;
    p.ChapaAMm = estoque_[e].HeightMm;
    p.FormaChapa = estoque_[e].Shape;
    p.MaximoChapas = static_cast<int>(maxChapas);
    TControleEncaixe c = controle_;
    // The sheet number the trial starts from, so a sheet laid out for position 3 is laid out as
    // sheet 3.
    c.Plan.FirstSheet = static_cast<std::int32_t>(numero);
    c.Tuning.Threads = threads;
    if (exatas)
        for (TColocacaoExata x : exatas_) {
            // Its piece by its place among the pieces lent.
            x.Peca = static_cast<std::size_t>(
                std::find(indices.begin(), indices.end(), x.Peca) - indices.begin());
            c.Plan.Exact.push_back(x);
        }
    // The stop flag stays shared, so a stop reaches the trials on copies as well.
    if (conjunto != 0) {
        // Off the caller's thread: its progress display and clock stay with its own trial.
        c.Progresso = nullptr;
        c.Relogio = nullptr;
    }
    // One cache serves all sizes and sets, so masks made in one trial can be used in the next.
    if (c.Tuning.Policy.keepMasks)
        c.Tuning.Masks = cache_;
    TResultadoEncaixe r;
    try {
        ExecutarEncaixe(emprestadas, p, c, r);
    } catch (const ColocacaoRecusada &x) {
        // Named by the caller's piece indices.
        const auto nome = [&](std::size_t k) {
            return k < indices.size() ? indices[k] : pecas_.size();
        };
        throw ColocacaoRecusada(nome(x.peca()), x.motivo(), nome(x.outra()));
    }
    // The trial counts pieces by their place in the loan; with indices {2, 5, 9}, a refused 1
    // becomes the caller's 5.
    for (std::size_t &k : r.Recusadas)
        k = indices.at(k);
    // These marks tie the sheet to its stock entry. refazer and adotar read the entry to give
    // sheets back or count them, and the reports read both entry and size.
    for (auto &chapa : r.Chapas) {
        chapa->EntradaEstoque = static_cast<std::int32_t>(e);
        chapa->LarguraChapaMm = p.ChapaLMm;
        chapa->AlturaChapaMm = p.ChapaAMm;
    }
    return r;
}

void EncaixeEstoque::anotar(const TResultadoEncaixe &r, std::size_t conjunto,
                            const std::vector<std::size_t> &indices) {
    // Must run after the trial and before guardar, since guardar resets the pieces whose reasons
    // are read below.
    tentou_ = true;
    resultado_.MaskTick += r.MaskTick;
    resultado_.ScanTick += r.ScanTick;
    resultado_.MaskCount += r.MaskCount;
    resultado_.FitCount += r.FitCount;
    // The grid shown is that of the first trial that reports one; the other figures are sums over
    // the trials.
    if (resultado_.GridCols == 0 && r.GridCols > 0) {
        resultado_.GridCols = r.GridCols;
        resultado_.GridRows = r.GridRows;
    }
    const std::vector<std::unique_ptr<TPecaNesting>> &pecas = pecasDo(conjunto);
    // The reason is read from the set the trial ran on but noted under the caller's piece, so a
    // trial on copies counts the same. A single trial that finds no room is enough.
    for (std::size_t i : indices)
        if (!pecas[i]->Encaixou &&
            pecas[i]->MotivoNaoEncaixe == geometry::TMotivoNaoEncaixe::SemEspaco)
            semEspaco_.insert(pecas_[i].get());
}

std::vector<std::unique_ptr<TPecaNesting>> &EncaixeEstoque::pecasDo(std::size_t conjunto) {
    // Set 0 needs no copying. For the others the first call reads pecas_, so it must not happen
    // while set 0 is on loan.
    if (conjunto == 0)
        return pecas_;
    TConjunto &c = conjuntos_[conjunto];
    if (c.copias.empty()) {
        // The loaded fields a run reads; the shape stays with the piece itself.
        for (const auto &p : pecas_) {
            auto copia = std::make_unique<TPecaNesting>();
            copia->PathOriginal = p->PathOriginal ? p->PathOriginal->Clone() : nullptr;
            copia->LinhasOriginais = p->LinhasOriginais ? p->LinhasOriginais->Clone() : nullptr;
            copia->LarguraMm = p->LarguraMm;
            copia->AlturaMm = p->AlturaMm;
            copia->AreaMm = p->AreaMm;
            copia->CorRGB = p->CorRGB;
            copia->CorVisual = p->CorVisual;
            copia->Copia = p->Copia;
            copia->Regras = p->Regras;
            // Noted before the push, so the size is the index the copy is about to get, which is
            // also its index in pecas_.
            c.indice[copia.get()] = c.copias.size();
            c.copias.push_back(std::move(copia));
        }
        // The copies take the pieces' masks.
        CompartilharMascaras(*cache_, c.copias);
    }
    return c.copias;
}

bool EncaixeEstoque::primeiraComExatas(std::vector<std::size_t> &pendentes) {
    // The first refusal is kept while later entries are tried; it is thrown only if none of them
    // gives a sheet.
    std::exception_ptr recusa;
    for (std::size_t e = 0; e < estoque_.size(); ++e) {
        if (!disponivel(e))
            continue;
        if (parado())
            return false;
        TResultadoEncaixe r;
        try {
            // Runs on the caller's own pieces, so a success needs no placements carried over, only
            // the sheet taken into the result.
            r = tentar(pendentes, e, 1, 1, 0, controle_.Tuning.Threads, true);
        } catch (const ColocacaoRecusada &) {
            if (!recusa)
                recusa = std::current_exception();
            continue;
        }
        anotar(r, 0, pendentes);
        if (r.Stopped)
            return false;
        // No refusal but no sheet either: the next entry gets its turn.
        if (r.Chapas.empty())
            continue;
        resultado_.Recusadas = std::move(r.Recusadas);
        resultado_.Chapas.push_back(std::move(r.Chapas.front()));
        if (restantes_[e] > 0)
            --restantes_[e];
        // Takes out the exact placements and whatever else found room beside them; the rest goes
        // on to the ordinary sheets.
        std::erase_if(pendentes, [this](std::size_t i) { return pecas_[i]->Encaixou; });
        return true;
    }
    if (recusa)
        std::rethrow_exception(recusa);
    // No entry gave a sheet and none refused: the pieces are still pending and encher carries on
    // with them.
    return true;
}

bool EncaixeEstoque::encher(std::vector<std::size_t> pendentes) {
    // A thread setting of 0 or less means as many as the system offers.
    const unsigned threads = controle_.Tuning.Threads > 0
                                 ? static_cast<unsigned>(controle_.Tuning.Threads)
                                 : ThreadsDoSistema();
    // Only for an empty result, so the exact placements are made once, on sheet 1.
    if (fixas() > 0 && resultado_.Chapas.empty() && !pendentes.empty() &&
        !primeiraComExatas(pendentes))
        return false;
    // The job's sheet limit caps the sheets taken from the stock in all.
    const auto cheia = [this]() {
        return parametros_.MaximoChapas > 0 &&
               resultado_.Chapas.size() >= static_cast<std::size_t>(parametros_.MaximoChapas);
    };
    while (!pendentes.empty() && !cheia()) {
        if (parado())
            return false;
        // Gathered anew for each sheet because the stock shrinks. With prices a contained size
        // stays in, as it may be the cheaper one.
        std::vector<std::size_t> candidatas;
        for (std::size_t e = 0; e < estoque_.size(); ++e)
            if (disponivel(e) && (precos_ || !contida(e)))
                candidatas.push_back(e);
        // Trials side by side, the first on the pieces themselves, the others on copies; each
        // is the same run however many threads it has, and they are weighed in list order.
        const std::size_t lado =
            !controle_.Tuning.Policy.shareOut
                ? 1
                : std::max<std::size_t>(
                      1, std::min<std::size_t>({candidatas.size(), threads, kTentativasJuntas}));
        // With 10 threads and 6 candidates, 4 trials run at once and each has 10 / 4 = 2 threads.
        // With 3 threads, 3 trials run with one each.
        const int threadsCada = static_cast<int>(std::max<std::size_t>(1, threads / lado));
        // Resizing may move the sets, so it happens while no trial holds a reference to one.
        if (conjuntos_.size() < lado)
            conjuntos_.resize(lado);
        const std::size_t numero = resultado_.Chapas.size() + 1;
        // The best trial so far: its sheet, the pieces' placements it made, its figures.
        struct Melhor {
            std::size_t entrada = 0;
            TResultadoEncaixe r;
            std::vector<TColocacaoGuardada> estado;
            double areaColocada = 0;
            std::size_t conjunto = 0;
        };
        std::optional<Melhor> melhor;
        // Six candidates with four side by side go as 0 to 3 and then 4 and 5. The best is carried
        // across the groups.
        for (std::size_t b = 0; b < candidatas.size(); b += lado) {
            const std::size_t n = std::min(lado, candidatas.size() - b);
            // Cloning reads pecas_, whose pending slots are null once the trial on set 0 has
            // borrowed them. It would also change the sets while threads read them.
            for (std::size_t s = 1; s < n; ++s)
                pecasDo(s); // copies made before the threads start
            std::vector<TResultadoEncaixe> rs(n);
            std::vector<std::exception_ptr> erros(n);
            const auto rodar = [&](std::size_t s) {
                try {
                    rs[s] = tentar(pendentes, candidatas[b + s], 1, numero, s,
                                   n > 1 ? threadsCada : controle_.Tuning.Threads);
                } catch (...) {
                    // An exception leaving a thread's function would end the program, so it is
                    // kept in the trial's own slot.
                    erros[s] = std::current_exception();
                }
            };
            {
                // The jthreads join at the end of this block. Until then `rs` and `erros` belong
                // to the trials, each writing its own element.
                std::vector<std::jthread> juntas;
                for (std::size_t s = 1; s < n; ++s)
                    juntas.emplace_back(rodar, s);
                // Trial 0 runs on the calling thread, the only one that may use the progress
                // display and clock.
                rodar(0);
            }
            // Errors are looked at in list order, so which one is thrown does not depend on which
            // trial ended first.
            for (std::size_t s = 0; s < n; ++s)
                if (erros[s])
                    std::rethrow_exception(erros[s]);
            for (std::size_t s = 0; s < n; ++s) {
                const std::size_t e = candidatas[b + s];
                TResultadoEncaixe &r = rs[s];
                anotar(r, s, pendentes);
                // The sheet in progress is given up, but the sheets already in the result stay and
                // are numbered by concluir.
                if (r.Stopped)
                    return false;
                if (r.Chapas.empty())
                    continue;
                const double colocada = r.Chapas.front()->AreaUtilMm;
                bool melhora = !melhor;
                if (melhor) {
                    if (precos_) {
                        // The price per area placed, lower first; then more area placed.
                        const double x = custo(e) * melhor->areaColocada;
                        // Comparing the products avoids dividing by the area placed. A sheet at 30
                        // placing 2 against a best at 20 placing 1 gives x = 30 and y = 40, so it
                        // wins: 15 per unit of area instead of 20.
                        const double y = custo(melhor->entrada) * colocada;
                        melhora = quaseIgual(x, y) ? colocada > melhor->areaColocada &&
                                                         !quaseIgual(colocada, melhor->areaColocada)
                                                   : x < y;
                    } else {
                        // With no prices the fuller sheet wins, and at equal area the smaller one,
                        // so pieces that fit on both do not use up the large size. A full tie
                        // leaves the earlier candidate.
                        melhora = quaseIgual(colocada, melhor->areaColocada)
                                      ? area(e) < area(melhor->entrada)
                                      : colocada > melhor->areaColocada;
                    }
                }
                if (melhora) {
                    // The placements must be taken now, because the next group of trials runs on
                    // the same sets and overwrites them.
                    std::vector<TColocacaoGuardada> estado;
                    estado.reserve(pendentes.size());
                    for (std::size_t i : pendentes)
                        estado.push_back(guardar(*pecasDo(s)[i]));
                    melhor = Melhor{e, std::move(r), std::move(estado), colocada, s};
                }
            }
        }
        // No available size takes any of the pending pieces, so another pass would change nothing.
        if (!melhor)
            break;
        // The records are in the order of `pendentes` whichever set they came from, so they go
        // straight onto the caller's pieces.
        restaurarTodas(pendentes, melhor->estado);
        std::unique_ptr<TChapaResultado> chapa = std::move(melhor->r.Chapas.front());
        // The sheet of a trial on copies still points at the copies, which later trials use again.
        // Its list is turned to the caller's pieces through the set's index.
        if (melhor->conjunto != 0)
            for (TPecaNesting *&p : chapa->Pecas)
                p = pecas_[conjuntos_[melhor->conjunto].indice.at(p)].get();
        resultado_.Chapas.push_back(std::move(chapa));
        if (restantes_[melhor->entrada] > 0)
            --restantes_[melhor->entrada];
        // The relative order of the remaining pieces is kept for the next sheet.
        std::vector<std::size_t> resto;
        for (std::size_t i : pendentes)
            if (!pecas_[i]->Encaixou)
                resto.push_back(i);
        pendentes = std::move(resto);
    }
    // What is left after the sheet limit, the end of the stock, or a pass in which nothing fitted.
    naoColocadas_ = std::move(pendentes);
    return true;
}

bool EncaixeEstoque::refazer(std::size_t primeira, std::size_t quantas) {
    const std::size_t n = primeira + quantas;
    if (quantas == 0 || resultado_.Chapas.size() < n)
        return false;
    double custoAtual = 0;
    double areaPecas = 0;
    // The stock as it would be with these sheets returned. It is a copy, and restantes_ takes it
    // over only on success, so a failed attempt needs no undoing here.
    std::vector<std::int32_t> livres = restantes_;
    for (std::size_t k = primeira; k < n; ++k) {
        const auto e = static_cast<std::size_t>(resultado_.Chapas[k]->EntradaEstoque);
        custoAtual += custo(e);
        areaPecas += resultado_.Chapas[k]->AreaUtilMm;
        if (livres[e] >= 0)
            ++livres[e];
    }
    // The sizes that may do it for less, the cheapest (then smallest) first: the first that
    // holds every part is the one.
    std::vector<std::size_t> candidatas;
    for (std::size_t e = 0; e < estoque_.size(); ++e) {
        // An upper bound on what the size can hold, used to skip hopeless trials. A 1000 x 500
        // sheet with a margin of 10 offers 980 x 480 = 470400, so parts totalling 480000 rule it
        // out. A drawn sheet is taken at its full area.
        const double util = estoque_[e].Shape
                                ? area(e)
                                : (estoque_[e].WidthMm - 2 * parametros_.MargemMm) *
                                      (estoque_[e].HeightMm - 2 * parametros_.MargemMm);
        // Fewer sheets for less (with no prices, fewer sheets at all), or one for less.
        const bool barata = (quantas > 1 && !precos_) ||
                            (custo(e) < custoAtual && !quaseIgual(custo(e), custoAtual));
        if (livres[e] != 0 && barata && util >= areaPecas)
            candidatas.push_back(e);
    }
    // Costs are compared exactly here, since a tolerance is not transitive and would break the
    // ordering a sort needs. Entries equal in cost and area keep their list order.
    std::stable_sort(candidatas.begin(), candidatas.end(), [this](std::size_t a, std::size_t b) {
        return custo(a) != custo(b) ? custo(a) < custo(b) : area(a) < area(b);
    });
    const std::vector<std::size_t> indices = pecasDe(primeira, quantas);
    // Saves the present layout and clears the pieces for the trials; one of the two ends below
    // must either replace it or put it back.
    std::vector<TColocacaoGuardada> antes = guardarTodas(indices);
    for (std::size_t e : candidatas) {
        TResultadoEncaixe r = tentar(indices, e, 1, primeira + 1, 0, controle_.Tuning.Threads);
        anotar(r, 0, indices);
        // Only a single sheet holding all the pieces counts; one piece left over would have to go
        // on another sheet.
        const bool todas = r.Chapas.size() == 1 && r.Chapas.front()->Pecas.size() == indices.size();
        if (r.Stopped || !todas) {
            // Wipes the failed trial's placements, so the next trial or the restoring below starts
            // from reset pieces.
            guardarTodas(indices);
            if (r.Stopped)
                break;
            continue;
        }
        // The old sheets go and the new one takes the first's position. Sheets further on keep
        // their old numbers until concluir.
        resultado_.Chapas.erase(resultado_.Chapas.begin() + static_cast<std::ptrdiff_t>(primeira),
                                resultado_.Chapas.begin() + static_cast<std::ptrdiff_t>(n));
        resultado_.Chapas.insert(resultado_.Chapas.begin() + static_cast<std::ptrdiff_t>(primeira),
                                 std::move(r.Chapas.front()));
        // If both old sheets came from an entry with none left, it now has 2; taking the new sheet
        // from it as well leaves 1.
        restantes_ = std::move(livres);
        if (restantes_[e] > 0)
            --restantes_[e];
        return true;
    }
    // The old sheets were never removed from the result, so putting the placements back restores
    // the layout completely.
    restaurarTodas(indices, antes);
    return false;
}

void EncaixeEstoque::refazerFinal() {
    // Pieces left without room could take a sheet freed here; then the layout stays as filled.
    for (std::size_t i : naoColocadas_)
        if (semEspaco_.count(pecas_[i].get()))
            return;
    // The last sheets of each colour group (the whole layout without colour division), from
    // the last group on; a group's sheets follow one another.
    // The first sheet with exact placements stays as filled.
    std::size_t fim = resultado_.Chapas.size();
    while (fim > fixas() && !parado()) {
        std::size_t inicio = fim - 1;
        // With colour division the group reaches back as far as the colour stays the same, so
        // pieces of two colours are never merged on one sheet.
        if (parametros_.DividirPorCor)
            while (inicio > fixas() && resultado_.Chapas[inicio - 1]->IdentificadorCor ==
                                           resultado_.Chapas[fim - 1]->IdentificadorCor)
                --inicio;
        else
            inicio = fixas();
        // Each success turns the last two sheets into one, which is then tried with the sheet
        // before it: 5 sheets may become 4, then 3. Groups behind this one are finished already,
        // so their shift does no harm.
        while (fim - inicio >= 2 && !parado() && refazer(fim - 2, 2))
            --fim;
        // When no more merging works, the last sheet alone may still go on a cheaper size.
        if (!parado())
            refazer(fim - 1, 1);
        // Without colour division this is fixas(), which ends the loop after a single round.
        fim = inicio;
    }
}

void EncaixeEstoque::executar() {
    // Placements from an earlier run are cleared first, even if the checks below then throw.
    for (auto &peca : pecas_)
        peca->Resetar();
    if (pecas_.empty())
        return;
    const TParametrosEncaixe &p = parametros_;
    for (const StockEntry &e : estoque_) {
        // Tested on its own because comparisons with NaN are false and would let it through the
        // limits below.
        const bool finitos = std::isfinite(e.WidthMm) && std::isfinite(e.HeightMm) &&
                             std::isfinite(p.MargemMm) && std::isfinite(p.EspacamentoMm);
        // The margin lies on both sides: with 50 mm, a side must be longer than 100 mm. Entries
        // with a count of 0 are checked too.
        if (!finitos || p.MargemMm < 0 || p.EspacamentoMm < 0 || 2 * p.MargemMm >= e.WidthMm ||
            2 * p.MargemMm >= e.HeightMm || e.WidthMm > kChapaMaximaMm ||
            e.HeightMm > kChapaMaximaMm)
            throw ArgumentError(kErroDimensoes);
    }
    // Filler pieces are left to EncherSobras, but those placed as given.
    std::vector<std::size_t> todas;
    for (std::size_t i = 0; i < pecas_.size(); ++i)
        if (!pecas_[i]->Regras.Enchimento ||
            std::any_of(exatas_.begin(), exatas_.end(),
                        [i](const TColocacaoExata &x) { return x.Peca == i; }))
            todas.push_back(i);
    // After a stop the closing steps are skipped; the sheets filled so far remain as the result.
    if (!encher(std::move(todas))) {
        resultado_.Stopped = true;
        return;
    }
    refazerFinal();
    // A stop during the closing steps leaves a whole layout, since refazer either replaces sheets
    // completely or restores them.
    if (parado())
        resultado_.Stopped = true;
}

// The figures of the sheets `posicoes` of `resultado` as a layout of their own.
LayoutQuality medirGrupo(TResultadoEncaixe &resultado, const std::vector<std::size_t> &posicoes,
                         const TParametrosEncaixe &params) {
    // The sheets are moved into a temporary result and back, because a result owns its sheets.
    // Meanwhile their slots are null, so `posicoes` must name existing sheets, none of them twice.
    TResultadoEncaixe grupo;
    for (std::size_t k : posicoes)
        grupo.Chapas.push_back(std::move(resultado.Chapas[k]));
    const LayoutQuality q = measureLayout(grupo, params);
    for (std::size_t j = 0; j < posicoes.size(); ++j)
        resultado.Chapas[posicoes[j]] = std::move(grupo.Chapas[j]);
    return q;
}

void EncaixeEstoque::concluir() {
    std::unordered_set<const TPecaNesting *> colocadas;
    for (std::size_t k = 0; k < resultado_.Chapas.size(); ++k) {
        TChapaResultado &chapa = *resultado_.Chapas[k];
        // Merging leaves gaps in the numbers, so they are given afresh by position.
        chapa.Numero = static_cast<std::int32_t>(k + 1);
        for (TPecaNesting *p : chapa.Pecas) {
            p->IndiceChapa = chapa.Numero;
            colocadas.insert(p);
        }
    }
    for (auto &peca : pecas_)
        if (!colocadas.count(peca.get())) {
            // The reset comes before the reason so that it cannot clear it.
            peca->Resetar();
            // Tried on no sheet (none left in stock) or without room on some: no room.
            peca->MotivoNaoEncaixe = semEspaco_.count(peca.get()) || !tentou_
                                         ? geometry::TMotivoNaoEncaixe::SemEspaco
                                         : geometry::TMotivoNaoEncaixe::MaiorQueChapa;
        }
}

} // namespace

std::vector<StockEntry> readStock(std::string_view texto, const std::string &nome,
                                  double mmPorUnidade, const StockShapeReader &lerForma) {
    std::vector<StockEntry> out;
    int numeroLinha = 0;
    std::size_t pos = 0;
    // The comparison includes the end, so text ending in a line break has one last empty line, and
    // the tests against texto.size() below end the loop there.
    while (pos <= texto.size()) {
        std::size_t fim = texto.find_first_of("\r\n", pos);
        if (fim == std::string_view::npos)
            fim = texto.size();
        std::string_view linha = texto.substr(pos, fim - pos);
        ++numeroLinha;
        pos = fim + 1;
        // CR LF counts as one line end, which keeps the numbers in the messages in step with an
        // editor. A CR or LF alone ends a line too.
        if (fim < texto.size() && texto[fim] == '\r' && pos < texto.size() && texto[pos] == '\n')
            ++pos;
        const std::vector<std::string_view> f = campos(linha);
        if (f.empty()) {
            if (fim == texto.size())
                break;
            continue;
        }
        if (f.size() > 3)
            recusar("stock_fields", nome, numeroLinha);
        StockEntry e;
        e.Line = numeroLinha;
        // The first "x" parts width from height. A drawing name may hold one as well:
        // "1000x500.svg" has "500.svg" for a height, which is no number, so the field goes on to
        // be tested as a drawing.
        const auto x = f[0].find_first_of("xX");
        const auto w = x == std::string_view::npos ? std::nullopt : numero(f[0].substr(0, x));
        const auto h = x == std::string_view::npos ? std::nullopt : numero(f[0].substr(x + 1));
        // A size takes precedence over a drawing. With no reader given, a drawing's name ends in
        // the size error below.
        if ((!w || !h) && lerForma && desenhoDeChapa(f[0])) {
            // A sheet drawing, beside the list unless its path is absolute.
            std::filesystem::path caminho(std::string{f[0]});
            if (caminho.is_relative())
                caminho = std::filesystem::path(nome).parent_path() / caminho;
            // The reader's message gets the list's name and line in front, so the user can find
            // the entry that asked for the drawing.
            try {
                e.Shape = std::make_shared<const geometry::SheetShape>(
                    lerForma(caminho.lexically_normal().string()));
            } catch (const Error &erro) {
                throw Error(platform::formatText("%s:%d: %s", nome, numeroLinha, erro.what()));
            }
            // Kept as written in the list, not as the resolved path, because the reports show it.
            e.File = std::string{f[0]};
            e.WidthMm = e.Shape->widthMm;
            e.HeightMm = e.Shape->heightMm;
        } else {
            if (!w || !h)
                recusar("stock_size_form", nome, numeroLinha, f[0]);
            // Sizes are in the caller's unit: with 25.4 mm to the unit, "40x20" becomes 1016 x 508
            // mm.
            e.WidthMm = *w * mmPorUnidade;
            e.HeightMm = *h * mmPorUnidade;
            // Written as a negation so that NaN is refused along with zero.
            if (!(e.WidthMm > 0) || !(e.HeightMm > 0))
                recusar("stock_size_zero", nome, numeroLinha, f[0]);
            if (e.WidthMm > kChapaMaximaMm || e.HeightMm > kChapaMaximaMm)
                recusar("stock_size_large", nome, numeroLinha, f[0]);
        }
        // "*" or a missing count leaves the entry's default.
        if (f.size() > 1 && f[1] != "*") {
            std::int32_t n = 0;
            const auto r = std::from_chars(f[1].data(), f[1].data() + f[1].size(), n);
            // The whole field must be a number. Negatives are refused because a count below 0
            // behaves as unlimited in the run; 0 is allowed and gives an entry that is listed but
            // not tried.
            if (r.ec != std::errc() || r.ptr != f[1].data() + f[1].size() || n < 0 ||
                n > kQuantidadeMaxima)
                recusar("stock_count", nome, numeroLinha, f[1]);
            e.Count = n;
        }
        if (f.size() > 2) {
            // numero accepts no sign, so a price cannot be negative.
            e.Price = numero(f[2]);
            if (!e.Price)
                recusar("stock_price", nome, numeroLinha, f[2]);
        }
        // Comparing with the first entry is enough to make prices all or none, which the cost
        // comparisons of the run rely on.
        if (!out.empty() && out.front().Price.has_value() != e.Price.has_value())
            recusar("stock_prices_partial", nome, numeroLinha);
        out.push_back(e);
        if (fim == texto.size())
            break;
    }
    // A list of nothing but blanks and comments is an error, so a returned stock has at least one
    // entry.
    if (out.empty())
        throw Error(platform::formatText(i18n::Translate("stock_empty"), nome));
    return out;
}

std::vector<StockEntry> readStockFile(const std::string &caminho, double mmPorUnidade,
                                      const StockShapeReader &lerForma) {
    const std::optional<std::string> texto = platform::readFileBytes(caminho);
    if (!texto)
        throw Error(platform::formatText(i18n::Translate("stock_unreadable"), caminho));
    // The path doubles as the name, so messages show it and relative drawings are looked for in
    // its folder.
    return readStock(*texto, caminho, mmPorUnidade, lerForma);
}

double stockSheetArea(const StockEntry &entrada) {
    // For a drawn sheet the area of its outline, not of its box, so an L-shaped remnant is not
    // weighed as the full rectangle.
    return entrada.Shape ? geometry::SheetShapeArea(*entrada.Shape)
                         : entrada.WidthMm * entrada.HeightMm;
}

bool stockHasPrices(const std::vector<StockEntry> &estoque) {
    // all_of is true for an empty list, so that case is ruled out first.
    return !estoque.empty() && std::all_of(estoque.begin(), estoque.end(),
                                           [](const StockEntry &e) { return e.Price.has_value(); });
}

void nestOnStock(std::vector<std::unique_ptr<TPecaNesting>> &pecas,
                 const TParametrosEncaixe &parametros, const std::vector<StockEntry> &estoque,
                 const TControleEncaixe &controle, TResultadoEncaixe &resultado) {
    // Cleared first because the run appends sheets and adds to the figures.
    resultado = TResultadoEncaixe{};
    EncaixeEstoque run(pecas, parametros, estoque, controle, resultado);
    run.executar();
    // Also after a stop, so a partial layout is numbered and its unplaced pieces have a reason.
    run.concluir();
}

OptimizeSummary optimizeOnStock(std::vector<std::unique_ptr<TPecaNesting>> &pecas,
                                const TParametrosEncaixe &parametros,
                                const std::vector<StockEntry> &estoque,
                                const TControleEncaixe &controle, const OptimizeOptions &opcoes,
                                TResultadoEncaixe &resultado) {
    const auto relogio = [&controle]() {
        return controle.Relogio ? controle.Relogio() : platform::tickCount();
    };
    const std::uint32_t t0 = relogio();
    // The stock runs, before and after the groups' searches, are always completed, on the
    // system clock, as a search's greedy run is.
    TControleEncaixe completo = controle;
    completo.Stop = nullptr;
    completo.Relogio = nullptr;
    nestOnStock(pecas, parametros, estoque, completo, resultado);
    OptimizeSummary total;
    total.figures.evaluations = 1;
    const auto parar = [&controle]() { return controle.Stop && controle.Stop->load(); };
    // Nothing to search or no time for it: the stock layout stands as it is, already numbered.
    if (resultado.Stopped || resultado.Chapas.empty() || parar()) {
        total.stopped = resultado.Stopped || parar();
        total.figures.elapsedMs = static_cast<std::uint32_t>(relogio() - t0);
        return total;
    }
    std::unordered_map<const TPecaNesting *, std::size_t> indice;
    for (std::size_t i = 0; i < pecas.size(); ++i)
        indice[pecas[i].get()] = i;
    std::vector<std::int32_t> entradas;
    // The distinct entries in the order of their first sheet. Sheets of one entry are searched
    // together, as they share a size.
    for (const auto &chapa : resultado.Chapas)
        if (std::find(entradas.begin(), entradas.end(), chapa->EntradaEstoque) == entradas.end())
            entradas.push_back(chapa->EntradaEstoque);
    // The pieces whose groups are still to be searched; the time left is shared out by this
    // number.
    std::size_t pecasRestantes = 0;
    for (const auto &chapa : resultado.Chapas)
        pecasRestantes += chapa->Pecas.size();
    const std::int32_t ultima = resultado.Chapas.back()->EntradaEstoque;

    for (const std::int32_t entrada : entradas) {
        std::vector<std::size_t> posicoes;
        std::vector<std::size_t> indices;
        // A slot emptied by an earlier group is null and is passed over. Emptied slots stay until
        // after the loop, so positions remain valid.
        for (std::size_t k = 0; k < resultado.Chapas.size(); ++k)
            if (resultado.Chapas[k] && resultado.Chapas[k]->EntradaEstoque == entrada) {
                posicoes.push_back(k);
                for (const TPecaNesting *p : resultado.Chapas[k]->Pecas)
                    indices.push_back(indice.at(p));
            }
        const StockEntry &e = estoque[static_cast<std::size_t>(entrada)];
        TParametrosEncaixe p = parametros;
        p.ChapaLMm = e.WidthMm;
        p.ChapaAMm = e.HeightMm;
        p.FormaChapa = e.Shape;
        const LayoutQuality antes = medirGrupo(resultado, posicoes, p);

        OptimizeOptions o = opcoes;
        if (opcoes.seconds > 0) {
            // The cast to 32 bits makes the difference right even when the tick counter wraps:
            // from 4294967290 to 10 is 16 ms.
            const double passados = static_cast<std::uint32_t>(relogio() - t0) / 1000.0;
            const double resto = std::max(opcoes.seconds - passados, 0.0);
            // The group gets its share of the time left by pieces: of 60 s with 10 gone, 30 of 100
            // remaining pieces get 50 * 30 / 100 = 15 s. Time one group does not use passes to the
            // next. The floor keeps the value positive, which is what marks a limit here.
            o.seconds = std::max(resto * static_cast<double>(indices.size()) /
                                     static_cast<double>(std::max<std::size_t>(pecasRestantes, 1)),
                                 0.001);
        }
        // The counter is unsigned; min keeps it from going below zero.
        pecasRestantes -= std::min(pecasRestantes, indices.size());
        TControleEncaixe c;
        c.Tuning.Threads = controle.Tuning.Threads;
        c.Relogio = controle.Relogio;
        c.Stop = controle.Stop;
        c.Tuning.CelulaMm = controle.Tuning.CelulaMm;
        c.Tuning.Policy = controle.Tuning.Policy;
        c.Plan.IfRefused = controle.Plan.IfRefused;
        // The group of the first sheet keeps the exact placements on it.
        if (posicoes.front() == 0)
            for (TColocacaoExata x : controle.Plan.Exact) {
                // The search knows pieces by their place in the group, so the caller's index is
                // translated as in tentar.
                x.Peca = static_cast<std::size_t>(
                    std::find(indices.begin(), indices.end(), x.Peca) - indices.begin());
                c.Plan.Exact.push_back(x);
            }

        std::vector<TColocacaoGuardada> guardadas;
        // Saved before the pieces are lent, while pecas[i] is still there to read, so the group
        // can return to its old layout.
        for (std::size_t i : indices)
            guardadas.push_back(guardar(*pecas[i]));
        std::vector<std::unique_ptr<TPecaNesting>> grupo;
        for (std::size_t i : indices)
            grupo.push_back(std::move(pecas[i]));
        TResultadoEncaixe r;
        OptimizeSummary s;
        try {
            s = optimizeLayout(grupo, p, c, o, r);
        } catch (...) {
            // Ownership goes back first, because restaurar needs the pieces in their slots.
            for (std::size_t k = 0; k < indices.size(); ++k)
                pecas[indices[k]] = std::move(grupo[k]);
            for (std::size_t k = 0; k < indices.size(); ++k)
                restaurar(*pecas[indices[k]], std::move(guardadas[k]));
            throw;
        }
        for (std::size_t k = 0; k < indices.size(); ++k)
            pecas[indices[k]] = std::move(grupo[k]);

        std::size_t colocadas = 0;
        for (const auto &chapa : r.Chapas)
            colocadas += chapa->Pecas.size();
        const LayoutQuality depois = measureLayout(r, p);
        // A result is taken only if it places the whole group on no more sheets than before, so
        // the stock cannot be overdrawn, and is better by the same measure. A search ended by a
        // stop may still qualify; the loop ends further down.
        const bool aceita = !r.Stopped && colocadas == indices.size() &&
                            r.Chapas.size() <= posicoes.size() && betterLayout(depois, antes);
        if (aceita) {
            // New sheets go into the old slots in order. If a group at 0, 2 and 5 now needs two
            // sheets, 0 and 2 are filled and 5 is emptied, so other groups keep their places.
            for (std::size_t j = 0; j < posicoes.size(); ++j) {
                if (j < r.Chapas.size()) {
                    // The same marks tentar puts on its sheets; adotar and the reports depend on
                    // them.
                    r.Chapas[j]->EntradaEstoque = entrada;
                    r.Chapas[j]->LarguraChapaMm = p.ChapaLMm;
                    r.Chapas[j]->AlturaChapaMm = p.ChapaAMm;
                    r.Chapas[j]->Forma = p.FormaChapa;
                    resultado.Chapas[posicoes[j]] = std::move(r.Chapas[j]);
                } else {
                    resultado.Chapas[posicoes[j]].reset();
                }
            }
        } else {
            // The group's old sheets never left their slots, so restoring the placements is enough
            // to make them valid again.
            for (std::size_t k = 0; k < indices.size(); ++k)
                restaurar(*pecas[indices[k]], std::move(guardadas[k]));
        }
        total.figures.rounds += s.figures.rounds;
        total.figures.squeezeRounds += s.figures.squeezeRounds;
        total.figures.squeezeStarts += s.figures.squeezeStarts;
        total.figures.evaluations += s.figures.evaluations;
        total.improved = total.improved || aceita;
        // The quality figures before and after are those of the entry the last sheet came from,
        // while the counters are summed over the groups.
        if (entrada == ultima) {
            total.figures.greedy = antes;
            total.figures.best = aceita ? depois : antes;
        }
        if (s.stopped || parar()) {
            total.stopped = true;
            break;
        }
    }
    // Must come before adotar, which reads through every sheet pointer.
    resultado.Chapas.erase(std::remove(resultado.Chapas.begin(), resultado.Chapas.end(), nullptr),
                           resultado.Chapas.end());
    // A fresh run recounts the stock, since groups may have freed sheets that the closing steps
    // can now use. It works with `completo`, so once begun it is not cut short.
    EncaixeEstoque run(pecas, parametros, estoque, completo, resultado);
    run.adotar();
    if (!total.stopped)
        run.refazerFinal();
    // Needed even after a stop, as removed sheets leave gaps in the numbers.
    run.concluir();
    total.figures.elapsedMs = static_cast<std::uint32_t>(relogio() - t0);
    return total;
}

std::size_t fillOnStock(std::vector<std::unique_ptr<TPecaNesting>> &pecas,
                        const TParametrosEncaixe &parametros,
                        const std::vector<StockEntry> &estoque, const TControleEncaixe &controle,
                        TResultadoEncaixe &resultado) {
    // Sheets that exist are filled up in their leftover room, without taking one from the stock.
    if (!resultado.Chapas.empty())
        return EncherSobras(pecas, parametros, controle, resultado);
    // Filler alone: its one sheet is the first in stock.
    const auto e = std::find_if(estoque.begin(), estoque.end(),
                                [](const StockEntry &x) { return x.Count != 0; });
    // With no sheet in stock nothing is laid out and the result stays empty.
    if (e == estoque.end())
        return 0;
    TParametrosEncaixe p = parametros;
    p.ChapaLMm = e->WidthMm;
    p.ChapaAMm = e->HeightMm;
    p.FormaChapa = e->Shape;
    const std::size_t colocadas = EncherSobras(pecas, p, controle, resultado);
    // EncherSobras is given only a sheet size, so the stock entry is marked on its sheets here.
    for (auto &chapa : resultado.Chapas) {
        chapa->EntradaEstoque = static_cast<std::int32_t>(e - estoque.begin());
        chapa->LarguraChapaMm = p.ChapaLMm;
        chapa->AlturaChapaMm = p.ChapaAMm;
        chapa->Forma = p.FormaChapa;
    }
    return colocadas;
}

std::vector<StockUse> stockUse(const std::vector<std::unique_ptr<TChapaResultado>> &chapas,
                               const std::vector<StockEntry> &estoque) {
    std::vector<StockUse> out(estoque.size());
    for (std::size_t e = 0; e < estoque.size(); ++e)
        out[e].Entry = e;
    // Sheets without a valid entry, such as those of a run without a stock, are left out of the
    // count.
    for (const auto &chapa : chapas)
        if (chapa->EntradaEstoque >= 0 &&
            static_cast<std::size_t>(chapa->EntradaEstoque) < estoque.size())
            ++out[static_cast<std::size_t>(chapa->EntradaEstoque)].Used;
    // An unused entry with a price costs 0, while one without a price has no cost at all;
    // stockUseLines prints the cost only where there is one.
    for (std::size_t e = 0; e < estoque.size(); ++e)
        if (estoque[e].Price)
            out[e].Cost = out[e].Used * *estoque[e].Price;
    return out;
}

namespace {
std::string tamanho(double larguraMm, double alturaMm, double mmPorUnidade,
                    const std::string &sigla) {
    return platform::formatText("%s x %s %s", geometry::TextoCaixa(larguraMm / mmPorUnidade),
                                geometry::TextoCaixa(alturaMm / mmPorUnidade), sigla);
}

// A stock entry as the figures name it: its size, or its drawing and that drawing's box.
std::string nomeDaEntrada(const StockEntry &e, double mmPorUnidade, const std::string &sigla) {
    const std::string caixa = tamanho(e.WidthMm, e.HeightMm, mmPorUnidade, sigla);
    return e.Shape ? platform::formatText("%s (%s)", e.File, caixa) : caixa;
}
} // namespace

std::vector<std::string> stockUseLines(const std::vector<std::unique_ptr<TChapaResultado>> &chapas,
                                       const std::vector<StockEntry> &estoque, double mmPorUnidade,
                                       const std::string &sigla) {
    std::vector<std::string> out{i18n::Translate("stock_used")};
    double total = 0;
    for (const StockUse &uso : stockUse(chapas, estoque)) {
        const StockEntry &e = estoque[uso.Entry];
        // The count from the list, not what is left: 3 used of 5 shows 3 and 5.
        const std::string em = e.Count == kUnlimitedStock ? i18n::Translate("stock_unlimited")
                                                          : platform::formatText("%d", e.Count);
        std::string linha = platform::formatText(i18n::Translate("stock_used_entry"),
                                                 nomeDaEntrada(e, mmPorUnidade, sigla), uso.Used,
                                                 em);
        if (uso.Cost) {
            linha += platform::formatText(i18n::Translate("stock_used_cost"), *uso.Cost);
            total += *uso.Cost;
        }
        out.push_back(linha);
    }
    // Without prices throughout, a total would be meaningless, so the line is left out.
    if (stockHasPrices(estoque))
        out.push_back(platform::formatText(i18n::Translate("stock_total_cost"), total));
    return out;
}

std::string stockSheetLine(const TChapaResultado &chapa, double mmPorUnidade,
                           const std::string &sigla, const std::vector<StockEntry> *estoque) {
    // A sheet that did not come from a stock has no line.
    if (chapa.EntradaEstoque < 0)
        return {};
    const auto e = static_cast<std::size_t>(chapa.EntradaEstoque);
    // The list is optional and needed only to name a drawing. Without it the size stored on the
    // sheet is enough.
    if (estoque && e < estoque->size() && (*estoque)[e].Shape)
        return platform::formatText(i18n::Translate("stock_sheet"),
                                    nomeDaEntrada((*estoque)[e], mmPorUnidade, sigla));
    return platform::formatText(
        i18n::Translate("stock_sheet"),
        tamanho(chapa.LarguraChapaMm, chapa.AlturaChapaMm, mmPorUnidade, sigla));
}

} // namespace lumbrava::nesting
