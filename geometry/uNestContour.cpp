#include "geometry/uNestContour.h"

#include "bindings/gdiplus/Region.h"
#include "bindings/platform/Errors.h"
#include "bindings/platform/NumberFormat.h"
#include "geometry/uNestRefine.h"
#include "host/uNestLog.h"

#include <cmath>
#include <exception>
#include <limits>
#include <vector>

namespace lumbrava::geometry {

namespace {

using platform::ComPtr;
using namespace lumbrava::vgcore;

// Flatness of curved segments: a squared distance, so within about 0.1 mm of the curve.
constexpr double kToleranciaCurva = 0.01;
constexpr int kProfundidadeCurva = 10;

// A piece coordinate in single precision. One beyond its range would turn infinite (and the
// conversion is undefined), so it is refused like any non-finite number.
float simples(double v) {
    if (!(std::fabs(v) <= std::numeric_limits<float>::max()))
        throw ArgumentError("A geometria exige valores finitos.");
    return static_cast<float>(v);
}

gdiplus::PointF pontoF(const TNestPoint &p) {
    return {p.X, p.Y};
}

// Appends the figures of one shape and everything inside it to one path.
class LeitorContorno {
public:
    LeitorContorno(gdiplus::GraphicsPath &path, double factor, double left, double top,
                   ComPtr<IVGApplication> application)
        : path_(path), factor_(factor), left_(left), top_(top),
          application_(std::move(application)) {}

    void AdicionarForma(const ComPtr<IVGShape> &shape, int depth) {
        if (depth > kProfundidadeMaxima)
            throw Error("Aninhamento excessivo de grupos.");
        const int tipo = shape->type();
        switch (tipo) {
        case kShapeText:
            adicionarTexto(shape, depth);
            break;
        case kShapeGroup:
            adicionarGrupo(shape, depth);
            break;
        default:
            adicionarCurva(shape, tipo);
            break;
        }
    }

private:
    void adicionarTexto(const ComPtr<IVGShape> &shape, int depth) {
        ComPtr<IVGShapeRange> selecao;
        if (application_)
            selecao = application_->activeSelectionRange();
        ComPtr<IVGShape> copia;
        std::exception_ptr erro;
        try {
            copia = shape->duplicate(0, 0);
            copia->convertToCurves();
            if (copia->type() == kShapeText)
                RecusarContorno(shape, "a conversão do texto não produziu curvas");
            AdicionarForma(copia, depth + 1);
        } catch (...) {
            erro = std::current_exception();
        }
        // The document and its selection are put back as they were, also after an error;
        // a failure here is reported only when nothing failed before.
        try {
            if (copia)
                copia->deleteShape();
        } catch (...) {
            if (!erro)
                erro = std::current_exception();
        }
        try {
            if (selecao)
                selecao->createSelection();
        } catch (...) {
            if (!erro)
                erro = std::current_exception();
        }
        if (erro)
            std::rethrow_exception(erro);
    }

    void adicionarGrupo(const ComPtr<IVGShape> &shape, int depth) {
        const ComPtr<IVGShapes> membros = shape->shapes();
        const int count = membros ? membros->count() : 0;
        if (count == 0)
            RecusarContorno(shape, "grupo vazio");
        for (int i = 1; i <= count; ++i)
            AdicionarForma(membros->item(i), depth + 1);
    }

    void adicionarCurva(const ComPtr<IVGShape> &shape, int tipo) {
        ComPtr<IVGCurve> curva;
        if (tipo == kShapeCurve) {
            curva = shape->curve();
        } else {
            try {
                curva = shape->displayCurve();
            } catch (const Error &) {
                curva.reset();
            }
        }
        if (!curva)
            RecusarContorno(shape, "curva indisponível");
        const ComPtr<IVGSubPaths> subPaths = curva->subPaths();
        const int count = subPaths ? subPaths->count() : 0;
        if (count == 0)
            RecusarContorno(shape, "curva vazia");

        // Every subpath is checked before anything is added: an open one is never closed.
        std::vector<ComPtr<IVGSubPath>> itens;
        itens.reserve(static_cast<std::size_t>(count));
        for (int i = 1; i <= count; ++i) {
            ComPtr<IVGSubPath> sub = subPaths->item(i);
            const ComPtr<IVGSegments> segmentos = sub->segments();
            if (!sub->closed() || !segmentos || segmentos->count() < 1)
                RecusarContorno(shape, "subcontorno aberto ou sem segmentos");
            itens.push_back(std::move(sub));
        }
        // The piece path reads its figures even-odd. A non-zero filled curve whose contours
        // fill more than that reading shows (a contour inside another turning the same way,
        // crossing contours) is replaced by the outline of the area it really fills.
        if (!curva->windingFill()) {
            for (const ComPtr<IVGSubPath> &sub : itens)
                adicionarFigura(path_, sub);
            return;
        }
        gdiplus::GraphicsPath proprio(gdiplus::FillMode::Winding);
        for (const ComPtr<IVGSubPath> &sub : itens)
            adicionarFigura(proprio, sub);
        if (!mesmaAreaParOuImpar(proprio) && preenchida(shape))
            CheckGdipStatus(proprio.Outline());
        CheckGdipStatus(path_.AddPath(proprio, false));
    }

