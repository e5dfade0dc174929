#include "nesting/uNestRun.h"

#include "bindings/gdiplus/Bitmap.h"
#include "bindings/gdiplus/Graphics.h"
#include "bindings/platform/Errors.h"
#include "bindings/platform/NumberFormat.h"
#include "bindings/platform/Services.h"
#include "geometry/Bits.h"
#include "geometry/OriginCorner.h"
#include "i18n/uNestI18n.h"
#include "nesting/RowCandidates.h"
#include "nesting/uNestAngles.h"
#include "nesting/uNestCollision.h"
#include "nesting/uNestMasks.h"
#include "nesting/uNestPool.h"
#include "nesting/uNestRaster.h"

#include <algorithm>
#include <bit>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <unordered_map>
#include <cmath>
#include <limits>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace lumbrava::nesting {

using geometry::TChapaResultado;
using geometry::TPecaNesting;

namespace {
constexpr double kSemCandidato = std::numeric_limits<double>::max();
constexpr double kChapaMaximaMm = 10000;

constexpr const char *kErroGrupoMisto = "Há um grupo com objetos de cores diferentes. "
                                        "Desagrupe as peças para separar as chapas por cor.";
constexpr const char *kErroDimensoes =
    "Dimensoes invalidas: chapa ate 10000 mm, margem e espacamento nao negativos.";
constexpr const char *kErroColocacaoExata =
    "Colocação exata de uma peça que não existe, sem contorno ou dada duas vezes.";

void quickSort(std::vector<TPecaNesting *> &list, std::ptrdiff_t l, std::ptrdiff_t r,
               bool dividirPorCor) {
    // Hoare partition around the middle element; recursion on the left part, iteration on
    // the right one.
    std::ptrdiff_t i = 0;
    do {
        i = l;
        std::ptrdiff_t j = r;
        TPecaNesting *const pivot = list[static_cast<std::size_t>((l + r) / 2)];
        do {
            while (CompararPecas(*list[static_cast<std::size_t>(i)], *pivot, dividirPorCor) < 0)
                ++i;
            while (CompararPecas(*list[static_cast<std::size_t>(j)], *pivot, dividirPorCor) > 0)
                --j;
            if (i <= j) {
                if (i != j)
                    std::swap(list[static_cast<std::size_t>(i)], list[static_cast<std::size_t>(j)]);
                ++i;
                --j;
            }
        } while (i <= j);
        if (l < j)
            quickSort(list, l, j, dividirPorCor);
        l = i;
    } while (i < r);
}

// One angle and mirroring of the current piece worked out at a bound: its mask and the first
// position that fits with a score below the bound.
struct TAvaliacao {
    std::shared_ptr<TMascaraRotacao> Mascara; // null: none below the bound, or too large
    bool Construida = false;                  // the mask was built here (not reused)
    bool Achou = false;
    double Score = 0; // raster score of the position found, without the angle-mode term
    std::int32_t Gx = -1;
    std::int32_t Gy = -1;
    std::int64_t Testes = 0; // positions handed to the fit test
    // Their scores in order, kept only by an evaluation worked out ahead: its bound may be
    // looser than the one it is taken at, which counts only the positions below its own.
    std::vector<double> Testadas;
    std::uint64_t MaskMs = 0;
    std::uint64_t ScanMs = 0;
    double Microssegundos = 0; // wall time of the evaluation, to judge whether to share out
    bool Falhou = false; // an error escaped; the evaluation is redone in order
};

// The masks of one piece already built, by angle and mirroring, for the next sheets.
using TMascarasPeca = std::map<std::pair<double, bool>, std::shared_ptr<TMascaraRotacao>>;

// Roughly what a kept mask holds, for the cache's budget.
std::size_t tamanhoMascara(const TMascaraRotacao &m) {
    std::size_t bytes = 512 + m.FaixasCheias.size() * sizeof(TMascaraRotacao::TFaixa);
    if (m.Bits)
        bytes += static_cast<std::size_t>(m.Bits->Stride()) *
                 static_cast<std::size_t>(m.Bits->Height()) * 16;
    if (m.PathRotacionado)
        bytes += m.PathRotacionado->points().size() * 24;
    if (m.Pendentes)
        bytes += m.Pendentes->Bytes();
    return bytes;
}

// A batch of evaluations goes to the pool when it is likely to take longer than this.
constexpr double kLoteMinimoUs = 400;

constexpr std::size_t kOrcamentoMascaras = std::size_t{256} << 20;
// What a cache kept from run to run may hold.
constexpr std::size_t kOrcamentoCache = std::size_t{96} << 20;

} // namespace

struct TCacheMascaras {
    // What a mask depends on besides its piece, angle and mirroring.
    struct Parametros {
        double CelulaMm = 0;
        double EspacamentoMm = 0;
        bool PermitirVazados = false;
        bool operator==(const Parametros &) const = default;
    };

    std::shared_mutex Mutex;
    std::optional<Parametros> Usados; // those of the first run
    // Pieces of the lists shared after the first one, by the piece at their position in it.
    std::unordered_map<const TPecaNesting *, const TPecaNesting *> Representantes;
    std::vector<const TPecaNesting *> Primeira;
    std::unordered_map<const TPecaNesting *, TMascarasPeca> Mascaras;
    // Written under the lock; read before it, so that a full cache costs its runs no wait.
    std::atomic<std::size_t> Bytes = 0;

    // Whether runs with `p` may use the cache; the first one decides.
    bool aceita(const Parametros &p) {
        const std::lock_guard lock(Mutex);
        if (!Usados)
            Usados = p;
        return *Usados == p;
    }
    const TPecaNesting *representante(const TPecaNesting *peca) const {
        const auto r = Representantes.find(peca);
        return r == Representantes.end() ? peca : r->second;
    }
    std::shared_ptr<TMascaraRotacao> find(const TPecaNesting *peca, double angle, bool mirrored) {
        const std::shared_lock lock(Mutex);
        const auto p = Mascaras.find(representante(peca));
        if (p == Mascaras.end())
            return nullptr;
        const auto m = p->second.find({angle, mirrored});
        return m == p->second.end() ? nullptr : m->second;
    }
    void keep(const TPecaNesting *peca, double angle, bool mirrored,
              const std::shared_ptr<TMascaraRotacao> &mask) {
        if (!mask || Bytes.load(std::memory_order_relaxed) >= kOrcamentoCache)
            return;
        const std::lock_guard lock(Mutex);
        if (Bytes.load(std::memory_order_relaxed) >= kOrcamentoCache)
            return;
        const auto [at, added] = Mascaras[representante(peca)].try_emplace({angle, mirrored}, mask);
        if (added) {
            Bytes.fetch_add(tamanhoMascara(*mask), std::memory_order_relaxed);
        } else if (!at->second->Bits && mask->Bits) {
            // A mask kept undrawn, too large for a smaller sheet, drawn for a larger one.
            Bytes.fetch_add(tamanhoMascara(*mask), std::memory_order_relaxed);
            at->second = mask;
        }
    }
};

