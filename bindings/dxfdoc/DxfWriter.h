#pragma once
// Writing shapes as a DXF file (version R2000): every subpath of a shape one entity, a
// straight one an LWPOLYLINE, one with curves a cubic SPLINE (the curves kept, not
// chords); each entity on its shape's layer with its colour (ACI where one matches, and
// always as true colour); $INSUNITS declares the unit.

#include "bindings/svgdoc/SvgDocument.h"

#include <optional>
#include <string>
#include <vector>

namespace lumbrava::dxfdoc {

// A text (or its glyph outlines) written on layer "Labels" in magenta: document units from
// the sheet's lower-left corner, y up, as `DxfWriteOptions::sheet`.
struct DxfLabel {
    std::string text; // UTF-8
    double x = 0;     // the middle of the text's capitals
    double y = 0;
    double height = 0; // capital height
    double angle = 0;  // degrees, counter-clockwise
    // When not empty, closed polylines written in place of the text.
    std::vector<std::vector<std::pair<double, double>>> outline;
};

struct DxfWriteOptions {
    int unitCode = 3;            // the vgcore unit of the coordinates written
    double unitScale = 1;        // document units to the unit written
    double offsetX = 0;          // subtracted from every x, document units
    double offsetY = 0;          // subtracted from every y
    bool layersByColour = false; // layers named after the colour ("RGB-FF0000"), not the source's
    std::optional<std::pair<double, double>> sheet; // a sheet outline of this width x height
                                                    // (document units) from (0, 0)
    // With `sheet`: when not empty, the closed figures drawn as the sheet outline instead of its
    // rectangle (document units, y up, from the sheet's lower-left corner), and the defects of
    // the sheet on layer "defects".
    std::vector<std::vector<std::pair<double, double>>> sheetFigures;
    std::vector<std::vector<std::pair<double, double>>> defectFigures;
    // The drawing the shapes belong to: a member read from a DXF part that lay on another
    // layer than its part says so ("data-layer"), and is written on that layer.
    const svgdoc::SvgDocument *document = nullptr;
    // Written after the shapes, with layer "Labels" in the table when there is any.
    std::vector<DxfLabel> labels;
    // Each shape's entities in cut order (open lines and inner contours before the contours
    // around them, then the nearest next); the shapes themselves stay in the order given.
    bool cutOrder = false;
};

// The DXF text of `shapes` (groups written member by member). `layers` are the source's
// layers (hidden ones are written frozen).
std::string shapesToDxf(const std::vector<platform::ComPtr<vgcore::IVGShape>> &shapes,
                        const std::vector<svgdoc::SvgDocument::LayerInfo> &layers,
                        const DxfWriteOptions &options);

// Saves the whole drawing as DXF in its document unit, written whole or not at all; refuses
// (FileError) to write over the file it was read from unless `overwriteInput`.
void saveAsDxf(svgdoc::SvgDocument &document, const std::string &path, bool overwriteInput);

} // namespace lumbrava::dxfdoc
