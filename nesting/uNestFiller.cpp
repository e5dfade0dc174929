#include "nesting/uNestFiller.h"

#include "bindings/gdiplus/Bitmap.h"
#include "bindings/gdiplus/Graphics.h"
#include "geometry/SheetShape.h"
#include "geometry/uNestSelection.h"
#include "nesting/uNestAngles.h"
#include "nesting/uNestCollision.h"
#include "nesting/PlacementRule.h"
#include "nesting/uNestMasks.h"
#include "nesting/uNestRaster.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <tuple>
#include <utility>

namespace lumbrava::nesting {

using geometry::TChapaResultado;
using geometry::TPecaNesting;

namespace {

constexpr double kNenhuma = std::numeric_limits<double>::max();

// The pieces of one filler shape: those loaded (the shape and its --copies), and the copies
// made here after them, and their masks.
struct TGrupoEnchimento {
    std::vector<TPecaNesting *> Pecas;
    std::int32_t ProximaCopia = 1;
    // By angle, mirroring and the grid's columns and rows (a mask larger than a grid is
    // left undrawn for it).
    std::map<std::tuple<double, bool, std::int32_t, std::int32_t>,
             std::shared_ptr<TMascaraRotacao>>
        Mascaras;
};

// The filling of the sheets of one size and shape.
class Enchimento {
public:
    Enchimento(const TParametrosEncaixe &p, const TControleEncaixe &c)
        : p_(p), c_(c), area_(p.FormaChapa ? geometry::SheetShapeArea(*p.FormaChapa)
                                           : p.ChapaLMm * p.ChapaAMm),
          // On a shaped sheet the grid keeps no cells taken by the outline: the exact check's
          // usable area refuses what lies off it.
          folha_(folhaColisaoDe(p, kCelulaMm)),
          cols_(static_cast<std::int32_t>(std::floor((p.ChapaLMm - 2 * p.MargemMm) / kCelulaMm))),
          rows_(static_cast<std::int32_t>(std::floor((p.ChapaAMm - 2 * p.MargemMm) / kCelulaMm))),
          bitmap_(1, 1, gdiplus::PixelFormat::Format32bppARGB),
          graphics_(gdiplus::Graphics::FromImage(bitmap_)) {
        const int origem = p.ModoOrigem >= 0 && p.ModoOrigem <= 3 ? p.ModoOrigem : 0;
        topo_ = origem == 1 || origem == 3;
        direita_ = origem == 2 || origem == 3;
    }

    bool gradeValida() const { return cols_ >= 1 && rows_ >= 1; }
    // Whether this filling is that of sheets of `p`'s size and shape.
    bool mesmaChapa(const TParametrosEncaixe &p) const {
        return p.ChapaLMm == p_.ChapaLMm && p.ChapaAMm == p_.ChapaAMm &&
               p.FormaChapa == p_.FormaChapa;
    }
    bool parado() const { return c_.Stop && c_.Stop->load(std::memory_order_relaxed); }

    // The sheet's placed pieces on a fresh grid.
    void abrir(TChapaResultado &chapa) {
        if (grid_)
            grid_->Clear();
        else
            grid_.emplace(cols_, rows_);
        chapa_ = &chapa;
        retomar_.clear();
        for (const TPecaNesting *q : chapa.Pecas)
            ocupar(*q);
    }

    // Places the next piece of `g` (a loaded one not yet placed, else a new copy appended to
    // `pecas`) on the open sheet; false when none fits.
    bool colocarProxima(TGrupoEnchimento &g, std::vector<std::unique_ptr<TPecaNesting>> &pecas) {
        const TPecaNesting &modelo = *g.Pecas.front();
        const auto livre = std::find_if(g.Pecas.begin(), g.Pecas.end(),
                                        [](const TPecaNesting *q) { return !q->Encaixou; });
        melhor_ = {};
        grupo_ = &g;
        const int modo = ModoAnguloDaPeca(modelo, p_);
        const bool automatico = modo == kModoAnguloAutomatico;
        for (int l = 0; l <= (EspelharPeca(modelo, p_) ? 1 : 0); ++l) {
            const bool espelhada = l == 1;
            const TAngleCost custo = [&](double angle, double limit) {
                return avaliar(modelo, angle, espelhada, std::min(limit, melhor_.Score), automatico);
            };
            if (automatico) {
                BuscarMelhorAngulo(custo, chapa_->Pecas.empty());
            } else {
                for (int a : AngulosDoModo(modo))
                    custo(a, melhor_.Score);
            }
        }
        if (!melhor_.Mascara)
            return false;
        TPecaNesting *peca = nullptr;
        if (livre != g.Pecas.end()) {
            peca = *livre;
        } else {
            pecas.push_back(geometry::CopiarCarga(modelo));
            peca = pecas.back().get();
            peca->Copia = g.ProximaCopia++;
            g.Pecas.push_back(peca);
        }
        colocar(*peca);
        return true;
    }

