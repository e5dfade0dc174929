#include "nesting/uNestRun.h"

#include "bindings/gdiplus/Bitmap.h"
#include "bindings/gdiplus/Graphics.h"
#include "bindings/platform/Errors.h"
#include "bindings/platform/NumberFormat.h"
#include "bindings/platform/Services.h"
#include "i18n/uNestI18n.h"
#include "nesting/uNestAngles.h"
#include "nesting/uNestCollision.h"
#include "nesting/uNestMasks.h"
#include "nesting/uNestRaster.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <unordered_map>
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

// The run's shared state: the sheet being filled, the piece being placed, its best
// candidate so far and the profile figures.
class Encaixe {
public:
    Encaixe(const TParametrosEncaixe &p, const TControleEncaixe &c, TResultadoEncaixe &out)
        : parametros_(p), controle_(c), resultado_(out) {}

    void executar(std::vector<std::unique_ptr<TPecaNesting>> &pecas);

private:
    std::uint32_t agora() const {
        return controle_.Relogio ? controle_.Relogio() : platform::tickCount();
    }
    // Elapsed milliseconds since `desde`, modulo the 32-bit wrap of the tick count.
    std::uint64_t desde(std::uint32_t desde) const {
        return static_cast<std::uint32_t>(agora() - desde);
    }

    double AvaliarAngulo(double angle, double limit);
    void colocar(TPecaNesting &peca);

    const TParametrosEncaixe &parametros_;
    const TControleEncaixe &controle_;
    TResultadoEncaixe &resultado_;

    TFolhaColisao folha_;
    // The rotations a driving search chose, by piece (TControleEncaixe::PieceAngles).
    std::unordered_map<const TPecaNesting *, const std::vector<double> *> pieceAngles_;
    int modoOrigem_ = 0;
    std::int32_t gridCols_ = 0;
    std::int32_t gridRows_ = 0;
    std::optional<TRasterBits> gridChapa_;
    std::optional<gdiplus::Bitmap> collisionBitmap_;
    std::unique_ptr<gdiplus::Graphics> collisionGraphics_;
    std::unique_ptr<TChapaResultado> chapaAtual_;

    TPecaNesting *peca_ = nullptr;
    bool testarEspelhada_ = false;
    std::unique_ptr<TMascaraRotacao> melhorMascara_;
    std::int32_t melhorGx_ = -1;
    std::int32_t melhorGy_ = -1;
    double melhorScore_ = kSemCandidato;

