#include "geometry/uNestContour.h"

#include "bindings/gdiplus/Region.h"
#include "bindings/platform/Errors.h"
#include "bindings/platform/NumberFormat.h"
#include "diagnostics/uNestLog.h"
#include "geometry/OutlineChains.h"
#include "geometry/Polygon.h"
#include "geometry/uNestRefine.h"

#include <cmath>
#include <algorithm>
#include <exception>
#include <limits>
#include <optional>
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

// Where segment cd crosses segment ab, as a fraction of cd; none when they do not cross or
// run parallel.
std::optional<double> corte(const gdiplus::PointF &c, const gdiplus::PointF &d,
                            const gdiplus::PointF &a, const gdiplus::PointF &b) {
    const double rx = static_cast<double>(d.X) - c.X, ry = static_cast<double>(d.Y) - c.Y;
    const double sx = static_cast<double>(b.X) - a.X, sy = static_cast<double>(b.Y) - a.Y;
    const double den = rx * sy - ry * sx;
    if (den == 0)
        return std::nullopt;
    const double qx = static_cast<double>(a.X) - c.X, qy = static_cast<double>(a.Y) - c.Y;
    const double t = (qx * sy - qy * sx) / den;
    const double u = (qx * ry - qy * rx) / den;
    if (t < 0 || t > 1 || u < 0 || u > 1)
        return std::nullopt;
    return t;
}

double distancia(const gdiplus::PointF &p, const gdiplus::PointF &a, const gdiplus::PointF &b) {
    const double vx = static_cast<double>(b.X) - a.X, vy = static_cast<double>(b.Y) - a.Y;
    const double wx = static_cast<double>(p.X) - a.X, wy = static_cast<double>(p.Y) - a.Y;
    const double l2 = vx * vx + vy * vy;
    const double t = l2 > 0 ? std::clamp((wx * vx + wy * vy) / l2, 0.0, 1.0) : 0.0;
    return std::hypot(wx - t * vx, wy - t * vy);
}

bool dentroOuSobre(const std::vector<std::vector<gdiplus::PointF>> &figuras,
                   const gdiplus::PointF &p, double tolerancia) {
    for (const std::vector<gdiplus::PointF> &figura : figuras)
        if (!figura.empty() && insideEvenOdd(figura, p))
            return true;
    for (const std::vector<gdiplus::PointF> &figura : figuras)
        for (std::size_t i = 0; i < figura.size(); ++i)
            if (distancia(p, figura[i], figura[(i + 1) % figura.size()]) <= tolerancia)
                return true;
    return false;
}

[[noreturn]] void recusarAberta(int tipo) {
    RecusarContorno(tipo, "subcontorno aberto ou sem segmentos");
}

// Appends the figures of one shape and everything inside it to one path.
class LeitorContorno {
public:
    LeitorContorno(gdiplus::GraphicsPath &path, double factor, double left, double top,
                   ComPtr<IVGApplication> application, const TOpcoesContorno &opcoes)
        : path_(path), factor_(factor), left_(left), top_(top),
          application_(std::move(application)), opcoes_(opcoes) {}

    // A member of a group that shows nothing (an empty or blank text, an empty path or
    // group) adds nothing, as a top-level shape that shows nothing is not selected.
    void AdicionarForma(const ComPtr<IVGShape> &shape, int depth, bool membro = false) {
        if (depth > kProfundidadeMaxima)
            throw Error("Aninhamento excessivo de grupos.");
        const int tipo = shape->type();
        switch (tipo) {
        case kShapeText:
            adicionarTexto(shape, depth, membro);
            break;
        case kShapeGroup:
            adicionarGrupo(shape, depth, membro);
            break;
        default:
            adicionarCurva(shape, tipo, membro);
            break;
        }
    }

    // Refuses the first open subpath that does not lie inside the closed figures of the path
    // or on their outlines: one that leaves the outline, or lies outside every figure.
    void verificarAbertas() const {
        for (const LinhaAberta &linha : abertas_)
            if (!LinhaDentroOuSobre(figuras_, linha.pontos, opcoes_))
                recusarAberta(linha.tipo);
    }

    // Whether the shape read so far has open lines and no closed figure.
    bool soLinhasAbertas() const { return path_.GetPointCount() == 0 && !abertas_.empty(); }

    // The type code of the shape holding the first open line.
    int tipoPrimeiraAberta() const { return abertas_.empty() ? 0 : abertas_.front().tipo; }