    // Whether some mask of `g` is no larger than the sheet grid (masks kept for later).
    bool cabeNaGrade(TGrupoEnchimento &g) {
        if (cabem_.count(&g))
            return true;
        const TPecaNesting &modelo = *g.Pecas.front();
        const int modo = ModoAnguloDaPeca(modelo, p_);
        std::vector<int> angulos = AngulosDoModo(modo);
        if (modo == kModoAnguloAutomatico)
            angulos = AngulosDoModo(0); // every 10 degrees, as the widest search tries
        for (int l = 0; l <= (EspelharPeca(modelo, p_) ? 1 : 0); ++l)
            for (int a : angulos) {
                auto &kept = g.Mascaras[{a, l == 1, cols_, rows_}];
                if (!kept)
                    kept = CriarMascaraRotacao(*modelo.PathOriginal, a, l == 1, kCelulaMm,
                                               p_.EspacamentoMm, p_.PermitirVazados, kNenhuma,
                                               cols_, rows_);
                if (kept && kept->Cols <= cols_ && kept->Rows <= rows_) {
                    cabem_.insert(&g);
                    return true;
                }
            }
        return false;
    }

private:
    struct Melhor {
        std::shared_ptr<TMascaraRotacao> Mascara;
        std::int32_t Gx = -1;
        std::int32_t Gy = -1;
        double Score = kNenhuma;
    };

    // The cells of a placed piece on the grid. A piece off this raster (slid by the search,
    // or placed on a finer one) takes the cells of both neighbouring cell positions in each
    // direction: the grid only rules positions out, and the exact check decides.
    void ocupar(const TPecaNesting &q) {
        if (!q.PathOriginal)
            return;
        const auto m = CriarMascaraRotacao(*q.PathOriginal, q.AnguloRotacao, q.Espelhada,
                                           kCelulaMm, p_.EspacamentoMm, p_.PermitirVazados,
                                           kNenhuma, cols_, rows_);
        if (!m || !m->Bits)
            return;
        const double gx = (q.PosXMm - p_.MargemMm - m->OffsetInternoX) / kCelulaMm;
        const double gy = (q.PosYMm - p_.MargemMm - m->OffsetInternoY) / kCelulaMm;
        const auto vizinhas = [](double g) {
            const double r = std::round(g);
            if (std::fabs(g - r) < 1e-6)
                return std::vector<std::int32_t>{static_cast<std::int32_t>(r)};
            const auto f = static_cast<std::int32_t>(std::floor(g));
            return std::vector<std::int32_t>{f, f + 1};
        };
        for (std::int32_t x : vizinhas(gx))
            for (std::int32_t y : vizinhas(gy))
                if (x >= 0 && y >= 0 && x + m->Cols <= cols_ && y + m->Rows <= rows_)
                    grid_->Place(m->Bits.get(), x, y);
    }