std::shared_ptr<TCacheMascaras> NovoCacheMascaras() { return std::make_shared<TCacheMascaras>(); }

void CompartilharMascaras(TCacheMascaras &cache, const std::vector<std::unique_ptr<TPecaNesting>> &pecas) {
    const std::lock_guard lock(cache.Mutex);
    if (cache.Primeira.empty()) {
        for (const auto &peca : pecas)
            cache.Primeira.push_back(peca.get());
        return;
    }
    if (pecas.size() != cache.Primeira.size())
        return;
    for (std::size_t i = 0; i < pecas.size(); ++i)
        if (pecas[i].get() != cache.Primeira[i])
            cache.Representantes[pecas[i].get()] = cache.Primeira[i];
}

std::size_t MascarasGuardadas(TCacheMascaras &cache) {
    const std::shared_lock lock(cache.Mutex);
    std::size_t count = 0;
    for (const auto &[peca, masks] : cache.Mascaras)
        count += masks.size();
    return count;
}

namespace {

// The run's shared state: the sheet being filled, the piece being placed, its best
// candidate so far and the profile figures.
class Encaixe {
public:
    Encaixe(const TParametrosEncaixe &p, const TControleEncaixe &c, TResultadoEncaixe &out)
        : parametros_(p), controle_(c), resultado_(out),
          celula_(c.Tuning.CelulaMm > 0 ? c.Tuning.CelulaMm : kCelulaMm) {}

    void executar(std::vector<std::unique_ptr<TPecaNesting>> &pecas);

private:
    // Read from every thread of the run; the caller's clock is read by one at a time.
    std::uint32_t agora() const {
        if (!controle_.Relogio)
            return platform::tickCount();
        std::lock_guard lock(relogioMutex_);
        return controle_.Relogio();
    }
    // A stop request seen: the run ends before it places another piece, and what it is
    // working out for the current one is given up (read from every thread of the run).
    bool parado() const {
        return controle_.Stop && controle_.Stop->load(std::memory_order_relaxed);
    }
    // Elapsed milliseconds since `desde`, modulo the 32-bit wrap of the tick count.
    std::uint64_t desde(std::uint32_t desde) const {
        return static_cast<std::uint32_t>(agora() - desde);
    }

    double AvaliarAngulo(double angle, double limit);
    // The angle search's cost of an evaluation that found a position.
    double resultadoDe(const TAvaliacao &a) const {
        double result = a.Score;
        if (automatico_)
            result += a.Mascara->AlturaMm / (parametros_.ChapaAMm + 1) * 0.01;
        return result;
    }
    // Works out one angle of the current piece at `bound`; may run on any thread.
    // `currentBound`, when given, may tighten `bound` while the mask is drawn.
    void avaliar(double angle, bool mirrored, double bound, gdiplus::Graphics &graphics,
                 TAvaliacao &out, const std::function<double()> *currentBound = nullptr) const;
    // Works out `angles` of the current piece (mirrored as the current pass) at once, bounded
    // by `limit` and the best score so far, for the calls of AvaliarAngulo that follow.
    void anteciparAngulos(const std::vector<double> &angles, double limit);
    void colocar(TPecaNesting &peca);
    // The mask a given placement (a head's or an exact one) is made with: the one the
    // caller's cache keeps, or built as the search would build it.
    std::shared_ptr<TMascaraRotacao> mascaraDada(TPecaNesting &peca, double angle, bool mirrored);
    // Builds the mask of `peca` at (angle, mirrored) as the policy says, pruned at `limit`.
    std::unique_ptr<TMascaraRotacao> criarMascara(const TPecaNesting &peca, double angle,
                                                  bool mirrored, double limit,
                                                  const std::function<double()> *currentLimit) const {
        const RunPolicy &politica = controle_.Tuning.Policy;
        return CriarMascaraRotacao(*peca.PathOriginal, angle, mirrored, celula_,
                                   parametros_.EspacamentoMm, parametros_.PermitirVazados, limit,
                                   gridCols_, gridRows_, !politica.bandByDistance, currentLimit,
                                   politica.leavePending, politica.pendingAtEveryEdge);
    }
    // Makes the exact placements (RunPlan::Exact) on the sheet just opened.
    void colocarExatas(std::vector<std::unique_ptr<TPecaNesting>> &pecas, int &colocadas);
    // Why the exact check or the grid refuses `m`'s outline at (x, y) mm on the sheet.
    ColocacaoRecusada recusa(const std::vector<std::unique_ptr<TPecaNesting>> &pecas,
                             std::size_t peca, const TMascaraRotacao &m, double x, double y);
    // Places `peca` with `m`'s outline at (x, y) mm, off the grid in general: the grid takes
    // every cell `m` covers at the nearest cell (m is grown beyond the spacing for that).
    void colocarEmMm(TPecaNesting &peca, const TMascaraRotacao &m, double x, double y);
    // False when some grid row under the mask at row gy has no free stretch as long as the
    // mask row's full run: no offset of that scan row can fit.
    // The row found short goes first for the next scan rows (the order changes only the time).
    bool rowMayFit(const TMascaraRotacao &m, std::vector<std::int32_t> &ordem,
                   std::int32_t gy) const {
        for (std::size_t o = 0; o < ordem.size(); ++o) {
            const auto &run = m.FaixasCheias[static_cast<std::size_t>(ordem[o])];
            if (livreMaximo_[static_cast<std::size_t>(gy + ordem[o])] < run.Fim - run.Inicio + 1) {
                std::rotate(ordem.begin(), ordem.begin() + static_cast<std::ptrdiff_t>(o),
                            ordem.begin() + static_cast<std::ptrdiff_t>(o) + 1);
                return false;
            }
        }
        return true;
    }
    // The longest free stretch of grid row `row`, a word at a time.
    std::int32_t longestFree(std::int32_t row) const {
        const TRasterBits &grid = *gridChapa_;
        std::int32_t best = 0, current = 0;
        for (std::int32_t j = 0; j < grid.Stride(); ++j) {
            const std::int32_t valid = std::min(64, grid.Width() - j * 64);
            const std::uint64_t w = grid.Word(row, j);
            std::int32_t pos = 0;
            while (pos < valid) {
                const std::uint64_t rest = w >> pos;
                const std::int32_t free = std::min(std::countr_zero(rest), valid - pos);
                current += free;
                best = std::max(best, current);
                pos += free;
                if (pos >= valid)
                    break;
                pos += std::countr_one(rest >> free);
                current = 0;
            }
        }
        return best;
    }
    // The grid cells of a shaped sheet that are not wholly inside its usable area, taken on
    // every sheet before any piece: a cell is free only when its centre lies at least half
    // its diagonal inside, so every free cell lies inside.
    void bloquearForaDaForma(const geometry::SheetShape &forma) {
        const std::vector<geometry::RingMm> livre = geometry::ShrinkRings(
            geometry::UsableArea(forma, parametros_.MargemMm), celula_ * std::sqrt(0.5) + 0.01);
        bloqueadas_.assign(static_cast<std::size_t>(gridRows_), {});
        const double m = parametros_.MargemMm;
        for (std::int32_t r = 0; r < gridRows_; ++r) {
            std::int32_t next = 0; // first column not yet known to be free or taken
            auto &runs = bloqueadas_[static_cast<std::size_t>(r)];
            for (const auto &[a, b] : geometry::SpansAt(livre, m + (r + 0.5) * celula_)) {
                const auto first = static_cast<std::int32_t>(
                    std::max(0.0, std::ceil((a - m) / celula_ - 0.5)));
                const auto last = static_cast<std::int32_t>(
                    std::min<double>(gridCols_ - 1, std::floor((b - m) / celula_ - 0.5)));
                if (last < first || last < next)
                    continue;
                if (first > next)
                    runs.emplace_back(next, first - 1);
                next = std::max(next, last + 1);
            }
            if (next < gridCols_)
                runs.emplace_back(next, gridCols_ - 1);
        }
    }
    // Gives every piece left unplaced its reason.
    void marcarNaoEncaixadas(std::vector<std::unique_ptr<TPecaNesting>> &pecas) const {
        for (auto &peca : pecas)
            if (!peca->Encaixou)
                peca->MotivoNaoEncaixe = cabeNaGrade_.count(peca.get())
                                             ? geometry::TMotivoNaoEncaixe::SemEspaco
                                             : geometry::TMotivoNaoEncaixe::MaiorQueChapa;
    }

