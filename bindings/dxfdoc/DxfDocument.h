#pragma once
// DXF drawings in the stand-in editor. A DXF file is read into an SvgDocument, so that the
// selection, apply and the Smart Divider work on it through the same automation interfaces
// as on an SVG drawing: every DXF layer is a layer (frozen or off ones hidden), every part
// (a closed outline with the outlines inside it) one curve whose id is the handle of its
// first entity, every open chain one open curve, every INSERT one group. Lengths stay in
// the drawing's unit ($INSUNITS: mm, cm, in, m; unitless counts as mm; other units are
// converted to mm); y is up and the page's lower-left corner is the DXF origin.

#include "bindings/svgdoc/SvgDocument.h"

#include <map>
#include <string>
#include <string_view>

namespace lumbrava::dxfdoc {

// The entities a reading left out, by kind ("HATCH", "DIMENSION", "POLYLINE (3D)", ...):
// they have no outline to cut. Entities of paper layouts are not counted.
struct DxfLeftOut {
    std::map<std::string, int> kinds;
};

// Reads a DXF file. Throws FileError "PATH: reason" or "PATH:LINE: reason" for a missing
// file, a binary DXF, text that is not DXF, a number that is not finite or out of range, a
// line too long for dxflib, a file cut short, a block that inserts itself, blocks whose copies
// pass the caps, or a shape whose coordinates pass 1e150 once placed.
platform::ComPtr<svgdoc::SvgDocument> openDxf(const std::string &path,
                                              DxfLeftOut *leftOut = nullptr);

// The same from text; `name` stands for the file in messages.
platform::ComPtr<svgdoc::SvgDocument> dxfFromText(std::string_view text, const std::string &name,
                                                  DxfLeftOut *leftOut = nullptr);

// The SVG text that the drawing is read into (the form openDxf loads).
std::string dxfToSvg(std::string_view text, const std::string &name, DxfLeftOut *leftOut = nullptr);

} // namespace lumbrava::dxfdoc