    // The first position in scan order of `peca` at (angle, mirrored) with a score below
    // `bound`, kept when it beats the best so far; returns its cost, or kNenhuma.
    double avaliar(const TPecaNesting &peca, double angle, bool mirrored, double bound,
                   bool automatico) {
        if (parado())
            return kNenhuma;
        auto &kept = grupo_->Mascaras[{angle, mirrored, cols_, rows_}];
        if (!kept)
            kept = CriarMascaraRotacao(*peca.PathOriginal, angle, mirrored, kCelulaMm,
                                       p_.EspacamentoMm, p_.PermitirVazados, kNenhuma, cols_,
                                       rows_);
        if (!kept || !kept->Bits || kept->Cols > cols_ || kept->Rows > rows_)
            return kNenhuma;
        cabem_.insert(grupo_);
        const TMascaraRotacao &m = *kept;
        const double extra = automatico ? m.AlturaMm / (p_.ChapaAMm + 1) * 0.01 : 0.0;
        // The sheet only fills up, so a position that failed once fails again: the scan goes
        // on from where this mask's last one stopped.
        const PlacementRule &regra = LowestEdgeRule();
        const double altura = regra.measure(m, topo_);
        const std::int64_t largura = cols_ - m.Cols + 1;
        std::int64_t &retomar = retomar_[{grupo_, {angle, mirrored}}];
        const auto y0 = static_cast<std::int32_t>(retomar / largura);
        const auto x0 = static_cast<std::int32_t>(retomar % largura);
        for (std::int32_t y = y0; y <= rows_ - m.Rows; ++y) {
            const double linha = regra.rowScore(y, altura);
            if (linha + extra >= bound) {
                retomar = y * largura;
                return kNenhuma;
            }
            const std::int32_t gy = topo_ ? rows_ - m.Rows - y : y;
            for (std::int32_t x = y == y0 ? x0 : 0; x <= cols_ - m.Cols; ++x) {
                const double s = linha + x + extra;
                retomar = y * largura + x;
                if (s >= bound)
                    return kNenhuma;
                const std::int32_t gx = direita_ ? cols_ - m.Cols - x : x;
                if (grid_->Fits(m.Bits.get(), gx, gy) &&
                    GeometriaCabe(folha_, chapa_->Pecas, m, gx, gy, *graphics_)) {
                    if (s < melhor_.Score)
                        melhor_ = {kept, gx, gy, s};
                    return s;
                }
            }
        }
        retomar = static_cast<std::int64_t>(rows_ - m.Rows + 1) * largura;
        return kNenhuma;
    }

    void colocar(TPecaNesting &peca) {
        const TMascaraRotacao &m = *melhor_.Mascara;
        RegistrarColocacao(peca, m, chapa_->Numero,
                           p_.MargemMm + melhor_.Gx * kCelulaMm + m.OffsetInternoX,
                           p_.MargemMm + melhor_.Gy * kCelulaMm + m.OffsetInternoY);
        grid_->Place(m.Bits.get(), melhor_.Gx, melhor_.Gy);
        chapa_->Pecas.push_back(&peca);
        chapa_->AreaUtilMm += peca.AreaMm;
        chapa_->AlturaOcupadaMm = std::max(chapa_->AlturaOcupadaMm,
                                           p_.MargemMm + (melhor_.Gy + m.Rows) * kCelulaMm);
        chapa_->LarguraOcupadaMm = std::max(chapa_->LarguraOcupadaMm,
                                            p_.MargemMm + (melhor_.Gx + m.Cols) * kCelulaMm);
        if (area_ > 0)
            chapa_->Aproveitamento = chapa_->AreaUtilMm / area_ * 100;
        PrepararRegiaoColocada(folha_, peca);
    }

