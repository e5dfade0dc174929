#include "nesting/uNestApply.h"

#include <algorithm>

#include "bindings/gdiplus/Bitmap.h"
#include "bindings/gdiplus/Graphics.h"
#include "bindings/gdiplus/GraphicsPath.h"
#include "bindings/gdiplus/Matrix.h"
#include "bindings/gdiplus/Region.h"
#include "bindings/platform/Errors.h"
#include "bindings/platform/NumberFormat.h"
#include "geometry/uNestContour.h"
#include "geometry/uNestRefine.h"
#include "geometry/uNestSelection.h"
#include "geometry/uNestUnits.h"
#include "nesting/uNestCollision.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <numbers>
#include <vector>

namespace lumbrava::nesting {
namespace {

using platform::ComPtr;

constexpr const char *kDocumentoTrocado = "Volte ao documento original e recalcule a seleção.";
constexpr const char *kPecaAlterada =
    "Uma peça foi alterada. Recarregue e recalcule antes de aplicar.";
constexpr const char *kColisaoFinal =
    "Colisão detectada na chapa %d entre as peças %d e %d. Aplicação cancelada.";
constexpr const char *kForaDaChapa =
    "A peça %d da chapa %d sai da área útil da chapa. Aplicação cancelada.";
// What the final check allows a part past the margin of a shaped sheet: the document keeps
// positions in single precision or in its own unit, mm.
constexpr double kFolgaMargemFinalMm = 0.05;
constexpr const char *kFalhaColisaoFinal =
    "Falha na verificação final de colisão. Aplicação cancelada.";

// How far a shape may stand from where it was loaded and still count as untouched.
constexpr double kToleranciaPosicao = 0.00001; // document units
constexpr double kToleranciaTamanhoMm = 0.001;
constexpr double kToleranciaAngulo = 0.001; // degrees

// Outline of the sheet rectangles, mm (converted to the document's unit).
constexpr double kLarguraContornoChapaMm = 0.25;

// A sheet box read as the window reads it: the locale's number times the display unit's
// factor, the default taken in the display unit when the text is not a number.
double lerCaixa(const std::string &texto, double fatorUnidade, double padrao) {
    return platform::tryParseFloat(texto).value_or(padrao) * fatorUnidade;
}

bool pecaAlterada(const geometry::TPecaNesting &peca, double f) {
    if (!peca.ShapeRef)
        return true;
    vgcore::IVGShape &shape = *peca.ShapeRef;
    const double left = shape.leftX();
    const double top = shape.topY();
    const double width = shape.width();
    const double height = shape.height();
    const double angle = shape.rotationAngle();
    // Written so that a NaN read counts as a change.
    return !(std::abs(left - peca.OriginalLeft) <= kToleranciaPosicao) ||
           !(std::abs(top - peca.OriginalTop) <= kToleranciaPosicao) ||
           !(std::abs(width * f - peca.LarguraMm) <= kToleranciaTamanhoMm) ||
           !(std::abs(height * f - peca.AlturaMm) <= kToleranciaTamanhoMm) ||
           !(std::abs(angle - peca.AnguloInicial) <= kToleranciaAngulo);
}

// A point of the shape's geometry that moves with it: the first node of its curve form (of
// its first member that has one, for a group); the centre of its bounds when it has none.
vgcore::VGPoint pontoReferencia(vgcore::IVGShape &shape) {
    try {
        if (shape.type() == vgcore::kShapeGroup) {
            const ComPtr<vgcore::IVGShapes> membros = shape.shapes();
            for (int i = 1; membros && i <= membros->count(); ++i) {
                const ComPtr<vgcore::IVGShape> membro = membros->item(i);
                if (membro->type() != vgcore::kShapeGroup)
                    return pontoReferencia(*membro);
            }
        } else if (const ComPtr<vgcore::IVGCurve> curva = shape.displayCurve()) {
            const ComPtr<vgcore::IVGSubPaths> subs = curva->subPaths();
            if (subs && subs->count() > 0 && subs->item(1)->nodeCount() > 0) {
                const ComPtr<vgcore::IVGNode> no = subs->item(1)->node(1);
                return {no->x(), no->y()};
            }
        }
    } catch (const Error &) {
    }
    return {shape.leftX() + shape.width() / 2, shape.topY() - shape.height() / 2};
}

// Mirrors and turns a shape as the layout turns its piece; returns the turn in degrees,
// counter-clockwise (the document's sense).
double virar(vgcore::IVGShape &shape, const geometry::TPecaNesting &peca, double anguloInicial) {
    // The layout turns clockwise on screen (y down); the document's angle grows
    // counter-clockwise (y up), hence the subtraction.
    if (peca.Espelhada) {
        shape.mirror(vgcore::kMirrorLeftRight);
        shape.setRotationAngle(shape.rotationAngle() - peca.AnguloRotacao);
    } else {
        shape.setRotationAngle(anguloInicial - peca.AnguloRotacao);
    }
    return -peca.AnguloRotacao;
}

// The turn and mirror of the layout applied to a vector (no translation).
vgcore::VGPoint linear(vgcore::VGPoint p, bool espelhada, double graus) {
    if (espelhada)
        p.x = -p.x;
    const double r = graus * std::numbers::pi / 180.0;
    return {p.x * std::cos(r) - p.y * std::sin(r), p.x * std::sin(r) + p.y * std::cos(r)};
}

// Moves `forma` (the piece's shape or its duplicate) into the layout; the shapes riding with
// it undergo the same mirror, turn and move, so they keep their place on it.
void aplicarPeca(const geometry::TPecaNesting &peca, vgcore::IVGShape &forma,
                 const std::vector<ComPtr<vgcore::IVGShape>> &acompanhantes, double xChapa,
                 double f) {
    const vgcore::VGPoint antes = pontoReferencia(forma);
    std::vector<vgcore::VGPoint> antesAcomp;
    for (const auto &a : acompanhantes)
        antesAcomp.push_back(pontoReferencia(*a));

    const double giro = virar(forma, peca, peca.AnguloInicial);
    forma.setPosition(xChapa + peca.PosXMm / f, peca.PosYMm / f);
    if (acompanhantes.empty())
        return;
    // The piece's whole motion: p -> linear(p) + t.
    const vgcore::VGPoint depois = pontoReferencia(forma);
    const vgcore::VGPoint la = linear(antes, peca.Espelhada, giro);
    const vgcore::VGPoint t{depois.x - la.x, depois.y - la.y};
    for (std::size_t i = 0; i < acompanhantes.size(); ++i) {
        vgcore::IVGShape &a = *acompanhantes[i];
        virar(a, peca, a.rotationAngle());
        const vgcore::VGPoint alvo = linear(antesAcomp[i], peca.Espelhada, giro);
        const vgcore::VGPoint agora = pontoReferencia(a);
        const double dx = alvo.x + t.x - agora.x;
        const double dy = alvo.y + t.y - agora.y;
        a.setPosition(a.leftX() + dx, a.topY() - a.height() + dy);
    }
}

void desenharContornoChapa(vgcore::IVGApplication &application, double x, double wd, double hd,
                           double f, const geometry::SheetShape *forma) {
    const ComPtr<vgcore::IVGDocument> document = application.activeDocument();
    if (!document)
        throw HostError("No document is open.");
    if (forma) {
        std::vector<std::vector<vgcore::VGPoint>> figures;
        const auto add = [&](const geometry::RingMm &ring) {
            auto &figure = figures.emplace_back();
            for (const geometry::PointMm &p : ring)
                figure.push_back({x + p.x / f, p.y / f});
        };
        add(forma->outline);
        for (const auto &hole : forma->holes)
            add(hole);
        for (const auto &defect : forma->defects)
            add(defect);
        const ComPtr<vgcore::IVGShape> shape = document->activeLayer()->createPolygons(figures);
        const ComPtr<vgcore::IVGOutline> outline = shape->outline();
        outline->setWidth(kLarguraContornoChapaMm / f);
        outline->color()->setRGB(255, 0, 0);
        return;
    }
    const ComPtr<vgcore::IVGShape> rect =
        document->activeLayer()->createRectangle(x, 0, wd, hd, 0, 0, 0, 0);
    rect->fill()->remove();
    const ComPtr<vgcore::IVGOutline> outline = rect->outline();
    outline->setWidth(kLarguraContornoChapaMm / f);
    outline->color()->setRGB(255, 0, 0);
    rect->newRectangleCall();
}

// The undo group and the two settings of one apply: clean-up in the documented order, run
// on every path out. A failing clean-up step does not stop the later ones.
class GrupoAplicar {
public:
    GrupoAplicar(vgcore::IVGApplication &application, vgcore::IVGDocument &document)
        : application_(application), document_(document), switchA_(application.switchA()),
          referencia_(document.referencePoint()) {}
    GrupoAplicar(const GrupoAplicar &) = delete;
    GrupoAplicar &operator=(const GrupoAplicar &) = delete;