    const TParametrosEncaixe &parametros_;
    const TControleEncaixe &controle_;
    TResultadoEncaixe &resultado_;
    const double celula_; // raster cell, mm

    mutable std::mutex relogioMutex_;
    TFolhaColisao folha_;
    // The rotations a driving search chose, by piece (RunPlan::PieceAngles).
    std::unordered_map<const TPecaNesting *, const std::vector<double> *> pieceAngles_;
    // The placement rules a driving search chose (RunPlan::PieceRules), and the one
    // of the piece being placed.
    std::unordered_map<const TPecaNesting *, const PlacementRule *> regras_;
    const PlacementRule *regra_ = &LowestEdgeRule();
    geometry::OriginCorner origem_;
    bool automatico_ = false;
    // Still recording the head of the order placed on the first sheet (TResultadoEncaixe::Head).
    bool cabecaAberta_ = true;
    std::int32_t gridCols_ = 0;
    std::int32_t gridRows_ = 0;
    std::optional<TRasterBits> gridChapa_;
    // The placed pieces' cells still left to the pen. They stay out of the grid (and so out
    // of its runs and eroded rows) for the whole sheet, whatever the pen has said since, so
    // that what the scan tries never depends on when that was asked.
    std::vector<TPendenteGrade> pendentesGrade_;
    // One collision surface per thread (index 0: the run's own thread).
    std::vector<gdiplus::Bitmap> collisionBitmaps_;
    std::vector<std::unique_ptr<gdiplus::Graphics>> collisionGraphics_;
    std::unique_ptr<TPoolEncaixe> pool_;
    std::unique_ptr<TChapaResultado> chapaAtual_;

    TPecaNesting *peca_ = nullptr;
    bool testarEspelhada_ = false;
    std::shared_ptr<TMascaraRotacao> melhorMascara_;
    std::int32_t melhorGx_ = -1;
    std::int32_t melhorGy_ = -1;
    double melhorScore_ = kSemCandidato;

    // Masks of the pieces still pending (none unless the policy keeps masks), and the evaluations
    // worked out ahead for the current piece.
    std::unordered_map<const TPecaNesting *, TMascarasPeca> mascaras_;
    std::size_t bytesMascaras_ = 0;
    // The masks kept from run to run (RunTuning::Masks), when this run may use them.
    TCacheMascaras *cacheMascaras_ = nullptr;
    std::map<std::pair<double, bool>, TAvaliacao> antecipadas_;
    // Running mean of an evaluation's wall time; starts high so that the first batches are
    // shared out.
    double custoMedioUs_ = 1e6;

