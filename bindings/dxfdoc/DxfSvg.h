#pragma once
// SVG output of a DXF drawing: its shapes written as the SVG form the stand-in editor opens,
// one SVG layer per DXF layer, y flipped (user space (x, -y)), the page from the origin.

#include "bindings/dxfdoc/DxfBlocks.h"

#include <string>
#include <vector>

namespace lumbrava::dxfdoc::detail {

// A shape of the SVG form: a part or an insert, on one layer.
struct OutShape {
    std::string layer;
    std::string id;
    bool group = false;            // an insert, or a text
    std::vector<Part> parts;       // one for a part, the insert's parts for a group
    std::vector<PlacedText> texts; // a text, or the insert's texts
};

// The page's unit for a drawing's $INSUNITS and the scale from drawing units to it: inches,
// centimetres and metres stay, every other unit is converted to millimetres (unitless and
// unknown codes read as millimetres).
struct UnitChoice {
    std::string svgUnit; // of the page
    double scale = 1;    // drawing units to the page's unit
};
UnitChoice unitOf(int insUnits);

// Millimetres per page unit ("in", "cm", "m"; 1 for any other).
double unitMillimetres(const std::string &unit);

// The SVG text of `shapes` (in page units, y up) on the layers `layers` (in that order; a
// shape whose layer is not among them goes to the root), on a page `width` x `height` in
// `svgUnit`, with outlines stroked `strokeWidth` wide.
std::string svgForm(const std::vector<Layer> &layers, const std::vector<OutShape> &shapes,
                    const std::string &svgUnit, double width, double height, double strokeWidth);

} // namespace lumbrava::dxfdoc::detail