    void abrir() {
        document_.beginCommandGroup(kGrupoAplicar);
        aberto_ = true;
    }
    void concluir() { concluido_ = true; }

    // Runs the clean-up; rethrows its first failure unless `propagando` (an error is already
    // on its way out and takes precedence).
    void encerrar(bool propagando) {
        std::exception_ptr primeiro;
        const auto passo = [&](auto &&acao) {
            try {
                acao();
            } catch (...) {
                if (!primeiro)
                    primeiro = std::current_exception();
            }
        };
        const bool estavaAberto = aberto_;
        if (aberto_) {
            aberto_ = false;
            passo([&] { document_.endCommandGroup(); });
        }
        passo([&] { document_.setReferencePoint(referencia_); });
        passo([&] { application_.setSwitchA(switchA_); });
        if (!concluido_ && estavaAberto)
            passo([&] { document_.undo(1); });
        if (primeiro && !propagando)
            std::rethrow_exception(primeiro);
    }

private:
    vgcore::IVGApplication &application_;
    vgcore::IVGDocument &document_;
    const bool switchA_;
    const int referencia_;
    bool aberto_ = false;
    bool concluido_ = false;
};

} // namespace

namespace {

// The check of one sheet whose pieces stand in the document as `formas` (one per piece, in
// the sheet's order) with the shapes riding with each (`acompanhantes`).
void verificarColisao(const geometry::TChapaResultado &chapa,
                      const std::vector<ComPtr<vgcore::IVGShape>> &formas,
                      const std::vector<std::vector<ComPtr<vgcore::IVGShape>>> &acompanhantes,
                      double fatorDocumento, bool permitirVazados,
                      const platform::ComPtr<vgcore::IVGApplication> &application,
                      const geometry::TOpcoesContorno &opcoesContorno,
                      const TAreaUtil *areaUtil = nullptr, double xChapaMm = 0) {
    const double f = fatorDocumento;
    gdiplus::Bitmap bitmap(1, 1, gdiplus::PixelFormat::Format32bppARGB);
    const std::unique_ptr<gdiplus::Graphics> graphics = gdiplus::Graphics::FromImage(bitmap);
    if (!graphics)
        throw Error(kFalhaColisaoFinal);

    std::vector<std::unique_ptr<gdiplus::Region>> regioes;
    std::vector<gdiplus::RectF> caixas;
    regioes.reserve(chapa.Pecas.size());
    caixas.reserve(chapa.Pecas.size());
    for (std::size_t i = 0; i < chapa.Pecas.size(); ++i) {
        const ComPtr<vgcore::IVGShape> &forma = formas[i];
        if (!forma)
            throw Error(kPecaAlterada);
        // The part as the run read it: its shape and those riding with it, as one outline.
        std::vector<ComPtr<vgcore::IVGShape>> parte{forma};
        parte.insert(parte.end(), acompanhantes[i].begin(), acompanhantes[i].end());
        const std::unique_ptr<gdiplus::GraphicsPath> contorno =
            geometry::ContornoDaParte(parte, f, application, opcoesContorno);
        gdiplus::RectF caixa;
        if (contorno->GetBounds(&caixa) != gdiplus::Status::Ok)
            throw Error(kFalhaColisaoFinal);
        std::unique_ptr<gdiplus::Region> regiao =
            geometry::RegionFromPath(*contorno, permitirVazados);
        if (areaUtil) {
            gdiplus::Region naChapa(*regiao);
            naChapa.Translate(static_cast<float>(-xChapaMm), 0.0f);
            if (!RegiaoNaAreaUtil(*areaUtil, naChapa, *graphics, kFalhaColisaoFinal))
                throw Error(platform::formatText(kForaDaChapa, static_cast<int>(i + 1),
                                                 chapa.Numero));
        }

        for (std::size_t j = 0; j < i; ++j) {
            const gdiplus::RectF &outra = caixas[j];
            // Boxes that only touch do not overlap.
            const bool caixasSobrepostas =
                caixa.GetLeft() < outra.GetRight() && outra.GetLeft() < caixa.GetRight() &&
                caixa.GetTop() < outra.GetBottom() && outra.GetTop() < caixa.GetBottom();
            if (!caixasSobrepostas)
                continue;
            if (RegioesSobrepostas(*regiao, *regioes[j], *graphics, kFalhaColisaoFinal)) {
                throw Error(platform::formatText(kColisaoFinal, chapa.Numero,
                                                 static_cast<int>(j + 1), static_cast<int>(i + 1)));
            }
        }
        caixas.push_back(caixa);
        regioes.push_back(std::move(regiao));
    }
}

} // namespace

double EsquerdaChapa(const std::vector<std::unique_ptr<geometry::TChapaResultado>> &chapas,
                     std::size_t k, double larguraMm, double f) {
    const bool proprias = std::any_of(chapas.begin(), chapas.end(), [](const auto &c) {
        return c && c->LarguraChapaMm > 0;
    });
    if (!proprias)
        return static_cast<double>(k) * (larguraMm / f + kIntervaloChapasMm / f);
    double x = 0;
    for (std::size_t j = 0; j < k && j < chapas.size(); ++j)
        x += geometry::LarguraDaChapa(*chapas[j], larguraMm) / f + kIntervaloChapasMm / f;
    return x;
}

bool AplicarChapas(const platform::ComPtr<vgcore::IVGApplication> &application,
                   const platform::ComPtr<vgcore::IVGDocument> &sourceDocument,
                   const std::vector<std::unique_ptr<geometry::TChapaResultado>> &chapas,
                   const TOpcoesAplicar &opcoes,
                   std::vector<std::vector<ComPtr<vgcore::IVGShape>>> *aplicadas,
                   std::vector<std::vector<std::size_t>> *partes) {
    if (!application || chapas.empty())
        return false;

    const double wMm =
        lerCaixa(opcoes.LarguraTexto, opcoes.FatorUnidade, geometry::kPadraoLarguraMm);
    const double hMm = lerCaixa(opcoes.AlturaTexto, opcoes.FatorUnidade, geometry::kPadraoAlturaMm);
    const double f = geometry::FatorUnidadeDocumento(application);

    const ComPtr<vgcore::IVGDocument> document = application->activeDocument();
    if (!document || !sourceDocument || document.get() != sourceDocument.get())
        throw Error(kDocumentoTrocado);

    for (const auto &chapa : chapas)
        for (const geometry::TPecaNesting *peca : chapa->Pecas) {
            if (peca == nullptr || pecaAlterada(*peca, f))
                throw Error(kPecaAlterada);
            for (const auto &a : peca->Acompanhantes)
                if (pecaAlterada(*a, f))
                    throw Error(kPecaAlterada);
        }

    GrupoAplicar grupo(*application, *document);
    std::vector<std::vector<ComPtr<vgcore::IVGShape>>> formas(chapas.size());
    std::vector<std::vector<std::vector<ComPtr<vgcore::IVGShape>>>> acomp(chapas.size());
    try {
        grupo.abrir();
        application->setSwitchA(true);
        document->setReferencePoint(vgcore::kReferenceBottomLeft);

        // Every copy is duplicated from its shape, and the shapes riding with it, before
        // anything moves, so each starts where the drawing has its original.
        for (std::size_t i = 0; i < chapas.size(); ++i)
            for (const geometry::TPecaNesting *peca : chapas[i]->Pecas) {
                const bool copia = peca->Copia > 0;
                formas[i].push_back(copia ? peca->ShapeRef->duplicate(0, 0) : peca->ShapeRef);
                auto &lista = acomp[i].emplace_back();
                for (const auto &a : peca->Acompanhantes)
                    lista.push_back(copia ? a->ShapeRef->duplicate(0, 0) : a->ShapeRef);
            }

        // Each sheet's own shape (one taken from a stock), else the job's.
        const geometry::SheetShape *areaDe = nullptr;
        std::shared_ptr<const TAreaUtil> areaUtil;
        for (std::size_t i = 0; i < chapas.size(); ++i) {
            const geometry::TChapaResultado &chapa = *chapas[i];
            const geometry::SheetShape *forma =
                chapa.Forma ? chapa.Forma.get() : opcoes.Forma.get();
            if (forma != areaDe) {
                areaDe = forma;
                areaUtil = forma ? CriarAreaUtil(*forma, std::max(0.0, opcoes.MargemMm -
                                                                          kFolgaMargemFinalMm))
                                 : nullptr;
            }
            const double wd = geometry::LarguraDaChapa(chapa, wMm) / f;
            const double hd = geometry::AlturaDaChapa(chapa, hMm) / f;
            const double x = EsquerdaChapa(chapas, i, wMm, f);
            for (std::size_t k = 0; k < chapa.Pecas.size(); ++k) {
                const auto &ficam = opcoes.FicamNoLugar;
                if (i == 0 && chapa.Pecas[k]->Copia == 0 &&
                    std::find(ficam.begin(), ficam.end(), chapa.Pecas[k]) != ficam.end())
                    continue;
                aplicarPeca(*chapa.Pecas[k], *formas[i][k], acomp[i][k], x, f);
            }
            verificarColisao(chapa, formas[i], acomp[i], f, opcoes.PermitirVazados, application,
                             opcoes.Contorno, areaUtil.get(), x * f);
            if (opcoes.DesenharContornoChapa)
                desenharContornoChapa(*application, x, wd, hd, f, forma);
        }
        grupo.concluir();
    } catch (...) {
        grupo.encerrar(true);
        throw;
    }
    grupo.encerrar(false);
    if (aplicadas) {
        aplicadas->assign(chapas.size(), {});
        for (std::size_t i = 0; i < chapas.size(); ++i)
            for (std::size_t k = 0; k < formas[i].size(); ++k) {
                (*aplicadas)[i].push_back(formas[i][k]);
                for (const auto &a : acomp[i][k])
                    (*aplicadas)[i].push_back(a);
            }
    }
    if (partes) {
        partes->assign(chapas.size(), {});
        for (std::size_t i = 0; i < chapas.size(); ++i)
            for (std::size_t k = 0; k < formas[i].size(); ++k)
                (*partes)[i].insert((*partes)[i].end(), 1 + acomp[i][k].size(), k);
    }

    if (const ComPtr<vgcore::IVGWindow> window = application->activeWindow())
        window->refresh();
    return true;
}

} // namespace lumbrava::nesting