    // Whether the shape shows a fill. An unfilled one shows only its lines, and nested lines
    // cut a hole whatever the rule; one whose fill cannot be read counts as filled.
    static bool preenchida(const ComPtr<IVGShape> &shape) {
        try {
            return shape->fill()->type() != kFillNone;
        } catch (const Error &) {
            return true;
        }
    }

    // Whether the winding path fills the same area when read even-odd.
    static bool mesmaAreaParOuImpar(gdiplus::GraphicsPath &path) {
        gdiplus::Region diferenca(path);
        CheckGdipStatus(path.SetFillMode(gdiplus::FillMode::Alternate));
        const gdiplus::Region parOuImpar(path);
        CheckGdipStatus(path.SetFillMode(gdiplus::FillMode::Winding));
        CheckGdipStatus(diferenca.GetLastStatus());
        CheckGdipStatus(parOuImpar.GetLastStatus());
        CheckGdipStatus(diferenca.Xor(parOuImpar));
        return diferenca.IsEmpty();
    }

    void adicionarFigura(gdiplus::GraphicsPath &path, const ComPtr<IVGSubPath> &sub) {
        CheckGdipStatus(path.StartFigure());
        const ComPtr<IVGSegments> segmentos = sub->segments();
        const int count = segmentos->count();
        for (int i = 1; i <= count; ++i) {
            const ComPtr<IVGSegment> segmento = segmentos->item(i);
            const ComPtr<IVGNode> inicio = segmento->startNode();
            const ComPtr<IVGNode> fim = segmento->endNode();
            const TNestPoint p0 = ponto(inicio->x(), inicio->y());
            const TNestPoint p3 = ponto(fim->x(), fim->y());
            if (segmento->type() == kSegmentLine) {
                CheckGdipStatus(path.AddLine(pontoF(p0), pontoF(p3)));
                continue;
            }
            const VGPoint c1 = segmento->startControlPoint();
            const VGPoint c2 = segmento->endControlPoint();
            const TNestPoints linha = FlattenCubic(p0, ponto(c1.x, c1.y), ponto(c2.x, c2.y), p3,
                                                   kToleranciaCurva, kProfundidadeCurva);
            std::vector<gdiplus::PointF> pontos;
            pontos.reserve(linha.size());
            for (const TNestPoint &p : linha)
                pontos.push_back(pontoF(p));
            CheckGdipStatus(path.AddLines(pontos));
        }
        CheckGdipStatus(path.CloseFigure());
    }

    TNestPoint ponto(double x, double y) const { return PontoPeca(x, y, factor_, left_, top_); }

    gdiplus::GraphicsPath &path_;
    double factor_;
    double left_;
    double top_;
    ComPtr<IVGApplication> application_;
};

} // namespace

TNestPoint PontoPeca(double x, double y, double Factor, double L, double T) {
    return NestPoint(simples(x * Factor - L), simples(T - y * Factor));
}

void RecusarContorno(const platform::ComPtr<vgcore::IVGShape> &Shape, const std::string &Reason) {
    const int tipo = Shape->type();
    host::NestLog(platform::formatText("Contorno recusado: tipo=%d; %s", tipo, Reason));
    throw Error(platform::formatText(
        "Não foi possível ler o contorno real de um objeto (tipo %d): %s. Converta esse objeto "
        "em curvas fechadas e recalcule. Nenhuma caixa substituta será usada.",
        tipo, Reason));
}

std::unique_ptr<gdiplus::GraphicsPath>
ExtrairContorno(const platform::ComPtr<vgcore::IVGShape> &Shape, double Factor,
                const platform::ComPtr<vgcore::IVGApplication> &Application) {
    auto path = std::make_unique<gdiplus::GraphicsPath>(gdiplus::FillMode::Alternate);
    const double left = Shape->leftX() * Factor;
    const double top = Shape->topY() * Factor;
    LeitorContorno(*path, Factor, left, top, Application).AdicionarForma(Shape, 0);
    if (path->GetPointCount() < 3)
        throw Error("Geometria vazia ou degenerada.");
    return path;
}

} // namespace lumbrava::geometry
