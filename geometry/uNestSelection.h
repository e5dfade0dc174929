#pragma once
// Loading the editor's selection into pieces: sizes in millimetres, outlines, areas, colours
// and rotations, one piece per selected shape in selection order.

#include "bindings/gdiplus/GraphicsPath.h"
#include "bindings/platform/Com.h"
#include "bindings/vgcore/VGCore.h"
#include "bindings/platform/Errors.h"
#include "geometry/NestRecords.h"
#include "geometry/uNestContour.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace lumbrava::geometry {

// A colour read from a shape: CorRGB (red*65536 + green*256 + blue, kSemCor or
// kCoresMistas) and CorVisual (red + green*256 + blue*65536, kCorVisualPadrao by default).
struct CorLida {
    std::int32_t CorRGB = kSemCor;
    std::int32_t CorVisual = kCorVisualPadrao;

    friend bool operator==(const CorLida &, const CorLida &) = default;
};

// Whether a selected shape lying wholly inside another selected shape's outline travels with
// it as one part.
enum class TInternas {
    // In a line drawing (no selected shape but text shows a fill: DesenhoDeLinhas) they do;
    // in a drawing of filled shapes each stays a part of its own.
    PeloDesenho,
    Sempre, // they always do
    Nunca,  // each shape is a part of its own
};

// How a load reads the selection beyond the window's fixed behaviour.
struct TOpcoesCarga {
    TOpcoesContorno Contorno; // which open subpaths are closed or carried (contour reading)
    // A shape whose outline is refused is listed in SelectionLoad::recusadas and left out,
    // instead of ending the load.
    bool PularRecusadas = false;
    // Which shapes lying wholly inside another selected shape's outline (or one of its holes)
    // travel with it as one part (JuntarInternas).
    TInternas Internas = TInternas::PeloDesenho;
    // Pieces per part (at least 1), and per part named by its shape's name.
    int Copias = 1;
    std::vector<std::pair<std::string, int>> CopiasPorNome;
};

// A selected shape and where it stands, as messages name it.
struct TFormaNomeada {
    int Numero = 0;     // position in the selection, from 1
    std::string Nome;   // the shape's name; may be empty
    double LeftMm = 0;  // left edge, document millimetres
    double TopMm = 0;   // top edge, document millimetres (y up)
};

// A shape refused while loading: which one and the refusal's message.
struct TFormaRecusada {
    TFormaNomeada Forma;
    std::string Motivo;
};

// The load's error for one shape. Its message is "Peça <n>: <message>", or "Peça <n>
// (<name>): <message>" when the shape has a name.
class PecaRecusada : public Error {
public:
    explicit PecaRecusada(TFormaRecusada recusa);
    const char *className() const noexcept override { return "Error"; }
    const TFormaRecusada &recusa() const { return recusa_; }

private:
    TFormaRecusada recusa_;
};

// What a load leaves for the window.
struct SelectionLoad {
    // The pieces read, in selection order. After an error, those read before it stay.
    std::vector<std::unique_ptr<TPecaNesting>> pecas;
    // The status label's text ("no_selection"/"select_first" or "pieces_loaded"/
    // "click_calculate", CR LF between); empty after an error (the label keeps its text).
    std::string statusText;
    // Whether the application reported at least one selected shape.
    bool anySelected = false;
    // The document the pieces come from; set before the first shape is read, so it stays
    // set after an error.
    platform::ComPtr<vgcore::IVGDocument> sourceDocument;
    // Shapes left out with TOpcoesCarga::PularRecusadas, in selection order.
    std::vector<TFormaRecusada> recusadas;
    // With TInternas::PeloDesenho in a drawing of filled shapes: how many shapes lie wholly
    // inside another and are nested as parts of their own.
    int internasSeparadas = 0;
};

