#include "nesting/uNestApply.h"

#include "bindings/gdiplus/Bitmap.h"
#include "bindings/gdiplus/Graphics.h"
#include "bindings/gdiplus/GraphicsPath.h"
#include "bindings/gdiplus/Matrix.h"
#include "bindings/gdiplus/Region.h"
#include "bindings/platform/Errors.h"
#include "bindings/platform/NumberFormat.h"
#include "geometry/uNestContour.h"
#include "geometry/uNestRefine.h"
#include "geometry/uNestUnits.h"
#include "nesting/uNestCollision.h"

#include <cmath>
#include <exception>

namespace lumbrava::nesting {
namespace {

using platform::ComPtr;

constexpr const char *kDocumentoTrocado = "Volte ao documento original e recalcule a seleção.";
constexpr const char *kPecaAlterada =
    "Uma peça foi alterada. Recarregue e recalcule antes de aplicar.";
constexpr const char *kColisaoFinal =
    "Colisão detectada na chapa %d entre as peças %d e %d. Aplicação cancelada.";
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

void aplicarPeca(const geometry::TPecaNesting &peca, double xChapa, double f) {
    vgcore::IVGShape &shape = *peca.ShapeRef;
    // The layout turns clockwise on screen (y down); the document's angle grows
    // counter-clockwise (y up), hence the subtraction.
    if (peca.Espelhada) {
        shape.mirror(vgcore::kMirrorLeftRight);
        shape.setRotationAngle(shape.rotationAngle() - peca.AnguloRotacao);
    } else {
        shape.setRotationAngle(peca.AnguloInicial - peca.AnguloRotacao);
    }
    shape.setPosition(xChapa + peca.PosXMm / f, peca.PosYMm / f);
}

void desenharContornoChapa(vgcore::IVGApplication &application, double x, double wd, double hd,
                           double f) {
    const ComPtr<vgcore::IVGDocument> document = application.activeDocument();
    if (!document)
        throw HostError("No document is open.");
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

void VerificarColisaoFinal(const geometry::TChapaResultado &chapa, double fatorDocumento,
                           bool permitirVazados,
                           const platform::ComPtr<vgcore::IVGApplication> &application) {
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
        const geometry::TPecaNesting &peca = *chapa.Pecas[i];
        if (!peca.ShapeRef)
            throw Error(kPecaAlterada);
        const std::unique_ptr<gdiplus::GraphicsPath> contorno =
            geometry::ExtrairContorno(peca.ShapeRef, f, application);
        const double left = peca.ShapeRef->leftX();
        const double top = peca.ShapeRef->topY();
        // Piece frame (y down from the shape's top) to absolute document millimetres, y up.
        const gdiplus::Matrix paraDocumento(1.0f, 0.0f, 0.0f, -1.0f, static_cast<float>(left * f),
                                            static_cast<float>(top * f));
        if (contorno->Transform(paraDocumento) != gdiplus::Status::Ok)
            throw Error(kFalhaColisaoFinal);
        gdiplus::RectF caixa;
        if (contorno->GetBounds(&caixa) != gdiplus::Status::Ok)
            throw Error(kFalhaColisaoFinal);
        std::unique_ptr<gdiplus::Region> regiao =
            geometry::RegionFromPath(*contorno, permitirVazados);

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

bool AplicarChapas(const platform::ComPtr<vgcore::IVGApplication> &application,
                   const platform::ComPtr<vgcore::IVGDocument> &sourceDocument,
                   const std::vector<std::unique_ptr<geometry::TChapaResultado>> &chapas,
                   const TOpcoesAplicar &opcoes) {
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
        for (const geometry::TPecaNesting *peca : chapa->Pecas)
            if (peca == nullptr || pecaAlterada(*peca, f))
                throw Error(kPecaAlterada);

    GrupoAplicar grupo(*application, *document);
    try {
        grupo.abrir();
        application->setSwitchA(true);
        document->setReferencePoint(vgcore::kReferenceBottomLeft);

        const double wd = wMm / f;
        const double hd = hMm / f;
        const double gap = kIntervaloChapasMm / f;
        for (std::size_t i = 0; i < chapas.size(); ++i) {
            const geometry::TChapaResultado &chapa = *chapas[i];
            const double x = static_cast<double>(i) * (wd + gap);
            for (const geometry::TPecaNesting *peca : chapa.Pecas)
                aplicarPeca(*peca, x, f);
            VerificarColisaoFinal(chapa, f, opcoes.PermitirVazados, application);
            if (opcoes.DesenharContornoChapa)
                desenharContornoChapa(*application, x, wd, hd, f);
        }
        grupo.concluir();
    } catch (...) {
        grupo.encerrar(true);
        throw;
    }
    grupo.encerrar(false);

    if (const ComPtr<vgcore::IVGWindow> window = application->activeWindow())
        window->refresh();
    return true;
}

} // namespace lumbrava::nesting