    std::int32_t linhaMaxima_ = 0;
    std::int32_t colunaMaxima_ = 0;
};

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

    modoOrigem_ = (p.ModoOrigem >= 0 && p.ModoOrigem <= 3) ? p.ModoOrigem : 0;
    folha_ = TFolhaColisao{p.MargemMm, kCelulaMm,       p.ChapaLMm,
                           p.ChapaAMm, p.EspacamentoMm, p.PermitirVazados};

    const double colunas = std::floor((p.ChapaLMm - 2 * p.MargemMm) / kCelulaMm);
    const double linhas = std::floor((p.ChapaAMm - 2 * p.MargemMm) / kCelulaMm);
    if (colunas < 1 || linhas < 1)
        return;
    gridCols_ = static_cast<std::int32_t>(colunas);
    gridRows_ = static_cast<std::int32_t>(linhas);
    resultado_.GridCols = gridCols_;
    resultado_.GridRows = gridRows_;

    const bool automatico = p.ModoAngulo == kModoAnguloAutomatico;
    const std::vector<int> angulos = AngulosDoModo(p.ModoAngulo);

    collisionBitmap_.emplace(1, 1, gdiplus::PixelFormat::Format32bppARGB);
    collisionGraphics_ = gdiplus::Graphics::FromImage(*collisionBitmap_);
    std::int32_t proximoNumero = 1;

    std::vector<TPecaNesting *> pendentes;
    pendentes.reserve(pecas.size());
    if (controle_.Order.empty()) {
        for (auto &peca : pecas)
            pendentes.push_back(peca.get());
        OrdenarPecas(pendentes, p.DividirPorCor);
    } else {
        for (std::size_t i : controle_.Order)
            pendentes.push_back(pecas.at(i).get());
    }
    if (!controle_.PieceAngles.empty())
        for (std::size_t i = 0; i < pecas.size() && i < controle_.PieceAngles.size(); ++i)
            pieceAngles_[pecas[i].get()] = &controle_.PieceAngles[i];

    const TAngleCost custo = [this](double angle, double limit) {
        return AvaliarAngulo(angle, limit);
    };

    std::vector<TPecaNesting *> adiadas;
    while (!pendentes.empty()) {
        if (gridChapa_)
            gridChapa_->Clear();
        else
            gridChapa_.emplace(gridCols_, gridRows_);

        chapaAtual_ = std::make_unique<TChapaResultado>();
        chapaAtual_->Numero = proximoNumero;
        const std::int32_t cor = pendentes.front()->CorRGB;
        chapaAtual_->IdentificadorCor = IdentificadorCorChapa(cor, p.DividirPorCor);

        adiadas.clear();
        int colocadas = 0;
        linhaMaxima_ = 0;
        colunaMaxima_ = 0;
        const std::string processando = i18n::Translate("processing");

        for (std::size_t j = 0; j < pendentes.size(); ++j) {
            if (controle_.Stop && controle_.Stop->load(std::memory_order_relaxed)) {
                resultado_.Stopped = true;
                return;
            }
            TPecaNesting &peca = *pendentes[j];
            peca_ = &peca;
            peca.Encaixou = false;
            if (p.DividirPorCor && peca.CorRGB != cor) {
                adiadas.push_back(&peca);
                continue;
            }
            if (controle_.Progresso)
                controle_.Progresso(platform::formatText(processando, chapaAtual_->Numero, j + 1,
                                                         pendentes.size()));

            melhorMascara_.reset();
            melhorGx_ = -1;
            melhorGy_ = -1;
            melhorScore_ = kSemCandidato;

            // A piece without an outline has nothing to place; it stays pending.
            const auto escolha = pieceAngles_.find(&peca);
            if (peca.PathOriginal && escolha != pieceAngles_.end() && !escolha->second->empty()) {
                for (int l = 0; l <= (p.PermitirEspelhar ? 1 : 0); ++l) {
                    testarEspelhada_ = l == 1;
                    for (double a : *escolha->second)
                        AvaliarAngulo(a, melhorScore_);
                }
            }
            if (peca.PathOriginal && !melhorMascara_) {
                for (int l = 0; l <= (p.PermitirEspelhar ? 1 : 0); ++l) {
                    testarEspelhada_ = l == 1;
                    if (automatico)
                        BuscarMelhorAngulo(custo, colocadas == 0);
                    else
                        for (int a : angulos)
                            AvaliarAngulo(a, melhorScore_);
                }
            }

            if (melhorMascara_) {
                colocar(peca);
                ++colocadas;
            } else {
                adiadas.push_back(&peca);
            }
            melhorMascara_.reset();
        }

        if (colocadas > 0) {
            TChapaResultado &chapa = *chapaAtual_;
            chapa.AlturaOcupadaMm = p.MargemMm + linhaMaxima_ * kCelulaMm;
            chapa.LarguraOcupadaMm = p.MargemMm + colunaMaxima_ * kCelulaMm;
            if (p.ChapaLMm * p.ChapaAMm > 0)
                chapa.Aproveitamento = chapa.AreaUtilMm / (p.ChapaLMm * p.ChapaAMm) * 100;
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
}

double Encaixe::AvaliarAngulo(double angle, double limit) {
    double result = kSemCandidato;
    const double bound = std::min(limit, melhorScore_);

    std::uint32_t stageTick = agora();
    std::unique_ptr<TMascaraRotacao> m = CriarMascaraRotacao(
        *peca_->PathOriginal, angle, testarEspelhada_, kCelulaMm, parametros_.EspacamentoMm,
        parametros_.PermitirVazados, bound, gridCols_, gridRows_);
    resultado_.MaskTick += desde(stageTick);
    if (!m)
        return result;

    ++resultado_.MaskCount;
    if (m->Cols > gridCols_ || m->Rows > gridRows_) {
        // Counted as scan time, the mask building included.
        resultado_.ScanTick += desde(stageTick);
        return result;
    }

    stageTick = agora();
    const bool topo = modoOrigem_ == 1 || modoOrigem_ == 3;
    const bool direita = modoOrigem_ == 2 || modoOrigem_ == 3;
    const bool automatico = parametros_.ModoAngulo == kModoAnguloAutomatico;
    const std::vector<geometry::TPecaNesting *> &colocadas = chapaAtual_->Pecas;
    bool melhorou = false;

    for (std::int32_t y = 0; y <= gridRows_ - m->Rows; ++y) {
        const double inicioLinha = static_cast<double>(y + m->Rows) * 10000.0 + y * 100.0;
        if (inicioLinha >= bound)
            break;
        const std::int32_t gy = topo ? gridRows_ - m->Rows - y : y;
        bool achou = false;
        for (std::int32_t x = 0; x <= gridCols_ - m->Cols; ++x) {
            const double s = inicioLinha + x;
            if (s >= bound)
                break;
            const std::int32_t gx = direita ? gridCols_ - m->Cols - x : x;
            ++resultado_.FitCount;
            if (gridChapa_->Fits(m->Bits.get(), gx, gy) &&
                GeometriaCabe(folha_, colocadas, *m, gx, gy, *collisionGraphics_)) {
                result = s;
                if (automatico)
                    result += m->AlturaMm / (parametros_.ChapaAMm + 1) * 0.01;
                if (melhorScore_ > result) {
                    melhorMascara_ = std::move(m);
                    melhorScore_ = result;
                    melhorGx_ = gx;
                    melhorGy_ = gy;
                    melhorou = true;
                }
                achou = true;
                break;
            }
        }
        if (achou)
            break;
    }

    if (!melhorou)
        resultado_.ScanTick += desde(stageTick);
    return result;
}

void Encaixe::colocar(TPecaNesting &peca) {
    const TMascaraRotacao &m = *melhorMascara_;
    peca.Encaixou = true;
    peca.IndiceChapa = chapaAtual_->Numero;
    peca.AnguloRotacao = m.Angulo;
    peca.Espelhada = m.Espelhada;
    peca.LarguraRotacionadaMm = m.LarguraMm;
    peca.AlturaRotacionadaMm = m.AlturaMm;
    peca.PathFinal = m.PathRotacionado->Clone();
    peca.PosXMm = parametros_.MargemMm + melhorGx_ * kCelulaMm + m.OffsetInternoX;
    peca.PosYMm = parametros_.MargemMm + melhorGy_ * kCelulaMm + m.OffsetInternoY;
    gridChapa_->Place(m.Bits.get(), melhorGx_, melhorGy_);
    linhaMaxima_ = std::max(linhaMaxima_, melhorGy_ + m.Rows);
    colunaMaxima_ = std::max(colunaMaxima_, melhorGx_ + m.Cols);
    chapaAtual_->Pecas.push_back(&peca);
    chapaAtual_->AreaUtilMm += peca.AreaMm;
}

} // namespace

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
    return platform::formatText("Tempo de cálculo: %.1f s",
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