    std::int32_t linhaMaxima_ = 0;
    std::int32_t colunaMaxima_ = 0;
    // Per grid row of a shaped sheet, the runs of cells outside its usable area.
    std::vector<std::vector<std::pair<std::int32_t, std::int32_t>>> bloqueadas_;
    // Per grid row, its longest free stretch of cells.
    std::vector<std::int32_t> livreMaximo_;
    // The occupied grid rows' free cells, eroded (only when the policy filters offsets).
    TErosoes erosoes_;
    // Pieces of which some mask was no larger than the sheet grid.
    std::unordered_set<const TPecaNesting *> cabeNaGrade_;
};

// A position in millimetres lies off the grid by up to half a cell along each side once put
// on the nearest cell, and a mask samples cell centres: grown by this many cells beyond half
// the spacing, a mask put there covers every cell that the outline grown by half the spacing
// reaches where it really stands.
constexpr double kFolgaForaDaGradeCelulas = 1.5;

std::shared_ptr<TMascaraRotacao> Encaixe::mascaraDada(TPecaNesting &peca, double angle,
                                                      bool mirrored) {
    std::shared_ptr<TMascaraRotacao> m;
    if (cacheMascaras_)
        m = cacheMascaras_->find(&peca, angle, mirrored);
    if (!m) {
        m = criarMascara(peca, angle, mirrored, kSemCandidato, nullptr);
        if (cacheMascaras_)
            cacheMascaras_->keep(&peca, angle, mirrored, m);
    }
    return m;
}

ColocacaoRecusada Encaixe::recusa(const std::vector<std::unique_ptr<TPecaNesting>> &pecas,
                                  std::size_t peca, const TMascaraRotacao &m, double x, double y) {
    gdiplus::Graphics &graphics = *collisionGraphics_[0];
    if (!GeometriaCabeEm(folha_, {}, m, x, y, graphics))
        return {peca, ColocacaoRecusada::Motivo::Margem, pecas.size()};
    for (TPecaNesting *q : chapaAtual_->Pecas)
        if (!GeometriaCabeEm(folha_, {q}, m, x, y, graphics)) {
            std::size_t outra = 0;
            while (outra < pecas.size() && pecas[outra].get() != q)
                ++outra;
            return {peca, ColocacaoRecusada::Motivo::Perto, outra};
        }
    return {peca, ColocacaoRecusada::Motivo::Grade, pecas.size()};
}

void Encaixe::colocarExatas(std::vector<std::unique_ptr<TPecaNesting>> &pecas, int &colocadas) {
    gdiplus::Graphics &graphics = *collisionGraphics_[0];
    const TParametrosEncaixe &p = parametros_;
    // They are no part of the head of the pending order.
    const bool cabeca = cabecaAberta_;
    cabecaAberta_ = false;
    for (const TColocacaoExata &e : controle_.Plan.Exact) {
        TPecaNesting &peca = *pecas[e.Peca];
        peca_ = &peca;
        if (e.EmMm) {
            const std::unique_ptr<TMascaraRotacao> m =
                CriarMascaraRotacao(*peca.PathOriginal, e.Angulo, e.Espelhada, celula_,
                                    p.EspacamentoMm + 2 * kFolgaForaDaGradeCelulas * celula_,
                                    p.PermitirVazados, kSemCandidato);
            if (!GeometriaCabeEm(folha_, chapaAtual_->Pecas, *m, e.XMm, e.YMm, graphics)) {
                ColocacaoRecusada r = recusa(pecas, e.Peca, *m, e.XMm, e.YMm);
                if (controle_.Plan.IfRefused == TSeRecusada::Erro ||
                    r.motivo() == ColocacaoRecusada::Motivo::Margem)
                    throw r;
                resultado_.Recusadas.push_back(e.Peca);
            }
            colocarEmMm(peca, *m, e.XMm, e.YMm);
        } else {
            melhorMascara_ = mascaraDada(peca, e.Angulo, e.Espelhada);
            const TMascaraRotacao &m = *melhorMascara_;
            const double x = p.MargemMm + e.Gx * celula_ + m.OffsetInternoX;
            const double y = p.MargemMm + e.Gy * celula_ + m.OffsetInternoY;
            const bool naGrade = m.Bits && e.Gx >= 0 && e.Gy >= 0 && e.Gx + m.Cols <= gridCols_ &&
                                 e.Gy + m.Rows <= gridRows_;
            if (!naGrade || !CabeNaGrade(*gridChapa_, pendentesGrade_, m, e.Gx, e.Gy) ||
                !GeometriaCabe(folha_, chapaAtual_->Pecas, m, e.Gx, e.Gy, graphics)) {
                ColocacaoRecusada r =
                    naGrade ? recusa(pecas, e.Peca, m, x, y)
                            : ColocacaoRecusada(e.Peca, ColocacaoRecusada::Motivo::Margem,
                                                pecas.size());
                if (controle_.Plan.IfRefused == TSeRecusada::Erro ||
                    r.motivo() == ColocacaoRecusada::Motivo::Margem)
                    throw r;
                resultado_.Recusadas.push_back(e.Peca);
            }
            melhorGx_ = e.Gx;
            melhorGy_ = e.Gy;
            colocar(peca);
            melhorMascara_.reset();
        }
        ++colocadas;
    }
    cabecaAberta_ = cabeca;
}

void Encaixe::colocarEmMm(TPecaNesting &peca, const TMascaraRotacao &m, double x, double y) {
    const TParametrosEncaixe &p = parametros_;
    RegistrarColocacao(peca, m, chapaAtual_->Numero, x, y);
    // The mask's cells at the nearest grid cell, those inside the grid.
    const TRasterBits &bits = *m.Bits;
    const auto gx =
        static_cast<std::int32_t>(std::lround((x - p.MargemMm - m.OffsetInternoX) / celula_));
    const auto gy =
        static_cast<std::int32_t>(std::lround((y - p.MargemMm - m.OffsetInternoY) / celula_));
    for (std::int32_t r = 0; r < bits.Height(); ++r) {
        const std::int32_t row = gy + r;
        if (row < 0 || row >= gridRows_)
            continue;
        for (std::int32_t j = bits.FirstWord(r); j <= bits.LastWord(r); ++j)
            for (std::uint64_t w = bits.Word(r, j); w != 0; w &= w - 1) {
                const std::int32_t col = gx + j * 64 + std::countr_zero(w);
                if (col >= 0 && col < gridCols_)
                    gridChapa_->SetPixel(col, row);
            }
        livreMaximo_[static_cast<std::size_t>(row)] = longestFree(row);
        if (controle_.Tuning.Policy.filterOffsets)
            erosoes_.atualizar(*gridChapa_, row);
    }
    // The sheet's figures count the piece with half the spacing beyond it, as a mask would.
    const auto celulas = [&](double mm, std::int32_t limite) {
        const double n = std::ceil((mm + p.EspacamentoMm / 2 - p.MargemMm) / celula_ - 1e-9);
        return static_cast<std::int32_t>(std::clamp(n, 0.0, static_cast<double>(limite)));
    };
    linhaMaxima_ = std::max(linhaMaxima_, celulas(y + m.AlturaMm, gridRows_));
    colunaMaxima_ = std::max(colunaMaxima_, celulas(x + m.LarguraMm, gridCols_));
    chapaAtual_->Pecas.push_back(&peca);
    chapaAtual_->AreaUtilMm += peca.AreaMm;
    PrepararRegiaoColocada(folha_, peca);
}

void Encaixe::executar(std::vector<std::unique_ptr<TPecaNesting>> &pecas) {
    for (auto &peca : pecas)
        peca->Resetar();
    if (pecas.empty())
        return;

    const TParametrosEncaixe &p = parametros_;
    if (p.DividirPorCor)
        for (const auto &peca : pecas)
            if (peca->CorRGB == geometry::kCoresMistas)
                throw Error(kErroGrupoMisto);

    const bool finitos = std::isfinite(p.ChapaLMm) && std::isfinite(p.ChapaAMm) &&
                         std::isfinite(p.MargemMm) && std::isfinite(p.EspacamentoMm);
    if (!finitos || p.MargemMm < 0 || p.EspacamentoMm < 0 || 2 * p.MargemMm >= p.ChapaLMm ||
        2 * p.MargemMm >= p.ChapaAMm || p.ChapaLMm > kChapaMaximaMm || p.ChapaAMm > kChapaMaximaMm)
        throw ArgumentError(kErroDimensoes);

    origem_ = geometry::originCorner(p.ModoOrigem);
    folha_ = folhaColisaoDe(p, celula_);
    folha_.SoRegioes = !controle_.Tuning.Policy.rasterFirst;

    const double colunas = std::floor((p.ChapaLMm - 2 * p.MargemMm) / celula_);
    const double linhas = std::floor((p.ChapaAMm - 2 * p.MargemMm) / celula_);
    if (colunas < 1 || linhas < 1) {
        marcarNaoEncaixadas(pecas);
        return;
    }
    gridCols_ = static_cast<std::int32_t>(colunas);
    gridRows_ = static_cast<std::int32_t>(linhas);
    resultado_.GridCols = gridCols_;
    resultado_.GridRows = gridRows_;
    if (p.FormaChapa)
        bloquearForaDaForma(*p.FormaChapa);
    const double areaChapa =
        p.FormaChapa ? geometry::SheetShapeArea(*p.FormaChapa) : p.ChapaLMm * p.ChapaAMm;
    if (controle_.Tuning.Masks && controle_.Tuning.Policy.keepMasks &&
        controle_.Tuning.Masks->aceita({celula_, p.EspacamentoMm, p.PermitirVazados}))
        cacheMascaras_ = controle_.Tuning.Masks.get();

    // The angle lists of the modes the pieces are tried at, the run's own first.
    std::map<int, std::vector<int>> angulosPorModo;
    angulosPorModo[p.ModoAngulo] = AngulosDoModo(p.ModoAngulo);
    for (const auto &peca : pecas)
        if (const int modo = ModoAnguloDaPeca(*peca, p); !angulosPorModo.count(modo))
            angulosPorModo[modo] = AngulosDoModo(modo);

    unsigned threads = controle_.Tuning.Threads > 0
                           ? static_cast<unsigned>(controle_.Tuning.Threads)
                           : ThreadsDoSistema();
    if (!controle_.Tuning.Policy.shareOut)
        threads = 1;
    collisionBitmaps_.reserve(threads);
    for (unsigned t = 0; t < threads; ++t) {
        collisionBitmaps_.emplace_back(1, 1, gdiplus::PixelFormat::Format32bppARGB);
        collisionGraphics_.push_back(gdiplus::Graphics::FromImage(collisionBitmaps_.back()));
    }
    if (threads > 1)
        pool_ = std::make_unique<TPoolEncaixe>(threads);
    std::int32_t proximoNumero = controle_.Plan.FirstSheet > 0 ? controle_.Plan.FirstSheet : 1;

    std::unordered_set<const TPecaNesting *> exatas;
    for (const TColocacaoExata &e : controle_.Plan.Exact) {
        if (e.Peca >= pecas.size() || !pecas[e.Peca]->PathOriginal ||
            !exatas.insert(pecas[e.Peca].get()).second)
            throw ArgumentError(kErroColocacaoExata);
    }
    std::vector<TPecaNesting *> pendentes;
    pendentes.reserve(pecas.size());
    if (controle_.Plan.Order.empty()) {
        for (auto &peca : pecas)
            if (!exatas.count(peca.get()))
                pendentes.push_back(peca.get());
        OrdenarPecas(pendentes, p.DividirPorCor);
        OrdenarPorPrioridade(pendentes);
    } else {
        for (std::size_t i : controle_.Plan.Order)
            if (!exatas.count(pecas.at(i).get()))
                pendentes.push_back(pecas.at(i).get());
    }
    std::erase_if(pendentes, [](const TPecaNesting *peca) { return peca->Regras.Enchimento; });
    bool exatasPorColocar = !controle_.Plan.Exact.empty();
    if (!controle_.Plan.PieceAngles.empty())
        for (std::size_t i = 0; i < pecas.size() && i < controle_.Plan.PieceAngles.size(); ++i)
            pieceAngles_[pecas[i].get()] = &controle_.Plan.PieceAngles[i];
    for (std::size_t i = 0; i < pecas.size() && i < controle_.Plan.PieceRules.size(); ++i)
        if (controle_.Plan.PieceRules[i] != TRegraPosicao::MaisBaixa)
            regras_[pecas[i].get()] = &RuleOf(controle_.Plan.PieceRules[i]);

    const TAngleCost custo = [this](double angle, double limit) {
        return AvaliarAngulo(angle, limit);
    };
    TAnglePrefetch antecipar;
    if (pool_)
        antecipar = [this](const std::vector<double> &angles, double limit) {
            anteciparAngulos(angles, limit);
        };

    std::vector<TPecaNesting *> adiadas;
    while (!pendentes.empty() || exatasPorColocar) {
        if (p.MaximoChapas > 0 && resultado_.Chapas.size() >= static_cast<std::size_t>(p.MaximoChapas))
            break;
        if (gridChapa_)
            gridChapa_->Clear();
        else
            gridChapa_.emplace(gridCols_, gridRows_);
        pendentesGrade_.clear();
        livreMaximo_.assign(static_cast<std::size_t>(gridRows_), gridCols_);
        if (controle_.Tuning.Policy.filterOffsets)
            erosoes_.preparar(gridCols_, gridRows_);
        for (std::size_t r = 0; r < bloqueadas_.size(); ++r) {
            if (bloqueadas_[r].empty())
                continue;
            const auto row = static_cast<std::int32_t>(r);
            for (const auto &[x0, x1] : bloqueadas_[r])
                gridChapa_->SetRun(x0, x1, row);
            livreMaximo_[r] = longestFree(row);
            if (controle_.Tuning.Policy.filterOffsets)
                erosoes_.atualizar(*gridChapa_, row);
        }

        chapaAtual_ = std::make_unique<TChapaResultado>();
        chapaAtual_->Numero = proximoNumero;
        chapaAtual_->Forma = p.FormaChapa;
        const std::int32_t cor = pendentes.empty()
                                     ? pecas[controle_.Plan.Exact.front().Peca]->CorRGB
                                     : pendentes.front()->CorRGB;
        chapaAtual_->IdentificadorCor = IdentificadorCorChapa(cor, p.DividirPorCor);

        adiadas.clear();
        int colocadas = 0;
        const bool primeiraChapa = resultado_.Chapas.empty();
        linhaMaxima_ = 0;
        colunaMaxima_ = 0;
        const std::string processando = i18n::Translate("processing");
        if (exatasPorColocar) {
            exatasPorColocar = false;
            colocarExatas(pecas, colocadas);
        }

        for (std::size_t j = 0; j < pendentes.size(); ++j) {
            if (parado()) {
                resultado_.Stopped = true;
                return;
            }
            TPecaNesting &peca = *pendentes[j];
            peca_ = &peca;
            peca.Encaixou = false;
            if (p.DividirPorCor && peca.CorRGB != cor) {
                if (primeiraChapa)
                    cabecaAberta_ = false;
                adiadas.push_back(&peca);
                continue;
            }
            if (controle_.Progresso)
                controle_.Progresso(platform::formatText(processando, chapaAtual_->Numero, j + 1,
                                                         pendentes.size()));
            // A head placement given back: the same cell and mask as the earlier run's.
            if (primeiraChapa && j < controle_.Plan.Head.size() && j == resultado_.Head.size() &&
                peca.PathOriginal) {
                const TColocacaoGrade &g = controle_.Plan.Head[j];
                melhorMascara_ = mascaraDada(peca, g.Angulo, g.Espelhada);
                melhorGx_ = g.Gx;
                melhorGy_ = g.Gy;
                colocar(peca);
                ++colocadas;
                melhorMascara_.reset();
                continue;
            }

            melhorMascara_.reset();
            melhorGx_ = -1;
            melhorGy_ = -1;
            melhorScore_ = kSemCandidato;
            const auto regra = regras_.find(&peca);
            regra_ = regra == regras_.end() ? &LowestEdgeRule() : regra->second;
            const int modo = ModoAnguloDaPeca(peca, p);
            automatico_ = modo == kModoAnguloAutomatico;
            const std::vector<int> &angulos = angulosPorModo.at(modo);
            const int espelhos = EspelharPeca(peca, p) ? 1 : 0;

            // A piece without an outline has nothing to place; it stays pending.
            const auto escolha = pieceAngles_.find(&peca);
            if (peca.PathOriginal && escolha != pieceAngles_.end() && !escolha->second->empty()) {
                for (int l = 0; l <= espelhos; ++l) {
                    testarEspelhada_ = l == 1;
                    for (double a : *escolha->second)
                        AvaliarAngulo(a, melhorScore_);
                }
            }
            if (peca.PathOriginal && !melhorMascara_) {
                for (int l = 0; l <= espelhos; ++l) {
                    testarEspelhada_ = l == 1;
                    antecipadas_.clear();
                    if (automatico_) {
                        BuscarMelhorAngulo(custo, colocadas == 0, antecipar);
                    } else {
                        if (pool_)
                            anteciparAngulos({angulos.begin(), angulos.end()}, melhorScore_);
                        for (int a : angulos)
                            AvaliarAngulo(a, melhorScore_);
                    }
                }
                antecipadas_.clear();
            }
            // A stop seen while the piece was worked out leaves its choice unfinished.
            if (parado()) {
                resultado_.Stopped = true;
                return;
            }

            if (melhorMascara_) {
                colocar(peca);
                ++colocadas;
            } else {
                // The head ends at the first piece not placed on the first sheet in turn.
                if (primeiraChapa)
                    cabecaAberta_ = false;
                adiadas.push_back(&peca);
            }
            melhorMascara_.reset();
        }

        if (colocadas > 0) {
            TChapaResultado &chapa = *chapaAtual_;
            chapa.AlturaOcupadaMm = p.MargemMm + linhaMaxima_ * celula_;
            chapa.LarguraOcupadaMm = p.MargemMm + colunaMaxima_ * celula_;
            if (areaChapa > 0)
                chapa.Aproveitamento = chapa.AreaUtilMm / areaChapa * 100;
            resultado_.Chapas.push_back(std::move(chapaAtual_));
            ++proximoNumero;
            pendentes = adiadas;
        } else {
            // Nothing fitted on an empty sheet: drop it and keep its number for the next one.
            chapaAtual_.reset();
            if (!p.DividirPorCor)
                break;
            pendentes.clear();
            for (TPecaNesting *peca : adiadas)
                if (peca->CorRGB != cor)
                    pendentes.push_back(peca);
        }
    }
    marcarNaoEncaixadas(pecas);
}

void Encaixe::avaliar(double angle, bool mirrored, double bound, gdiplus::Graphics &graphics,
                      TAvaliacao &out, const std::function<double()> *currentBound) const {
    const auto inicio = std::chrono::steady_clock::now();
    struct Cronometro {
        const std::chrono::steady_clock::time_point inicio;
        double &us;
        ~Cronometro() {
            us = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - inicio)
                     .count();
        }
    } cronometro{inicio, out.Microssegundos};
    const bool guardar = controle_.Tuning.Policy.keepMasks;
    const bool filtrar = controle_.Tuning.Policy.filterOffsets;
    const bool adiantada = currentBound != nullptr;
    const PlacementRule &regra = *regra_;
    const bool podar = regra.prunes();
    std::uint32_t stageTick = agora();
    bool reused = false;
    if (guardar) {
        const auto peca = mascaras_.find(peca_);
        if (peca != mascaras_.end()) {
            const auto kept = peca->second.find({angle, mirrored});
            if (kept != peca->second.end()) {
                reused = true;
                // The same prune as when building it.
                if (!podar || regra.lowerBound(kept->second->Rows) < bound)
                    out.Mascara = kept->second;
            }
        }
    }
    if (!reused && cacheMascaras_) {
        // A mask left undrawn as too large for a smaller sheet is built again where it fits.
        if (auto kept = cacheMascaras_->find(peca_, angle, mirrored);
            kept && (kept->Bits || kept->Cols > gridCols_ || kept->Rows > gridRows_)) {
            reused = true;
            if (!podar || regra.lowerBound(kept->Rows) < bound)
                out.Mascara = std::move(kept);
        }
    }
    if (!reused) {
        if (parado())
            return;
        out.Mascara = criarMascara(*peca_, angle, mirrored, podar ? bound : kSemCandidato,
                                   podar ? currentBound : nullptr);
        out.Construida = out.Mascara != nullptr;
    }
    out.MaskMs = desde(stageTick);
    if (!out.Mascara)
        return;
    const TMascaraRotacao &m = *out.Mascara;
    if (m.Cols > gridCols_ || m.Rows > gridRows_) {
        out.ScanMs = out.MaskMs; // counted as scan time, the mask building included
        return;
    }

