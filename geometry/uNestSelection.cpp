/*
 * Turns the editor's selected shapes into nesting pieces: CarregarSelecao reads each shape's
 * outline, open lines, size and colour, settles which shapes ride inside others, then adds copies.
 * Shapes of open lines only wait in a list until the pieces are known; their holders are found
 * before JuntarInternas merges outlines, and copies come last so that they clone finished parts.
 * Each outline lives in its own frame (y down), so work across pieces goes through OriginalLeft
 * and OriginalTop (document units, y up) times the factor f. A refused shape either ends the load
 * with PecaRecusada or is gathered in load.recusadas, as PularRecusadas says.
 */
#include "geometry/uNestSelection.h"

#include "bindings/gdiplus/Matrix.h"
#include "bindings/gdiplus/Region.h"
#include "bindings/platform/Errors.h"
#include "bindings/platform/NumberFormat.h"
#include "diagnostics/uNestLog.h"
#include "geometry/uNestContour.h"
#include "geometry/uNestRefine.h"
#include "geometry/uNestUnits.h"
#include "i18n/uNestI18n.h"

#include <algorithm>

namespace lumbrava::geometry {

namespace {

using platform::ComPtr;
using namespace lumbrava::vgcore;

// Most rectangles MedirAreaContorno will fetch and add up; an outline that breaks into more is
// refused with the same message as an empty one.
constexpr unsigned kMaximoScans = 2000000;
// Points of one figure of a part's outline, curves flattened. Widening a figure whose points
// lie much closer together than the spacing (a fine staircase) grows with the square of its
// points; letters, long curves and the outlines of real parts stay far below this.
constexpr std::size_t kMaximoPontosContorno = 100000;

// The point count of the path's largest figure.
std::size_t maiorFigura(const gdiplus::GraphicsPath &path) {
    // The running count restarts at each start point and the maximum is taken at every point, so
    // the last figure needs no closing step: start, line, line, start, line counts 1, 2, 3, 1, 2
    // and gives 3. An empty path gives 0.
    std::size_t maior = 0;
    std::size_t atual = 0;
    for (const std::uint8_t tipo : path.types()) {
        // The mask strips the flag bits, such as the one marking a closed figure, which share the
        // byte with the point type.
        if ((tipo & gdiplus::PathPointType::TypeMask) == gdiplus::PathPointType::Start)
            atual = 0;
        maior = std::max(maior, ++atual);
    }
    return maior;
}
// Logged in place of a value that could not be read.
constexpr int kLeituraFalhou = -9;

// Runs `read` and gives `fallback` when it raises a lumbrava Error; other exceptions pass through.
template <class Read> int lerOu(int fallback, Read read) {
    try {
        return read();
    } catch (const Error &) {
        return fallback;
    }
}

// The colour as both values, from an RGB copy so that the shape is not changed.
CorLida corDe(const ComPtr<IVGColor> &cor) {
    const ComPtr<IVGColor> rgb = cor->copy();
    rgb->convertToRGB();
    const int r = rgb->red();
    const int g = rgb->green();
    const int b = rgb->blue();
    // The first value has red in the high byte, the second has blue there. Red 255, green 128,
    // blue 0 gives 16744448 and 33023.
    return {r * 65536 + g * 256 + b, r + g * 256 + b * 65536};
}

} // namespace

// A uniform fill wins; a fill of another type, a null one or one that fails to read leaves the
// choice to the outline. When neither gives a colour the default CorLida comes back.
CorLida LerCorFillOutline(const platform::ComPtr<vgcore::IVGFill> &Fill,
                          const platform::ComPtr<vgcore::IVGOutline> &Outline) {
    try {
        if (Fill && Fill->type() == kFillUniform)
            return corDe(Fill->uniformColor());
    } catch (const Error &) {
        // An unreadable fill leaves the outline to decide.
    }
    try {
        if (Outline && Outline->type() != kOutlineNone)
            return corDe(Outline->color());
    } catch (const Error &) {
    }
    return {};
}

// A group takes the colour its coloured members share, found by recursion; members without colour
// are passed over. Only when no member has one do the shape's own fill and outline decide, and
// after them the characters of a text.
CorLida LerCorForma(const platform::ComPtr<vgcore::IVGShape> &Shape) {
    CorLida cor;
    // A member list that cannot be read counts as empty, so the shape is then treated like a
    // single one.
    const int membros = lerOu(0, [&] {
        const ComPtr<IVGShapes> shapes = Shape->shapes();
        return shapes ? shapes->count() : 0;
    });
    if (membros > 0) {
        const ComPtr<IVGShapes> shapes = Shape->shapes();
        for (int i = 1; i <= membros; ++i) {
            const CorLida r = LerCorForma(shapes->item(i));
            // A mix inside a nested group settles the answer for every group above it, so the
            // remaining members need not be read.
            if (r.CorRGB == kCoresMistas) {
                cor.CorRGB = kCoresMistas;
                return cor;
            }
            if (r.CorRGB == kSemCor)
                continue;
            // CorRGB stays negative until the first coloured member. Red, none, red ends as red;
            // red, blue falls through to the mixed code below.
            if (cor.CorRGB < 0 || cor.CorRGB == r.CorRGB) {
                cor = r;
                continue;
            }
            cor.CorRGB = kCoresMistas;
            return cor;
        }
        if (cor.CorRGB >= 0)
            return cor;
    }
    try {
        cor = LerCorFillOutline(Shape->fill(), Shape->outline());
    } catch (const Error &) {
        cor = {};
    }
    // A text may show no colour on the shape itself and still have one on its character range.
    if (cor.CorRGB == kSemCor) {
        try {
            if (Shape->type() == kShapeText) {
                const ComPtr<IVGText> texto = Shape->text();
                const ComPtr<IVGTextRange> range = texto ? texto->range() : nullptr;
                if (range)
                    cor = LerCorFillOutline(range->fill(), range->outline());
            }
        } catch (const Error &) {
            cor = {};
        }
    }
    return cor;
}

// The area is the sum of the rectangles that make up the path's region, under the path's own fill
// mode. A 100 x 50 mm outline with a 20 x 10 mm hole in alternate fill measures about 4800 mm².
double MedirAreaContorno(const gdiplus::GraphicsPath &Path) {
    // Checked before the region is built, since building it is the work the limit is there to
    // avoid. Exactly 100000 points still pass.
    if (maiorFigura(Path) > kMaximoPontosContorno)
        throw Error("Um contorno tem mais de 100000 pontos, o limite de um contorno.");
    // A path the region refuses leaves it empty, so it counts as an invalid contour rather
    // than a graphics error.
    const gdiplus::Region regiao(Path);
    // The count is asked first so that the list below is fetched only once its size is known to be
    // within the limit.
    const unsigned count = regiao.GetRegionScansCount(nullptr);
    if (count == 0 || count > kMaximoScans)
        throw Error("Contorno inválido para calcular área.");
    std::vector<gdiplus::RectF> scans;
    if (regiao.GetRegionScans(nullptr, &scans) != gdiplus::Status::Ok)
        throw Error("Falha ao medir área do contorno.");
    // Summed in double: in single precision, small rectangles would be lost against a large
    // running total.
    double area = 0;
    for (const gdiplus::RectF &r : scans)
        area += static_cast<double>(r.Width) * static_cast<double>(r.Height);
    return area;
}

// The base class is initialised first, so the message is built from `recusa` while it is still
// whole; only then is it moved into recusa_. Number 3 named Tampa reads "Peça 3 (Tampa): " and the
// reason, and without a name just "Peça 3: ".
PecaRecusada::PecaRecusada(TFormaRecusada recusa)
    : Error(recusa.Forma.Nome.empty()
                ? platform::formatText("Peça %d: %s", recusa.Forma.Numero, recusa.Motivo)
                : platform::formatText("Peça %d (%s): %s", recusa.Forma.Numero,
                                       recusa.Forma.Nome, recusa.Motivo)),
      recusa_(std::move(recusa)) {}

namespace {

// The selected shape as messages name it; what cannot be read is left out.
TFormaNomeada nomear(const ComPtr<IVGShape> &shape, int numero, double f) {
    TFormaNomeada forma;
    forma.Numero = numero;
    // The number is already set, so a refusal can always point at the shape. A read that fails
    // ends the block: values read before it stay, later ones keep their defaults.
    try {
        forma.Nome = shape->name();
        forma.LeftMm = shape->leftX() * f;
        forma.TopMm = shape->topY() * f;
    } catch (const Error &) {
    }
    return forma;
}

// A copy of a piece's loaded fields (placement fields start empty).
std::unique_ptr<TPecaNesting> copiarCarga(const TPecaNesting &peca) {
    // ShapeRef still points at the same editor shape, while the paths are cloned, because code
    // here transforms and extends paths in place and a copy must not follow such changes. Any
    // field added to the load has to be copied here too, or copies will lack it.
    auto copia = std::make_unique<TPecaNesting>();
    copia->ShapeRef = peca.ShapeRef;
    if (peca.PathOriginal)
        copia->PathOriginal = peca.PathOriginal->Clone();
    if (peca.LinhasOriginais)
        copia->LinhasOriginais = peca.LinhasOriginais->Clone();
    copia->LarguraMm = peca.LarguraMm;
    copia->AlturaMm = peca.AlturaMm;
    copia->AreaMm = peca.AreaMm;
    copia->CorRGB = peca.CorRGB;
    copia->CorVisual = peca.CorVisual;
    copia->AnguloInicial = peca.AnguloInicial;
    copia->OriginalLeft = peca.OriginalLeft;
    copia->OriginalTop = peca.OriginalTop;
    copia->Copia = peca.Copia;
    copia->Regras = peca.Regras;
    // Riders are copied by the same function, so each copy of a part has riders of its own.
    for (const auto &a : peca.Acompanhantes)
        copia->Acompanhantes.push_back(copiarCarga(*a));
    return copia;
}

// Appends `linhas`, moved by `mover`, to the piece's open lines.
void somarLinhas(TPecaNesting &peca, gdiplus::GraphicsPath &linhas, const gdiplus::Matrix &mover) {
    // `linhas` itself is moved, so it is no longer in its old frame afterwards; both callers drop
    // it once it has been added.
    CheckGdipStatus(linhas.Transform(mover));
    if (!peca.LinhasOriginais)
        peca.LinhasOriginais =
            std::make_unique<gdiplus::GraphicsPath>(gdiplus::FillMode::Alternate);
    // Passing false keeps the added lines as separate figures instead of joining them to the last
    // one.
    CheckGdipStatus(peca.LinhasOriginais->AddPath(linhas, false));
}

// The frame of piece `de` to the frame of piece `para`: X + (L_de − L), Y + (T − T_de).
gdiplus::Matrix moverPara(const TPecaNesting &de, const TPecaNesting &para, double f) {
    // The y term is reversed because tops are measured upwards and frames downwards. With f = 1, a
    // piece at left 30, top 80 seen from one at left 10, top 100 moves by +20, +20.
    return gdiplus::Matrix(1, 0, 0, 1,
                           static_cast<float>((de.OriginalLeft - para.OriginalLeft) * f),
                           static_cast<float>((para.OriginalTop - de.OriginalTop) * f));
}

// The smallest piece whose outline, holes filled, holds every line of `linhas` (a shape of
// open lines only, its lines loaded) or has them on itself, as open lines of a shape ride with
// its own outline; null when none does.
TPecaNesting *donoDasLinhas(const std::vector<std::unique_ptr<TPecaNesting>> &pecas,
                            const TPecaNesting &linhas, double f, const TOpcoesContorno &opcoes) {
    // The small floor keeps rounding in single precision from failing the box test when the
    // closing gap is set to 0.
    const double folga = std::max(opcoes.FolgaFechamentoMm, 1e-4);
    TPecaNesting *dono = nullptr;
    for (const auto &p : pecas) {
        // A piece no smaller than the holder found so far cannot replace it, so its tests are
        // skipped; between equal areas the earlier piece stays.
        if (!p->PathOriginal || (dono && dono->AreaMm <= p->AreaMm))
            continue;
        // Each candidate needs the lines in its own frame, so a clone is moved and the originals
        // keep the frame somarLinhas expects later.
        const std::unique_ptr<gdiplus::GraphicsPath> aqui = linhas.LinhasOriginais->Clone();
        CheckGdipStatus(aqui->Transform(moverPara(linhas, *p, f)));
        const gdiplus::RectF caixa = p->PathOriginal->GetBounds();
        const gdiplus::RectF b = aqui->GetBounds();
        // A cheap rejection by bounding boxes before the test on the figures. With a gap of 0.2
        // mm, lines reaching 0.15 mm past an edge go on to that test and lines reaching 0.3 mm
        // past do not.
        if (b.GetLeft() < caixa.GetLeft() - folga || b.GetRight() > caixa.GetRight() + folga ||
            b.GetTop() < caixa.GetTop() - folga || b.GetBottom() > caixa.GetBottom() + folga)
            continue;
        const auto figuras = FigurasDoPath(*p->PathOriginal);
        const auto todas = FigurasDoPath(*aqui);
        if (std::all_of(todas.begin(), todas.end(), [&](const std::vector<gdiplus::PointF> &l) {
                return LinhaDentroOuSobre(figuras, l, opcoes);
            }))
            dono = p.get();
    }
    return dono;
}

} // namespace

void CarregarSelecao(const platform::ComPtr<vgcore::IVGApplication> &application,
                     SelectionLoad &load, const TOpcoesCarga &opcoes) {
    // Everything is emptied before the first read that can throw, so a failed load never shows
    // pieces or refusals of an earlier selection.
    load.pecas.clear();
    load.statusText.clear();
    load.anySelected = false;
    load.sourceDocument.reset();
    load.recusadas.clear();
    load.internasSeparadas = 0;

    // A null application reads as an empty selection and ends in the message below.
    const ComPtr<IVGShapeRange> selecao =
        application ? application->activeSelectionRange() : ComPtr<IVGShapeRange>();
    const int count = selecao ? selecao->count() : 0;
    if (count <= 0) {
        load.statusText =
            i18n::Translate("no_selection") + "\r\n" + i18n::Translate("select_first");
        return;
    }
    // Set before any shape is read, so it stays true even if every shape is refused.
    load.anySelected = true;
    load.sourceDocument = application->activeDocument();
    const double f = FatorUnidadeDocumento(application);
    // Every refusal goes out as PecaRecusada or into load.recusadas. Thrown from inside a catch
    // block, it is not caught again by the handlers of the same try, so it leaves the load.
    const auto recusar = [&](const ComPtr<IVGShape> &shape, int numero, std::string motivo) {
        TFormaRecusada recusa{nomear(shape, numero, f), std::move(motivo)};
        if (!opcoes.PularRecusadas)
            throw PecaRecusada(std::move(recusa));
        load.recusadas.push_back(std::move(recusa));
    };
    // Shapes of open lines only, waiting for the parts they may ride with.
    struct SoLinhas {
        // Position in the selection, counted from 1; it names the shape in the refusal and later
        // sorts the refusals.
        int numero = 0;
        int tipo = 0;
        std::unique_ptr<TPecaNesting> peca;
        std::size_t antes = 0; // pieces read before it
    };
    std::vector<SoLinhas> soLinhas;

    for (int i = 1; i <= count; ++i) {
        const ComPtr<IVGShape> shape = selecao->item(i);
        const double w = shape->width() * f;
        const double h = shape->height() * f;
        const CorLida cor = LerCorForma(shape);

        // This read and the two after it serve only the log line, so a failure is logged as
        // kLeituraFalhou and does not refuse the shape.
        const int fill = lerOu(kLeituraFalhou, [&] {
            const ComPtr<IVGFill> preenchimento = shape->fill();
            return preenchimento ? preenchimento->type() : kLeituraFalhou;
        });
        const int outline = lerOu(kLeituraFalhou, [&] {
            const ComPtr<IVGOutline> contorno = shape->outline();
            return contorno ? contorno->type() : kLeituraFalhou;
        });
        const int filhos = lerOu(kLeituraFalhou, [&] {
            const ComPtr<IVGShapes> membros = shape->shapes();
            return membros ? membros->count() : 0;
        });
        diagnostics::NestLog(
            platform::formatText("Cor peça %d: tipo=%d filhos=%d fill=%d outline=%d RGB=%d", i,
                                 shape->type(), filhos, fill, outline, cor.CorRGB));

        // OriginalLeft and OriginalTop stay in document units and are multiplied by f where used,
        // while the sizes are already in millimetres.
        auto peca = std::make_unique<TPecaNesting>();
        peca->ShapeRef = shape;
        peca->OriginalLeft = shape->leftX();
        peca->OriginalTop = shape->topY();
        peca->LarguraMm = w;
        peca->AlturaMm = h;
        try {
            peca->AnguloInicial = shape->rotationAngle();
        } catch (const Error &) {
            peca->AnguloInicial = 0;
        }
        try {
            // LerForma returns a shape of open lines instead of refusing it. Under
            // TInternas::Nunca no piece may take such lines, so the refusal is thrown at once and
            // lands in the catch below.
            TFormaLida lida = LerForma(shape, f, application, opcoes.Contorno);
            if (!lida.Contorno && opcoes.Internas == TInternas::Nunca)
                RecusarLinhasAbertas(lida.TipoAberto);
            peca->PathOriginal = std::move(lida.Contorno);
            peca->LinhasOriginais = std::move(lida.Linhas);
            if (!peca->PathOriginal) {
                // Open lines only: they may ride with the part they lie in, once every part
                // is known.
                soLinhas.push_back({i, lida.TipoAberto, std::move(peca), load.pecas.size()});
                continue;
            }
        } catch (const Error &e) {
            recusar(shape, i, e.what());
            continue;
        }
        try {
            // Needed before the holder search, which compares AreaMm to find the smallest piece
            // around the open lines.
            peca->AreaMm = MedirAreaContorno(*peca->PathOriginal);
        } catch (const Error &e) {
            TFormaRecusada recusa{nomear(shape, i, f), e.what()};
            if (!opcoes.PularRecusadas)
                throw PecaRecusada(std::move(recusa));
            load.recusadas.push_back(std::move(recusa));
            continue;
        }
        peca->CorRGB = cor.CorRGB;
        peca->CorVisual = cor.CorVisual;
        load.pecas.push_back(std::move(peca));
    }
    bool juntar = false;
    switch (opcoes.Internas) {
    case TInternas::Sempre:
        juntar = true;
        break;
    // Only pieces with an outline are asked; waiting shapes of open lines have no say in whether
    // the drawing counts as line work.
    case TInternas::PeloDesenho: {
        std::vector<ComPtr<IVGShape>> formas;
        for (const auto &p : load.pecas)
            formas.push_back(p->ShapeRef);
        juntar = DesenhoDeLinhas(formas);
        break;
    }
    case TInternas::Nunca:
        break;
    }
    // Each shape of open lines only rides with the piece it lies in, or with the part that
    // piece joins; the others are refused in their place in the selection, the load ending
    // with the pieces read before the first of them.
    std::vector<TPecaNesting *> donos(soLinhas.size(), nullptr);
    // Remembered so that the sort below runs only when this loop has added refusals.
    const std::size_t jaRecusadas = load.recusadas.size();
    for (std::size_t k = 0; k < soLinhas.size(); ++k) {
        SoLinhas &s = soLinhas[k];
        // Must come before JuntarInternas, which takes the outlines of inner pieces away. The raw
        // pointers stay valid through it, because it moves the owning pointers and not the pieces.
        if (juntar)
            donos[k] = donoDasLinhas(load.pecas, *s.peca, f, opcoes.Contorno);
        if (donos[k])
            continue;
        try {
            // Always throws; called for its log entry and its message, which the handler passes
            // on.
            RecusarLinhasAbertas(s.tipo);
        } catch (const Error &e) {
            // If shape 2 of three is the refused one, only piece 1 stays, as if the load had
            // stopped at shape 2 while reading.
            if (!opcoes.PularRecusadas)
                load.pecas.resize(s.antes);
            recusar(s.peca->ShapeRef, s.numero, e.what());
        }
    }
    // Refusals of open lines are added after the others, so numbers 5 then 2 have to be put back
    // as 2, 5.
    if (load.recusadas.size() > jaRecusadas)
        std::stable_sort(load.recusadas.begin(), load.recusadas.end(),
                         [](const TFormaRecusada &a, const TFormaRecusada &b) {
                             return a.Forma.Numero < b.Forma.Numero;
                         });
    // When the drawing shows fills, inner shapes stay pieces of their own and are only counted,
    // for the caller to report.
    if (juntar)
        JuntarInternas(load.pecas, f);
    else if (opcoes.Internas == TInternas::PeloDesenho)
        load.internasSeparadas = ContarInternas(load.pecas, f);
    for (std::size_t k = 0; k < soLinhas.size(); ++k) {
        if (!donos[k])
            continue;
        // The holder may itself have become a rider, so each piece is searched along with its
        // riders. One level is enough, since JuntarInternas hangs every rider directly on the
        // outermost piece, and it drops none, so the search finds one.
        const auto parte = std::find_if(load.pecas.begin(), load.pecas.end(), [&](const auto &p) {
            return p.get() == donos[k] ||
                   std::any_of(p->Acompanhantes.begin(), p->Acompanhantes.end(),
                               [&](const auto &a) { return a.get() == donos[k]; });
        });
        std::unique_ptr<TPecaNesting> &linhas = soLinhas[k].peca;
        // Merging leaves the outermost piece's origin as it was, so the move can still be worked
        // out from the two origins.
        somarLinhas(**parte, *linhas->LinhasOriginais, moverPara(*linhas, **parte, f));
        // The part now holds these lines; the rider stays for its shape reference and origin.
        linhas->LinhasOriginais.reset();
        (*parte)->Acompanhantes.push_back(std::move(linhas));
    }
    // Last, so that each copy takes along the merged outline, open lines and riders. The count in
    // the status text therefore includes copies.
    AdicionarCopias(load.pecas, opcoes.Copias, opcoes.CopiasPorNome);

    load.statusText = platform::formatText(i18n::Translate("pieces_loaded"),
                                           static_cast<int>(load.pecas.size())) +
                      "\r\n" + i18n::Translate("click_calculate");
}

namespace {

// Each piece's smallest holder among the pieces (-1 for none): the smallest piece whose
// outline, holes filled, holds it wholly; and each piece's filled area.
struct Donos {
    std::vector<std::ptrdiff_t> dono;
    std::vector<double> area;
};

// Compares every pair of pieces, with the cheap tests on area and box before the costly region
// difference. A piece without an outline neither holds nor is held, and keeps -1 and area 0.
Donos donosInternas(const std::vector<std::unique_ptr<TPecaNesting>> &pecas, double f) {
    const std::size_t n = pecas.size();
    struct Contorno {
        std::unique_ptr<gdiplus::Region> cheio; // outline with holes filled, document mm, y down
        gdiplus::RectF caixa;
    };
    std::vector<Contorno> contornos(n);
    Donos d{std::vector<std::ptrdiff_t>(n, -1), std::vector<double>(n, 0)};
    for (std::size_t i = 0; i < n; ++i) {
        const TPecaNesting &p = *pecas[i];
        if (!p.PathOriginal)
            continue;
        // Piece frame to one frame for all: x·f, −y·f.
        contornos[i].cheio = RegionFromPath(*p.PathOriginal, false);
        // With f = 1, left 10 and top 100, the piece point (5, 20) lands on (15, -80), which is
        // document height 80 with y turned down.
        CheckGdipStatus(contornos[i].cheio->Translate(static_cast<float>(p.OriginalLeft * f),
                                                      static_cast<float>(-p.OriginalTop * f)));
        // Holes count as filled: a 100 x 100 ring with a 60 x 60 hole has 10000 here, so a shape
        // lying in the hole is smaller than the ring and can be held by it.
        d.area[i] = contornos[i].cheio->GetArea();
        contornos[i].caixa = contornos[i].cheio->GetBounds();
    }
    const auto contem = [](const gdiplus::RectF &a, const gdiplus::RectF &b) {
        return a.GetLeft() <= b.GetLeft() && b.GetRight() <= a.GetRight() &&
               a.GetTop() <= b.GetTop() && b.GetBottom() <= a.GetBottom();
    };
    // Holders are strictly larger, so no chain loops.
    for (std::size_t i = 0; i < n; ++i) {
        if (!contornos[i].cheio)
            continue;
        for (std::size_t j = 0; j < n; ++j) {
            // Two pieces of equal area never hold each other, even when one lies exactly on the
            // other.
            if (j == i || !contornos[j].cheio || !(d.area[j] > d.area[i]) ||
                !contem(contornos[j].caixa, contornos[i].caixa))
                continue;
            // Of holders with areas 900 and 400 the 400 one wins, whichever comes first.
            if (d.dono[i] >= 0 && d.area[static_cast<std::size_t>(d.dono[i])] <= d.area[j])
                continue;
            // Exclude changes the region it is called on, so it works on a copy. Nothing left over
            // means the piece lies wholly inside.
            gdiplus::Region fora(*contornos[i].cheio);
            CheckGdipStatus(fora.Exclude(*contornos[j].cheio));
            if (fora.IsEmpty())
                d.dono[i] = static_cast<std::ptrdiff_t>(j);
        }
    }
    return d;
}

// Whether a shape, or a member of a group, shows a fill, texts aside.
bool mostraPreenchimento(const ComPtr<IVGShape> &shape, int depth) {
    // Doubt counts as a fill: an unreadable shape, a null fill or groups nested to the depth limit
    // give true, so shapes are not merged on a guess that the drawing is lines only.
    try {
        const int tipo = shape->type();
        if (tipo == kShapeText)
            return false;
        if (tipo == kShapeGroup) {
            if (depth >= kProfundidadeMaxima)
                return true;
            const ComPtr<IVGShapes> membros = shape->shapes();
            const int count = membros ? membros->count() : 0;
            for (int i = 1; i <= count; ++i)
                if (mostraPreenchimento(membros->item(i), depth + 1))
                    return true;
            return false;
        }
        const ComPtr<IVGFill> fill = shape->fill();
        return !fill || fill->type() != kFillNone;
    } catch (const Error &) {
        return true;
    }
}

} // namespace

// Each held piece counts once however deep it lies: A around B around C gives 2.
int ContarInternas(const std::vector<std::unique_ptr<TPecaNesting>> &pecas, double f) {
    const Donos d = donosInternas(pecas, f);
    return static_cast<int>(
        std::count_if(d.dono.begin(), d.dono.end(), [](std::ptrdiff_t j) { return j >= 0; }));
}

// Null shapes are passed over, and an empty list gives true.
bool DesenhoDeLinhas(const std::vector<platform::ComPtr<vgcore::IVGShape>> &formas) {
    return std::none_of(formas.begin(), formas.end(),
                        [](const ComPtr<IVGShape> &s) { return s && mostraPreenchimento(s, 0); });
}

// The first shape must have a closed outline, as ExtrairContorno refuses open lines; later shapes
// may have none and are skipped. All figures go into one alternate-fill path, so an inner shape
// reads as a hole of the outer one.
std::unique_ptr<gdiplus::GraphicsPath>
ContornoDaParte(const std::vector<platform::ComPtr<vgcore::IVGShape>> &formas, double f,
                const platform::ComPtr<vgcore::IVGApplication> &application,
                const TOpcoesContorno &opcoes) {
    auto parte = std::make_unique<gdiplus::GraphicsPath>(gdiplus::FillMode::Alternate);
    for (std::size_t i = 0; i < formas.size(); ++i) {
        const ComPtr<IVGShape> &forma = formas[i];
        // A rider of open lines only adds nothing to the outline.
        const std::unique_ptr<gdiplus::GraphicsPath> contorno =
            i == 0 ? ExtrairContorno(forma, f, application, opcoes)
                   : LerForma(forma, f, application, opcoes).Contorno;
        if (!contorno)
            continue;
        // Piece frame (y down from the shape's top) to document millimetres, y up.
        const gdiplus::Matrix paraDocumento(1.0f, 0.0f, 0.0f, -1.0f,
                                            static_cast<float>(forma->leftX() * f),
                                            static_cast<float>(forma->topY() * f));
        // With f = 1 and a top of 100, a point 20 below the top becomes -20 + 100 = 80.
        CheckGdipStatus(contorno->Transform(paraDocumento));
        CheckGdipStatus(parte->AddPath(*contorno, false));
    }
    return parte;
}

// Adds every held piece's outline and lines to the outermost piece around it and makes the held
// piece a rider there. The pieces left keep their order.
void JuntarInternas(std::vector<std::unique_ptr<TPecaNesting>> &pecas, double f) {
    const std::size_t n = pecas.size();
    const Donos donos = donosInternas(pecas, f);
    const std::vector<std::ptrdiff_t> &dono = donos.dono;
    // Follows holders up to a piece that has none: for C in B in A, both B and C lead to A. It
    // ends because each holder is strictly larger.
    const auto raiz = [&](std::size_t i) {
        while (dono[i] >= 0)
            i = static_cast<std::size_t>(dono[i]);
        return i;
    };
    // Outer shapes first, so that a shape inside an inner one is added after it.
    std::vector<std::size_t> ordem(n);
    for (std::size_t i = 0; i < n; ++i)
        ordem[i] = i;
    std::stable_sort(ordem.begin(), ordem.end(),
                     [&](std::size_t a, std::size_t b) { return donos.area[a] > donos.area[b]; });
    std::vector<bool> junta(n, false);
    for (const std::size_t i : ordem) {
        if (dono[i] < 0)
            continue;
        TPecaNesting &alvo = *pecas[raiz(i)];
        TPecaNesting &peca = *pecas[i];
        const gdiplus::Matrix mover = moverPara(peca, alvo, f);
        // Each outline goes straight from its own frame to the outermost piece's, never through a
        // middle one, so B's path having been moved already does not matter to C.
        CheckGdipStatus(peca.PathOriginal->Transform(mover));
        CheckGdipStatus(alvo.PathOriginal->AddPath(*peca.PathOriginal, false));
        if (peca.LinhasOriginais)
            somarLinhas(alvo, *peca.LinhasOriginais, mover);
        junta[i] = true;
    }
    std::vector<std::unique_ptr<TPecaNesting>> partes;
    std::vector<std::vector<std::unique_ptr<TPecaNesting>>> acompanhantes(n);
    for (std::size_t i = 0; i < n; ++i) {
        if (!junta[i])
            continue;
        // The outermost piece now has these figures, so the rider gives up its own paths; its
        // shape reference and origin remain.
        pecas[i]->PathOriginal.reset();
        pecas[i]->LinhasOriginais.reset();
        acompanhantes[raiz(i)].push_back(std::move(pecas[i]));
    }
    for (std::size_t i = 0; i < n; ++i) {
        if (junta[i])
            continue;
        if (!acompanhantes[i].empty()) {
            for (auto &a : acompanhantes[i])
                pecas[i]->Acompanhantes.push_back(std::move(a));
            // The inner figures changed the filled surface: a 100 x 100 plate that took in a 20 x
            // 20 opening goes from 10000 to 9600 mm².
            pecas[i]->AreaMm = MedirAreaContorno(*pecas[i]->PathOriginal);
        }
        partes.push_back(std::move(pecas[i]));
    }
    pecas = std::move(partes);
}

// `copias` is the total per part, the original included. Equal names all get the amount given for
// that name.
void AdicionarCopias(std::vector<std::unique_ptr<TPecaNesting>> &pecas, int copias,
                     const std::vector<std::pair<std::string, int>> &copiasPorNome) {
    if (copias < 1)
        throw ArgumentError("the number of copies must be at least 1");
    std::vector<std::string> nomes;
    for (const auto &p : pecas)
        nomes.push_back(p->ShapeRef ? p->ShapeRef->name() : std::string());
    // All names and amounts are checked before any piece is moved, so a wrong argument leaves
    // `pecas` as it was.
    for (const auto &[nome, n] : copiasPorNome) {
        if (n < 1)
            throw ArgumentError("the number of copies must be at least 1");
        if (std::find(nomes.begin(), nomes.end(), nome) == nomes.end())
            throw ArgumentError(platform::formatText(i18n::Translate("cli_no_part_named"), nome));
    }
    std::vector<std::unique_ptr<TPecaNesting>> todas;
    for (std::size_t i = 0; i < pecas.size(); ++i) {
        // An amount given by name replaces the general one and is not added to it: 2 copies in
        // general and 5 for Tampa makes 5 of Tampa. If a name is listed twice, the later entry
        // counts.
        int total = copias;
        for (const auto &[nome, n] : copiasPorNome)
            if (nome == nomes[i])
                total = n;
        const TPecaNesting &original = *pecas[i];
        std::vector<std::unique_ptr<TPecaNesting>> extras;
        // Starts at 1 because the original is the first of the total: 3 gives two extras, with
        // Copia 1 and 2, and 1 gives none.
        for (int k = 1; k < total; ++k) {
            extras.push_back(copiarCarga(original));
            extras.back()->Copia = k;
        }
        // Copies follow directly after their original, so the order of the parts is kept.
        todas.push_back(std::move(pecas[i]));
        for (auto &e : extras)
            todas.push_back(std::move(e));
    }
    pecas = std::move(todas);
}

std::unique_ptr<TPecaNesting> CopiarCarga(const TPecaNesting &peca) { return copiarCarga(peca); }

} // namespace lumbrava::geometry