    const TParametrosEncaixe p_;
    const TControleEncaixe &c_;
    const double area_; // the sheet's area, less holes and defects
    const TFolhaColisao folha_;
    const std::int32_t cols_;
    const std::int32_t rows_;
    bool topo_ = false;
    bool direita_ = false;
    gdiplus::Bitmap bitmap_;
    std::unique_ptr<gdiplus::Graphics> graphics_;
    std::optional<TRasterBits> grid_;
    TChapaResultado *chapa_ = nullptr;
    TGrupoEnchimento *grupo_ = nullptr;
    std::set<const TGrupoEnchimento *> cabem_; // groups some mask of which fits the grid
    Melhor melhor_;
    // Per filler shape and mask, the scan position (row x positions per row + column) where
    // its last scan on the open sheet stopped.
    std::map<std::pair<const TGrupoEnchimento *, std::pair<double, bool>>, std::int64_t> retomar_;
};

} // namespace

std::size_t EncherSobras(std::vector<std::unique_ptr<TPecaNesting>> &pecas,
                         const TParametrosEncaixe &parametros, const TControleEncaixe &controle,
                         TResultadoEncaixe &resultado) {
    std::vector<TPecaNesting *> fillers;
    for (auto &peca : pecas)
        if (peca->Regras.Enchimento && peca->PathOriginal)
            fillers.push_back(peca.get());
    if (fillers.empty())
        return 0;
    OrdenarPecas(fillers, parametros.DividirPorCor);
    OrdenarPorPrioridade(fillers);

    // One group per shape, in the order of its first piece.
    std::vector<TGrupoEnchimento> grupos;
    for (TPecaNesting *peca : fillers) {
        const auto mesma = std::find_if(grupos.begin(), grupos.end(), [&](const auto &g) {
            return peca->ShapeRef && g.Pecas.front()->ShapeRef.get() == peca->ShapeRef.get();
        });
        if (mesma != grupos.end()) {
            mesma->Pecas.push_back(peca);
        } else {
            grupos.emplace_back();
            grupos.back().Pecas.push_back(peca);
        }
    }
    for (TGrupoEnchimento &g : grupos) {
        std::int32_t maior = g.Pecas.front()->Copia;
        for (const auto &peca : pecas)
            if (g.Pecas.front()->ShapeRef && peca->ShapeRef.get() == g.Pecas.front()->ShapeRef.get())
                maior = std::max(maior, peca->Copia);
        g.ProximaCopia = maior + 1;
    }

    // One filling per sheet size and shape: each sheet's own (a stock's), else the job's.
    const auto parametrosDa = [&parametros](const TChapaResultado &chapa) {
        TParametrosEncaixe p = parametros;
        p.ChapaLMm = geometry::LarguraDaChapa(chapa, parametros.ChapaLMm);
        p.ChapaAMm = geometry::AlturaDaChapa(chapa, parametros.ChapaAMm);
        if (chapa.Forma || chapa.LarguraChapaMm > 0)
            p.FormaChapa = chapa.Forma;
        return p;
    };
    std::vector<std::unique_ptr<Enchimento>> enchimentos;
    const auto enchimentoDa = [&](const TChapaResultado &chapa) -> Enchimento & {
        const TParametrosEncaixe p = parametrosDa(chapa);
        for (const auto &e : enchimentos)
            if (e->mesmaChapa(p))
                return *e;
        enchimentos.push_back(std::make_unique<Enchimento>(p, controle));
        return *enchimentos.back();
    };
    const bool aberta = resultado.Chapas.empty();
    if (aberta) {
        // A job of filler alone: one sheet for it, of the first filler's colour.
        auto chapa = std::make_unique<TChapaResultado>();
        chapa->Numero = 1;
        chapa->Forma = parametros.FormaChapa;
        chapa->IdentificadorCor =
            IdentificadorCorChapa(grupos.front().Pecas.front()->CorRGB, parametros.DividirPorCor);
        chapa->AlturaOcupadaMm = parametros.MargemMm;
        chapa->LarguraOcupadaMm = parametros.MargemMm;
        chapa->Forma = parametros.FormaChapa;
        resultado.Chapas.push_back(std::move(chapa));
    }

    std::size_t colocadas = 0;
    for (auto &chapa : resultado.Chapas) {
        Enchimento &enchimento = enchimentoDa(*chapa);
        if (!enchimento.gradeValida())
            continue;
        enchimento.abrir(*chapa);
        for (TGrupoEnchimento &g : grupos) {
            if (parametros.DividirPorCor &&
                IdentificadorCorChapa(g.Pecas.front()->CorRGB, true) != chapa->IdentificadorCor)
                continue;
            while (!enchimento.parado() && enchimento.colocarProxima(g, pecas))
                ++colocadas;
        }
    }
    // The opened sheet stays only when something went on it.
    if (aberta && resultado.Chapas.back()->Pecas.empty())
        resultado.Chapas.pop_back();
    if (std::none_of(enchimentos.begin(), enchimentos.end(),
                     [](const auto &e) { return e->gradeValida(); }))
        return 0;
    for (TGrupoEnchimento &g : grupos) {
        bool cabe = false;
        for (const auto &e : enchimentos)
            cabe = cabe || (e->gradeValida() && e->cabeNaGrade(g));
        for (TPecaNesting *peca : g.Pecas)
            if (!peca->Encaixou)
                peca->MotivoNaoEncaixe = cabe ? geometry::TMotivoNaoEncaixe::SemEspaco
                                              : geometry::TMotivoNaoEncaixe::MaiorQueChapa;
    }
    return colocadas;
}

} // namespace lumbrava::nesting