    stageTick = agora();
    const bool topo = origem_.top;
    const bool direita = origem_.right;
    const std::vector<geometry::TPecaNesting *> &colocadas = chapaAtual_->Pecas;
    const TRasterBits &grid = *gridChapa_;
    const std::int32_t ultimoX = gridCols_ - m.Cols;

    std::vector<std::int32_t> ordem;
    if (filtrar)
        ordem = OrdemDasFaixas(m);
    // A rule's measure may draw the pen of the mask's pending cells.
    if (parado())
        return;
    const double medida = regra.measure(m, topo);
    TCandidatas candidatas;

    for (std::int32_t y = 0; y <= gridRows_ - m.Rows && !out.Achou; ++y) {
        const double inicioLinha = regra.rowScore(y, medida);
        if (inicioLinha >= bound)
            break;
        const std::int32_t gy = topo ? gridRows_ - m.Rows - y : y;
        // Tests offset gx of this row; true when the scan of the mask is over.
        const auto testar = [&](std::int32_t gx) {
            const std::int32_t x = direita ? ultimoX - gx : gx;
            const double s = inicioLinha + x;
            if (s >= bound || parado())
                return true;
            ++out.Testes;
            if (adiantada)
                out.Testadas.push_back(s);
            if (CabeNaGrade(grid, pendentesGrade_, m, gx, gy) &&
                GeometriaCabe(folha_, colocadas, m, gx, gy, graphics)) {
                out.Achou = true;
                out.Score = s;
                out.Gx = gx;
                out.Gy = gy;
                return true;
            }
            return false;
        };
        if (!filtrar) {
            for (std::int32_t x = 0; x <= ultimoX; ++x)
                if (testar(direita ? ultimoX - x : x))
                    break;
        } else if (rowMayFit(m, ordem, gy) && candidatas.calcular(grid, erosoes_, m, ordem, gy, ultimoX)) {
            candidatas.cada(direita, testar);
        }
    }
    out.ScanMs = desde(stageTick);
}