    // The open lines read, one open figure each; null when there are none.
    std::unique_ptr<gdiplus::GraphicsPath> linhas() const {
        if (abertas_.empty())
            return nullptr;
        auto linhas = std::make_unique<gdiplus::GraphicsPath>(gdiplus::FillMode::Alternate);
        for (const LinhaAberta &linha : abertas_) {
            CheckGdipStatus(linhas->StartFigure());
            CheckGdipStatus(linhas->AddLines(linha.pontos));
        }
        return linhas;
    }

    // Open lines of the whole shape whose ends meet within the gap allowed are joined, as the
    // loose pieces of a DXF drawing are: a chain that closes round an area is one more closed
    // figure (a panel drawn as separate edges); the others stay open lines.
    void encadearAbertas() {
        if (!(opcoes_.FolgaFechamentoMm > 0) || abertas_.size() < 2)
            return;
        std::vector<ChainPiece> pecas(abertas_.size());
        std::vector<const ChainPiece *> ponteiros;
        for (std::size_t i = 0; i < abertas_.size(); ++i) {
            const std::vector<gdiplus::PointF> &pontos = abertas_[i].pontos;
            pecas[i].start = {pontos.front().X, pontos.front().Y};
            for (std::size_t k = 1; k < pontos.size(); ++k)
                pecas[i].segs.push_back({false, {}, {}, {pontos[k].X, pontos[k].Y}});
            if (pecas[i].segs.empty())
                pecas[i].segs.push_back({false, {}, {}, pecas[i].start});
            ponteiros.push_back(&pecas[i]);
        }
        std::vector<LinhaAberta> restantes;
        for (const Chain &c : chainPieces(ponteiros, opcoes_.FolgaFechamentoMm)) {
            std::vector<gdiplus::PointF> pontos{
                {static_cast<float>(c.piece.start.x), static_cast<float>(c.piece.start.y)}};
            for (const ChainSegment &s : c.piece.segs)
                pontos.push_back({static_cast<float>(s.end.x), static_cast<float>(s.end.y)});
            if (!c.closed || !cercaArea(pontos)) {
                restantes.push_back({abertas_[c.first].tipo, std::move(pontos)});
                continue;
            }
            pontos.pop_back(); // the start again
            CheckGdipStatus(path_.StartFigure());
            CheckGdipStatus(path_.AddLines(pontos));
            CheckGdipStatus(path_.CloseFigure());
            if (opcoes_.AceitarLinhasInternas)
                figuras_.push_back(std::move(pontos));
        }
        abertas_ = std::move(restantes);
    }

private:
    // Whether a closed polyline encloses an area (a line drawn there and back does not).
    static bool cercaArea(const std::vector<gdiplus::PointF> &pontos) {
        double dobro = 0;
        for (std::size_t i = 0; i + 1 < pontos.size(); ++i)
            dobro += static_cast<double>(pontos[i].X) * pontos[i + 1].Y -
                     static_cast<double>(pontos[i + 1].X) * pontos[i].Y;
        return std::abs(dobro) > 1e-6;
    }

    struct LinhaAberta {
        int tipo = 0; // type code of the shape it belongs to
        std::vector<gdiplus::PointF> pontos;
    };

