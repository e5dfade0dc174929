#pragma once
// Loading the editor's selection into pieces: sizes in millimetres, outlines, areas, colours
// and rotations, one piece per selected shape in selection order.

#include "bindings/gdiplus/GraphicsPath.h"
#include "bindings/platform/Com.h"
#include "bindings/vgcore/VGCore.h"
#include "geometry/NestRecords.h"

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
};

// Rebuilds `load` from the application's selection (`application` may be null). Empties it
// first; the caller must drop whatever refers to the old pieces (sheets) before calling.
// Throws lumbrava::Error "Peça <n>: <message>" when the outline of shape n is refused or
// unreadable, the area errors of MedirAreaContorno unchanged, and any other failing host
// call's HostError; `load` then keeps the pieces appended before the failure.
void CarregarSelecao(const platform::ComPtr<vgcore::IVGApplication> &application,
                     SelectionLoad &load);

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
// the scans cannot be fetched.
double MedirAreaContorno(const gdiplus::GraphicsPath &Path);

} // namespace lumbrava::geometry