void Encaixe::anteciparAngulos(const std::vector<double> &angles, double limit) {
    // Waking the pool costs more than a handful of cheap evaluations: those run in order.
    // Only the time depends on this choice, never the layout or the counts.
    if (custoMedioUs_ * static_cast<double>(angles.size()) < kLoteMinimoUs)
        return;
    const double bound = std::min(limit, melhorScore_);
    std::vector<std::pair<double, TAvaliacao *>> trabalho;
    for (double angle : angles) {
        auto [it, novo] = antecipadas_.try_emplace({angle, testarEspelhada_});
        if (novo)
            trabalho.emplace_back(angle, &it->second);
    }
    if (trabalho.size() < 2) {
        // Nothing to share out: the evaluation is done in order, at its exact bound.
        for (const auto &[angle, avaliacao] : trabalho)
            antecipadas_.erase({angle, testarEspelhada_});
        return;
    }
    const bool mirrored = testarEspelhada_;
    // What each angle, once worked out, will hand on as the bound of the angles after it
    // (AvaliarAngulo's result, or more): an angle's bound in order is never above the least of
    // its predecessors'. So a mask those already prune is not drawn with the pen here either,
    // and the run in order prunes it too. An angle about to take the pen first waits for the
    // angles before it that are not at the pen themselves (their scans are short): items are
    // taken in order, so those are all running, and pens never wait on one another.
    struct Lote {
        std::mutex mutex;
        std::condition_variable mudou;
        std::vector<int> fase;           // 0 working, 1 at the pen or waiting for it, 2 done
        std::vector<double> resultados; // kSemCandidato until done with a position
    } lote;
    lote.fase.assign(trabalho.size(), 0);
    lote.resultados.assign(trabalho.size(), kSemCandidato);
    const auto marcar = [&lote](std::size_t i, int fase, double resultado) {
        {
            std::lock_guard lock(lote.mutex);
            lote.fase[i] = fase;
            lote.resultados[i] = resultado;
        }
        lote.mudou.notify_all();
    };
    pool_->Executar(trabalho.size(), [&](std::size_t i, unsigned worker) {
        TAvaliacao &out = *trabalho[i].second;
        const std::function<double()> currentBound = [&, i]() {
            marcar(i, 1, kSemCandidato);
            std::unique_lock lock(lote.mutex);
            lote.mudou.wait(lock, [&] {
                const auto antes = lote.fase.begin() + static_cast<std::ptrdiff_t>(i);
                return std::none_of(lote.fase.begin(), antes, [](int f) { return f == 0; });
            });
            double b = bound;
            for (std::size_t j = 0; j < i; ++j)
                b = std::min(b, lote.resultados[j]);
            return b;
        };
        struct Fim { // the angles after this one stop waiting for it, however it ends
            const decltype(marcar) &avisar;
            std::size_t i;
            double resultado = kSemCandidato;
            ~Fim() { avisar(i, 2, resultado); }
        } fim{marcar, i};
        try {
            avaliar(trabalho[i].first, mirrored, bound, *collisionGraphics_[worker], out,
                    &currentBound);
            if (out.Mascara && out.Achou)
                fim.resultado = resultadoDe(out);
        } catch (...) {
            // Redone in order by AvaliarAngulo, which then meets the error, or not, exactly
            // where the plain run would.
            out = TAvaliacao{};
            out.Falhou = true;
        }
    });
}