// Rebuilds `load` from the application's selection (`application` may be null). Empties it
// first; the caller must drop whatever refers to the old pieces (sheets) before calling.
// Throws PecaRecusada when the outline of shape n is refused, unreadable or cannot be
// measured (MedirAreaContorno), and any other failing host call's HostError; `load` then
// keeps the pieces appended before the failure. With `opcoes.PularRecusadas` the refused
// shapes (area errors included) are listed in `load.recusadas` instead. Inner shapes are
// joined and copies added after every shape was read (JuntarInternas, AdicionarCopias).
// Where inner shapes travel with their part, a shape of open lines only (LerForma) lying
// inside a selected shape's outline (holes filled) or on it rides with that shape's part as
// inner shapes do, its lines joining the part's LinhasOriginais; one that lies in none is
// refused as an open shape once every shape was read (a refusal of a later shape ends the
// load first), `load` keeping the pieces read before it, or takes its place in
// `load.recusadas`.
void CarregarSelecao(const platform::ComPtr<vgcore::IVGApplication> &application,
                     SelectionLoad &load, const TOpcoesCarga &opcoes = {});

// Makes every piece that lies wholly inside another piece's outline (holes filled) travel
// with the smallest such piece: it leaves `pecas` and becomes one of the Acompanhantes of the
// outermost piece that holds it, whose outline gains its figures (so it reads like a group
// of the two) and whose area is measured again; its open lines join the outer piece's
// LinhasOriginais. `f` is millimetres per document unit.
void JuntarInternas(std::vector<std::unique_ptr<TPecaNesting>> &pecas, double f);

// How many pieces lie wholly inside another piece's outline (holes filled), as JuntarInternas
// finds them.
int ContarInternas(const std::vector<std::unique_ptr<TPecaNesting>> &pecas, double f);

// Whether the shapes make a line drawing, as laser and CNC files are drawn: no shape, nor any
// member of a group, shows a fill, texts aside. A shape shows a fill when its fill paint is
// anything but none (a colour, a gradient, a pattern), the fill SVG gives a shape without a
// fill property (black) included; a fill that cannot be read counts as shown; an image shows
// none.
bool DesenhoDeLinhas(const std::vector<platform::ComPtr<vgcore::IVGShape>> &formas);

// The outline of a part as its shapes stand in the document, `formas` its shape first and
// then the shapes riding with it: their figures read together even-odd, as JuntarInternas
// joins them, in document millimetres with y up (`f` millimetres per document unit); a rider
// of open lines only adds nothing. Throws what ExtrairContorno throws.
std::unique_ptr<gdiplus::GraphicsPath>
ContornoDaParte(const std::vector<platform::ComPtr<vgcore::IVGShape>> &formas, double f,
                const platform::ComPtr<vgcore::IVGApplication> &application,
                const TOpcoesContorno &opcoes);

// Adds copies of every piece after it (Copia 1, 2, ...): `copias` pieces in all of each, or
// the number given for the piece's shape name. Throws ArgumentError "no part named 'x'" for
// a name no piece has, and for a count below 1.
void AdicionarCopias(std::vector<std::unique_ptr<TPecaNesting>> &pecas, int copias,
                     const std::vector<std::pair<std::string, int>> &copiasPorNome);

// A new piece with the loaded fields of `peca` (its riders too) and no placement.
std::unique_ptr<TPecaNesting> CopiarCarga(const TPecaNesting &peca);

// The colour of a shape: a group's common colour (members without colour ignored, kCoresMistas
// for different colours, keeping the display colour found first), otherwise its uniform fill,
// otherwise its outline, and for a text the fill or outline of its characters.
CorLida LerCorForma(const platform::ComPtr<vgcore::IVGShape> &Shape);

// The colour of a uniform fill, otherwise of a visible outline, read on an RGB copy; either
// may be null. kSemCor when neither gives a colour.
CorLida LerCorFillOutline(const platform::ComPtr<vgcore::IVGFill> &Fill,
                          const platform::ComPtr<vgcore::IVGOutline> &Outline);

// Area of a piece path under its own fill mode (holes left out), mm², summed over the
// region's scan rectangles. Throws lumbrava::Error "Contorno inválido para calcular área."
// when the region has no scans (or absurdly many), "Falha ao medir área do contorno." when
// the scans cannot be fetched, and "Um contorno tem mais de 100000 pontos, o limite de um
// contorno." before any calculation when one figure of the path has more points than that.
double MedirAreaContorno(const gdiplus::GraphicsPath &Path);

} // namespace lumbrava::geometry