    void adicionarTexto(const ComPtr<IVGShape> &shape, int depth, bool membro) {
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
            AdicionarForma(copia, depth + 1, membro);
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

    void adicionarGrupo(const ComPtr<IVGShape> &shape, int depth, bool membro) {
        const ComPtr<IVGShapes> membros = shape->shapes();
        const int count = membros ? membros->count() : 0;
        if (count == 0 && !membro)
            RecusarContorno(shape, "grupo vazio");
        for (int i = 1; i <= count; ++i)
            AdicionarForma(membros->item(i), depth + 1, true);
    }

    void adicionarCurva(const ComPtr<IVGShape> &shape, int tipo, bool membro) {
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
        if (count == 0 && membro)
            return;
        if (count == 0)
            RecusarContorno(shape, "curva vazia");

        // Every subpath is checked before anything is added. An open one is closed only when
        // its ends meet within the gap allowed; others may ride inside a closed outline,
        // which is checked once the whole shape has been read.
        std::vector<ComPtr<IVGSubPath>> itens;
        std::vector<ComPtr<IVGSubPath>> abertas;
        itens.reserve(static_cast<std::size_t>(count));
        for (int i = 1; i <= count; ++i) {
            ComPtr<IVGSubPath> sub = subPaths->item(i);
            const ComPtr<IVGSegments> segmentos = sub->segments();
            const int n = segmentos ? segmentos->count() : 0;
            if (n >= 1 && (sub->closed() || quaseFechado(*segmentos, n)))
                itens.push_back(std::move(sub));
            else if (n >= 1 && (opcoes_.AceitarLinhasInternas || opcoes_.FolgaFechamentoMm > 0))
                abertas.push_back(std::move(sub));
            else
                RecusarContorno(shape, "subcontorno aberto ou sem segmentos");
        }
        // The piece path reads its figures even-odd. A non-zero filled curve whose contours
        // fill more than that reading shows (a contour inside another turning the same way,
        // crossing contours) is replaced by the outline of the area it really fills.
        if (!curva->windingFill()) {
            for (const ComPtr<IVGSubPath> &sub : itens)
                adicionarFigura(path_, sub);
        } else {
            gdiplus::GraphicsPath proprio(gdiplus::FillMode::Winding);
            for (const ComPtr<IVGSubPath> &sub : itens)
                adicionarFigura(proprio, sub);
            if (!mesmaAreaParOuImpar(proprio) && preenchida(shape))
                CheckGdipStatus(proprio.Outline());
            CheckGdipStatus(path_.AddPath(proprio, false));
        }
        guardarAbertas(tipo, abertas);
    }

    void guardarAbertas(int tipo, const std::vector<ComPtr<IVGSubPath>> &abertas) {
        for (const ComPtr<IVGSubPath> &sub : abertas)
            abertas_.push_back({tipo, pontosDe(*sub->segments())});
    }

    // Whether the ends of an open subpath lie within the allowed gap of each other.
    bool quaseFechado(IVGSegments &segmentos, int count) const {
        if (!(opcoes_.FolgaFechamentoMm > 0))
            return false;
        const ComPtr<IVGNode> inicio = segmentos.item(1)->startNode();
        const ComPtr<IVGNode> fim = segmentos.item(count)->endNode();
        const double folga =
            std::hypot(fim->x() - inicio->x(), fim->y() - inicio->y()) * factor_;
        return folga <= opcoes_.FolgaFechamentoMm;
    }

    // The subpath as one polyline in the piece frame, curves flattened, both ends included.
    std::vector<gdiplus::PointF> pontosDe(IVGSegments &segmentos) const {
        std::vector<gdiplus::PointF> pontos;
        const int count = segmentos.count();
        for (int i = 1; i <= count; ++i) {
            const ComPtr<IVGSegment> segmento = segmentos.item(i);
            const ComPtr<IVGNode> inicio = segmento->startNode();
            const ComPtr<IVGNode> fim = segmento->endNode();
            const TNestPoint p0 = ponto(inicio->x(), inicio->y());
            const TNestPoint p3 = ponto(fim->x(), fim->y());
            if (segmento->type() == kSegmentLine) {
                if (pontos.empty())
                    pontos.push_back(pontoF(p0));
                pontos.push_back(pontoF(p3));
                continue;
            }
            const VGPoint c1 = segmento->startControlPoint();
            const VGPoint c2 = segmento->endControlPoint();
            const TNestPoints linha = FlattenCubic(p0, ponto(c1.x, c1.y), ponto(c2.x, c2.y), p3,
                                                   kToleranciaCurva, kProfundidadeCurva);
            for (std::size_t k = pontos.empty() ? 0 : 1; k < linha.size(); ++k)
                pontos.push_back(pontoF(linha[k]));
        }
        return pontos;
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
        std::vector<gdiplus::PointF> figura;
        for (int i = 1; i <= count; ++i) {
            const ComPtr<IVGSegment> segmento = segmentos->item(i);
            const ComPtr<IVGNode> inicio = segmento->startNode();
            const ComPtr<IVGNode> fim = segmento->endNode();
            const TNestPoint p0 = ponto(inicio->x(), inicio->y());
            const TNestPoint p3 = ponto(fim->x(), fim->y());
            if (segmento->type() == kSegmentLine) {
                CheckGdipStatus(path.AddLine(pontoF(p0), pontoF(p3)));
                figura.push_back(pontoF(p0));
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
            figura.insert(figura.end(), pontos.begin(), pontos.end() - 1);
        }
        CheckGdipStatus(path.CloseFigure());
        // Kept only for the check of open lines riding inside.
        if (opcoes_.AceitarLinhasInternas && !figura.empty())
            figuras_.push_back(std::move(figura));
    }

    TNestPoint ponto(double x, double y) const { return PontoPeca(x, y, factor_, left_, top_); }

    gdiplus::GraphicsPath &path_;
    double factor_;
    double left_;
    double top_;
    ComPtr<IVGApplication> application_;
    TOpcoesContorno opcoes_;
    std::vector<std::vector<gdiplus::PointF>> figuras_; // closed figures read, as polylines
    std::vector<LinhaAberta> abertas_;                  // open subpaths waiting for the check
};

} // namespace

TNestPoint PontoPeca(double x, double y, double Factor, double L, double T) {
    return NestPoint(simples(x * Factor - L), simples(T - y * Factor));
}

void RecusarContorno(const platform::ComPtr<vgcore::IVGShape> &Shape, const std::string &Reason) {
    RecusarContorno(Shape->type(), Reason);
}

void RecusarContorno(int tipo, const std::string &Reason) {
    diagnostics::NestLog(platform::formatText("Contorno recusado: tipo=%d; %s", tipo, Reason));
    throw Error(platform::formatText(
        "Não foi possível ler o contorno real de um objeto (tipo %d): %s. Converta esse objeto "
        "em curvas fechadas e recalcule. Nenhuma caixa substituta será usada.",
        tipo, Reason));
}

bool LinhaDentroOuSobre(const std::vector<std::vector<gdiplus::PointF>> &Figuras,
                        const std::vector<gdiplus::PointF> &Linha, const TOpcoesContorno &Opcoes) {
    if (Linha.empty() || Figuras.empty())
        return false;
    const double tolerancia = std::max(Opcoes.FolgaFechamentoMm, 1e-4);
    if (Linha.size() == 1)
        return dentroOuSobre(Figuras, Linha[0], tolerancia);
    // Between two crossings of an outline a segment stays on one side of it, so testing the
    // ends and the middle of every stretch suffices.
    std::vector<double> cortes;
    for (std::size_t k = 0; k + 1 < Linha.size(); ++k) {
        const gdiplus::PointF &c = Linha[k];
        const gdiplus::PointF &d = Linha[k + 1];
        cortes.assign({0.0, 1.0});
        for (const std::vector<gdiplus::PointF> &figura : Figuras)
            for (std::size_t i = 0; i < figura.size(); ++i)
                if (const auto t = corte(c, d, figura[i], figura[(i + 1) % figura.size()]))
                    cortes.push_back(*t);
        std::sort(cortes.begin(), cortes.end());
        for (std::size_t i = 0; i < cortes.size(); ++i) {
            const double t = i + 1 < cortes.size() ? (cortes[i] + cortes[i + 1]) / 2 : 1.0;
            for (const double u : {cortes[i], t}) {
                const gdiplus::PointF p{static_cast<float>(c.X + (d.X - c.X) * u),
                                        static_cast<float>(c.Y + (d.Y - c.Y) * u)};
                if (!dentroOuSobre(Figuras, p, tolerancia))
                    return false;
            }
        }
    }
    return true;
}

std::vector<std::vector<gdiplus::PointF>> FigurasDoPath(const gdiplus::GraphicsPath &Path) {
    std::vector<std::vector<gdiplus::PointF>> figuras;
    const std::vector<gdiplus::PointF> &pontos = Path.points();
    const std::vector<std::uint8_t> &tipos = Path.types();
    for (std::size_t i = 0; i < pontos.size(); ++i) {
        if (figuras.empty() ||
            (tipos[i] & gdiplus::PathPointType::TypeMask) == gdiplus::PathPointType::Start)
            figuras.emplace_back();
        figuras.back().push_back(pontos[i]);
    }
    return figuras;
}

TFormaLida LerForma(const platform::ComPtr<vgcore::IVGShape> &Shape, double Factor,
                    const platform::ComPtr<vgcore::IVGApplication> &Application,
                    const TOpcoesContorno &Opcoes) {
    auto path = std::make_unique<gdiplus::GraphicsPath>(gdiplus::FillMode::Alternate);
    const double left = Shape->leftX() * Factor;
    const double top = Shape->topY() * Factor;
    LeitorContorno leitor(*path, Factor, left, top, Application, Opcoes);
    leitor.AdicionarForma(Shape, 0);
    leitor.encadearAbertas();
    TFormaLida lida;
    if (leitor.soLinhasAbertas()) {
        lida.Linhas = leitor.linhas();
        lida.TipoAberto = leitor.tipoPrimeiraAberta();
        return lida;
    }
    leitor.verificarAbertas();
    if (path->GetPointCount() < 3)
        throw Error("Geometria vazia ou degenerada.");
    lida.Contorno = std::move(path);
    lida.Linhas = leitor.linhas();
    return lida;
}

void RecusarLinhasAbertas(int Tipo) {
    recusarAberta(Tipo);
}

std::unique_ptr<gdiplus::GraphicsPath>
ExtrairContorno(const platform::ComPtr<vgcore::IVGShape> &Shape, double Factor,
                const platform::ComPtr<vgcore::IVGApplication> &Application,
                const TOpcoesContorno &Opcoes) {
    TFormaLida lida = LerForma(Shape, Factor, Application, Opcoes);
    if (!lida.Contorno)
        RecusarLinhasAbertas(lida.TipoAberto);
    return std::move(lida.Contorno);
}

} // namespace lumbrava::geometry