double Encaixe::AvaliarAngulo(double angle, double limit) {
    double result = kSemCandidato;
    if (parado())
        return result;
    const double bound = std::min(limit, melhorScore_);

    // A result worked out ahead at a looser bound tells what this bound gives: the first
    // fitting position in scan order is the same, and stands when its score is below `bound`.
    TAvaliacao local;
    TAvaliacao *a = nullptr;
    const auto ahead = antecipadas_.find({angle, testarEspelhada_});
    if (ahead != antecipadas_.end() && !ahead->second.Falhou)
        a = &ahead->second;
    if (a == nullptr) {
        a = &local;
        avaliar(angle, testarEspelhada_, bound, *collisionGraphics_[0], local);
    }
    custoMedioUs_ = 0.8 * custoMedioUs_ + 0.2 * a->Microssegundos;
    resultado_.MaskTick += a->MaskMs;
    if (a->Mascara && a->Construida && controle_.Tuning.Policy.keepMasks &&
        bytesMascaras_ < kOrcamentoMascaras) {
        // Kept for the later sheets this piece may be tried on.
        bytesMascaras_ += tamanhoMascara(*a->Mascara);
        mascaras_[peca_].try_emplace({angle, testarEspelhada_}, a->Mascara);
    }
    if (a->Mascara && a->Construida && cacheMascaras_)
        cacheMascaras_->keep(peca_, angle, testarEspelhada_, a->Mascara);
    // The mask counts when a run bounded by `bound` would have drawn it.
    if (!a->Mascara || (regra_->prunes() && regra_->lowerBound(a->Mascara->Rows) >= bound))
        return result;
    ++resultado_.MaskCount;
    if (a->Mascara->Cols <= gridCols_ && a->Mascara->Rows <= gridRows_)
        cabeNaGrade_.insert(peca_);
    // In order, the scan's bound is this one and every tested position counts.
    resultado_.FitCount += a == &local ? a->Testes
                                       : std::lower_bound(a->Testadas.begin(),
                                                          a->Testadas.end(), bound) -
                                             a->Testadas.begin();
    if (!a->Achou || a->Score >= bound) {
        // Scan time counts for the masks that do not become the piece's best.
        resultado_.ScanTick += a->ScanMs;
        return result;
    }

    result = resultadoDe(*a);
    if (melhorScore_ > result) {
        melhorMascara_ = a->Mascara;
        melhorScore_ = result;
        melhorGx_ = a->Gx;
        melhorGy_ = a->Gy;
    } else {
        resultado_.ScanTick += a->ScanMs;
    }
    return result;
}

