#pragma once
// Part labels: the text that names each placed part (its shape's name, "2/5" for copy 2 of
// 5), placed in the part's largest inner space, turned with the part and shrunk to fit, or
// beside the part when it cannot fit at a readable height. The sheet files and the report
// draw them on a layer of their own ("Labels") in one engrave colour, and the cut list names
// parts by the same text. Labels never change a placement.

#include "geometry/NestRecords.h"

#include <memory>
#include <string>
#include <vector>

namespace lumbrava::output {

// The layer (SVG group, DXF layer) that holds the labels, and their colour (magenta, ACI 6).
inline constexpr const char *kLabelLayer = "Labels";
inline constexpr const char *kLabelColour = "#ff00ff";
inline constexpr int kLabelAci = 6;
// Font size of a label where it fits, the smallest one written inside a part, and the font
// its width is measured in.
inline constexpr double kLabelHeightMm = 5;
inline constexpr double kLabelMinHeightMm = 2;
inline constexpr const char *kLabelFont = "DejaVu Sans";
// The baseline lies this many font sizes below the label's centre (the middle of a capital).
inline constexpr double kLabelBaseline = 0.365;

// One label on a sheet. Lengths in mm from the sheet's lower-left corner, y up.
struct TNestLabel {
    std::string Text; // UTF-8
    double X = 0;     // centre of the label
    double Y = 0;
    double Height = 0;   // font size
    double Width = 0;    // advance width of the text at that size
    double Angle = 0;    // degrees, counter-clockwise, in (-90, 90]
    bool Inside = false; // inside its part's material; false: beside the part
    // The glyph outlines (closed figures, same frame) when labels are written as outlines.
    std::vector<std::vector<gdiplus::PointF>> Outline;
};

// Every sheet's labels, in the order of its pieces.
using TNestSheetLabels = std::vector<std::vector<TNestLabel>>;

// The shape's id as the drawing gives it; empty when it has none or cannot be read.
std::string NomeForma(const geometry::TPecaNesting &peca);

// How many parts of `pecas` come from the same shape as `peca` (the shape itself and its
// copies); 1 for a part whose shape is not among them.
int CopiasDaForma(const std::vector<std::unique_ptr<geometry::TPecaNesting>> &pecas,
                  const geometry::TPecaNesting &peca);

// A part's label text, the one name the sheet files, the report and the cut list give it:
// the shape's label (inkscape:label or title), else its id, else `number` (the part's number
// among the job's pieces, from 1); " k/n" is added for copy k of a shape nested `copies`
// times (copies <= 1: the name alone).
std::string TextoEtiqueta(const geometry::TPecaNesting &peca, int number, int copies);

// TextoEtiqueta of `peca` numbered and counted among `pieces`.
std::string TextoEtiqueta(const geometry::TPecaNesting &peca,
                          const std::vector<std::unique_ptr<geometry::TPecaNesting>> &pieces);

// The label of `text` for the placed `peca` on its sheet of W x H mm, whose other pieces are
// `chapa.Pecas`: centred on the point of the material farthest from the outline and its holes
// (for a box of the text's proportions), turned with the part, as large as fits up to
// kLabelHeightMm; when not even kLabelMinHeightMm fits, kLabelMinHeightMm high and level
// beside the part's box, on the sheet and clear of other parts' boxes where it can.
TNestLabel PosicionarEtiqueta(const geometry::TPecaNesting &peca, const std::string &text,
                              const geometry::TChapaResultado &chapa, double larguraMm,
                              double alturaMm);

// The labels of every placed piece of every sheet; with `asOutlines`, each with its glyph
// outlines.
TNestSheetLabels
EtiquetasDasChapas(const std::vector<std::unique_ptr<geometry::TChapaResultado>> &chapas,
                   const std::vector<std::unique_ptr<geometry::TPecaNesting>> &pieces,
                   double larguraMm, double alturaMm, bool asOutlines);

// The advance width of `text` in kLabelFont at font size 1.
double LarguraEtiqueta(const std::string &text);

// The figures of the label's glyph outlines in its frame (sheet mm, y up).
std::vector<std::vector<gdiplus::PointF>> ContornoEtiqueta(const TNestLabel &label);

// The SVG group of `labels` on a sheet `alturaMm` high (y down from the top edge, mm):
// `<text>` elements, or stroked paths for labels with outlines. Empty for no labels.
std::string SvgEtiquetas(const std::vector<TNestLabel> &labels, double alturaMm);

// The DXF entities of `labels` on layer "Labels" (y up, mm): a TEXT each (middle-centre
// alignment on the label's centre, height the capital height), or closed POLYLINEs for
// labels with outlines. Texts beyond ASCII are written with \U+XXXX escapes.
std::string DxfEtiquetas(const std::vector<TNestLabel> &labels);

// PDF operators drawing `labels` on a report page: sheet mm mapped to the page by
// page x = ox + x * s, page y = oy + y * s, one "BT ... Td (text) Tj ET" line each.
std::string PdfEtiquetas(const std::vector<TNestLabel> &labels, double ox, double oy, double s);

} // namespace lumbrava::output
