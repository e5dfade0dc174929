#pragma once
// The piece and sheet records a nesting run passes around. Lengths in millimetres, angles
// in degrees, areas in square millimetres.

#include "bindings/gdiplus/GraphicsPath.h"
#include "bindings/gdiplus/Region.h"
#include "bindings/platform/Com.h"
#include "bindings/vgcore/VGCore.h"
#include "geometry/SheetShape.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace lumbrava::geometry {

// Display colour used when a shape's colour could not be read (red 20, green 60, blue 140).
inline constexpr std::int32_t kCorVisualPadrao = 9190420;
inline constexpr std::int32_t kSemCor = -1;      // CorRGB: no colour read
inline constexpr std::int32_t kCoresMistas = -2; // CorRGB: a group of different colours

// Why a run left a piece unplaced.
enum class TMotivoNaoEncaixe {
    Nenhum,        // placed, or not run
    MaiorQueChapa, // larger than the usable sheet at every angle tried
    SemEspaco,     // it fits an empty sheet, but found no room on any sheet of its colour
};

// What the rules given for a piece's shape say of it; the defaults leave the run's choices.
struct TRegrasPeca {
    int ModoAngulo = -1;     // angle-mode index (as TParametrosEncaixe::ModoAngulo); -1 the run's
    int Espelhar = -1;       // 1 may be mirrored, 0 never; -1 as the run says
    int Prioridade = 0;      // higher is placed first, on the first sheets
    bool Enchimento = false; // filler: copies fill what is left of the used sheets
    bool operator==(const TRegrasPeca &) const = default;
};

// One piece, read from one selected shape. The loaded fields come from the selection; the
// placement fields (IndiceChapa .. PathFinal) from the run.
struct TPecaNesting {
    platform::ComPtr<vgcore::IVGShape> ShapeRef;
    // Closed outline, origin at the shape's left/top edges, y down, even-odd fill: inner
    // figures are holes. Null while not loaded.
    std::unique_ptr<gdiplus::GraphicsPath> PathOriginal;
    // Open lines riding with the piece (hinge slits, score lines, its riders' lines too), one
    // open figure each in PathOriginal's frame; null when there are none. Drawn in the sheet
    // files, never part of the outline, its area or any placement.
    std::unique_ptr<gdiplus::GraphicsPath> LinhasOriginais;
    double LarguraMm = 0;
    double AlturaMm = 0;
    double AreaMm = 0;
    std::int32_t CorRGB = 0;    // red*65536 + green*256 + blue, or kSemCor / kCoresMistas
    std::int32_t CorVisual = 0; // red + green*256 + blue*65536
    double AnguloInicial = 0;
    double OriginalLeft = 0; // document units
    double OriginalTop = 0;  // document units
    // Which copy of its shape this is: 0 the shape itself, k the k-th extra copy, which the
    // apply makes by duplicating the shape.
    std::int32_t Copia = 0;
    // Selected shapes lying inside this one that travel with it as one part: their figures
    // are part of PathOriginal; of each only ShapeRef and the loaded sizes, position and
    // angle are kept.
    std::vector<std::unique_ptr<TPecaNesting>> Acompanhantes;
    // Set by the caller after loading; copies share their shape's rules.
    TRegrasPeca Regras;

    std::int32_t IndiceChapa = 0; // Numero of the sheet, 0 while not placed
    double PosXMm = 0;            // left of the rotated box, from the sheet's left edge
    double PosYMm = 0;            // bottom of the rotated box, upward from the sheet's lower edge
    double LarguraRotacionadaMm = 0;
    double AlturaRotacionadaMm = 0;
    double AnguloRotacao = 0; // positive turns clockwise on screen
    bool Espelhada = false;
    bool Encaixou = false;
    TMotivoNaoEncaixe MotivoNaoEncaixe = TMotivoNaoEncaixe::Nenhum; // set when left unplaced
    // The outline after mirroring and rotation, its box starting at (0, 0), y down; null
    // while not placed.
    std::unique_ptr<gdiplus::GraphicsPath> PathFinal;
    // LinhasOriginais mirrored, turned and moved as PathOriginal was into PathFinal, in
    // PathFinal's frame; null when there are none or while not placed.
    std::unique_ptr<gdiplus::GraphicsPath> LinhasFinais;

    // The collision check's region of PathFinal in the sheet frame (holes open when
    // `RegiaoFinalVazados`), built on first use; a placed piece never moves, so every later
    // check reuses it. Cleared with the placement result; mutable because it is only a cache.
    mutable std::unique_ptr<gdiplus::Region> RegiaoFinal;
    mutable bool RegiaoFinalVazados = false;
    // RegiaoFinal's outlines (Region::GetOutlines), read once with it.
    mutable std::vector<std::vector<gdiplus::PointF>> ContornoRegiaoFinal;

    // Clears the placement result; the loaded fields stay.
    void Resetar();
};

// One sheet of a computed layout. `Pecas` points into the window's piece list and owns
// nothing.
struct TChapaResultado {
    std::int32_t Numero = 0;
    std::string IdentificadorCor;
    std::vector<TPecaNesting *> Pecas;
    double LarguraOcupadaMm = 0; // from the sheet's left edge, margin included
    double AlturaOcupadaMm = 0;  // upward from the sheet's lower edge, margin included
    double Aproveitamento = 0;   // percent of the sheet's area
    double AreaUtilMm = 0;       // sum of AreaMm of the pieces
    // The sheet's own size, set on a sheet taken from a stock of several sizes; 0 where the
    // layout's one sheet size holds.
    double LarguraChapaMm = 0;
    double AlturaChapaMm = 0;
    // The stock entry the sheet was taken from (index into the stock list); -1 without one.
    std::int32_t EntradaEstoque = -1;
    // The sheet's outline, holes and defects when it is not a plain rectangle; null for one.
    std::shared_ptr<const SheetShape> Forma;
};

// The width and height of `chapa`: its own when set, else the layout's `larguraMm` and
// `alturaMm`.
inline double LarguraDaChapa(const TChapaResultado &chapa, double larguraMm) {
    return chapa.LarguraChapaMm > 0 ? chapa.LarguraChapaMm : larguraMm;
}
inline double AlturaDaChapa(const TChapaResultado &chapa, double alturaMm) {
    return chapa.AlturaChapaMm > 0 ? chapa.AlturaChapaMm : alturaMm;
}

} // namespace lumbrava::geometry