void Encaixe::colocar(TPecaNesting &peca) {
    const TMascaraRotacao &m = *melhorMascara_;
    RegistrarColocacao(peca, m, chapaAtual_->Numero,
                       parametros_.MargemMm + melhorGx_ * celula_ + m.OffsetInternoX,
                       parametros_.MargemMm + melhorGy_ * celula_ + m.OffsetInternoY);
    if (cabecaAberta_ && resultado_.Chapas.empty())
        resultado_.Head.push_back({melhorGx_, melhorGy_, m.Angulo, m.Espelhada});
    gridChapa_->Place(m.Bits.get(), melhorGx_, melhorGy_);
    AnotarPendentes(pendentesGrade_, m, melhorGx_, melhorGy_);
    for (std::int32_t r = melhorGy_; r < melhorGy_ + m.Rows; ++r) {
        livreMaximo_[static_cast<std::size_t>(r)] = longestFree(r);
        if (controle_.Tuning.Policy.filterOffsets)
            erosoes_.atualizar(*gridChapa_, r);
    }
    linhaMaxima_ = std::max(linhaMaxima_, melhorGy_ + m.Rows);
    colunaMaxima_ = std::max(colunaMaxima_, melhorGx_ + m.Cols);
    chapaAtual_->Pecas.push_back(&peca);
    chapaAtual_->AreaUtilMm += peca.AreaMm;
    // Checks that run at the same time only read the placed piece's region.
    PrepararRegiaoColocada(folha_, peca);
    // A placed piece is not tried again: its masks go.
    if (const auto kept = mascaras_.find(&peca); kept != mascaras_.end()) {
        for (const auto &[key, mask] : kept->second)
            bytesMascaras_ -= std::min(bytesMascaras_, tamanhoMascara(*mask));
        mascaras_.erase(kept);
    }
}

} // namespace

ColocacaoRecusada::ColocacaoRecusada(std::size_t peca, Motivo motivo, std::size_t outra)
    : Error(platform::formatText("Colocação exata recusada: peça %d.", peca + 1)), peca_(peca),
      motivo_(motivo), outra_(outra) {}

int CompararPecas(const TPecaNesting &a, const TPecaNesting &b, bool dividirPorCor) {
    if (dividirPorCor && a.CorRGB != b.CorRGB)
        return a.CorRGB < b.CorRGB ? -1 : 1;
    const double areaA = a.LarguraMm * a.AlturaMm;
    const double areaB = b.LarguraMm * b.AlturaMm;
    // Areas without an order (NaN, or both infinite) count as equal: a piece must compare
    // equal to itself, or the sort's scans run past the pivot and off the list.
    if (!(areaA < areaB) && !(areaB < areaA))
        return 0;
    const double menor = std::min(std::fabs(areaA), std::fabs(areaB));
    if (std::fabs(areaB - areaA) <= std::max(1e-12 * menor, 1e-12))
        return 0;
    return areaB > areaA ? 1 : -1;
}

int ModoAnguloDaPeca(const TPecaNesting &peca, const TParametrosEncaixe &parametros) {
    return peca.Regras.ModoAngulo >= 0 ? peca.Regras.ModoAngulo : parametros.ModoAngulo;
}

bool EspelharPeca(const TPecaNesting &peca, const TParametrosEncaixe &parametros) {
    return peca.Regras.Espelhar >= 0 ? peca.Regras.Espelhar == 1 : parametros.PermitirEspelhar;
}

void OrdenarPorPrioridade(std::vector<TPecaNesting *> &pecas) {
    std::stable_sort(pecas.begin(), pecas.end(), [](const TPecaNesting *a, const TPecaNesting *b) {
        return a->Regras.Prioridade > b->Regras.Prioridade;
    });
}

void OrdenarPecas(std::vector<TPecaNesting *> &pecas, bool dividirPorCor) {
    if (pecas.size() > 1)
        quickSort(pecas, 0, static_cast<std::ptrdiff_t>(pecas.size()) - 1, dividirPorCor);
}

void ExecutarEncaixe(std::vector<std::unique_ptr<TPecaNesting>> &pecas,
                     const TParametrosEncaixe &parametros, const TControleEncaixe &controle,
                     TResultadoEncaixe &resultado) {
    resultado = TResultadoEncaixe{};
    Encaixe(parametros, controle, resultado).executar(pecas);
}

TResultadoEncaixe ExecutarEncaixe(std::vector<std::unique_ptr<TPecaNesting>> &pecas,
                                  const TParametrosEncaixe &parametros,
                                  const TControleEncaixe &controle) {
    TResultadoEncaixe resultado;
    ExecutarEncaixe(pecas, parametros, controle, resultado);
    return resultado;
}

std::string IdentificadorCorChapa(std::int32_t corRGB, bool dividirPorCor) {
    if (!dividirPorCor)
        return i18n::Translate("general");
    if (corRGB < 0)
        return i18n::Translate("no_color");
    return platform::formatText("Cor #%.6x", corRGB);
}

std::string LinhaTempoCalculo(std::uint64_t milissegundos) {
    return platform::formatText(i18n::Translate("time"),
                                static_cast<double>(milissegundos) / 1000.0);
}

std::string LinhaPerfilEncaixe(int modoAngulo, std::size_t pecasCarregadas,
                               const TResultadoEncaixe &resultado, std::uint64_t totalMs,
                               std::uint64_t recargaMs) {
    return platform::formatText("Perfil encaixe: modo=%d; peças=%d; chapas=%d; total=%d ms; "
                                "Corel=%d ms; máscaras=%d ms (%d); busca=%d ms (%d posições)",
                                modoAngulo, pecasCarregadas, resultado.Chapas.size(), totalMs,
                                recargaMs, resultado.MaskTick, resultado.MaskCount,
                                resultado.ScanTick, resultado.FitCount);
}

} // namespace lumbrava::nesting
