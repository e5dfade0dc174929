#pragma once
// The dxflib adapter: a DXF file's tables, blocks and model space read into plain records, in
// drawing units with y up. dxflib stays behind this header.

#include "bindings/dxfdoc/DxfOutlines.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace lumbrava::dxfdoc::detail {

struct Style {
    std::string layer;
    int aci = 256;   // 256 by layer, 0 by block
    int true24 = -1; // -1: none
    std::string handle;
};

// A text line or paragraph: its lines in its own frame (x along the text, y up, the
// insertion point at the origin) and where that frame lies.
struct TextEntity {
    std::vector<std::string> lines;
    Xform frame;
    double height = 1;    // of capitals
    int anchor = 0;       // 0 start, 1 middle, 2 end
    double firstLine = 0; // the first baseline's y in the frame (y up)
    double lineStep = 0;  // between baselines
};

struct Entity {
    Piece piece;
    std::optional<TextEntity> text;
    Style style;
};

struct Insert {
    std::string block;
    Xform placement; // one copy; `offsets` adds the array's others
    std::vector<Pt> offsets;
    Style style;
};

struct Item {
    bool isInsert = false;
    Entity entity;
    Insert insert;
};

struct Block {
    Pt base;
    std::vector<Item> items;
};

struct Layer {
    std::string name;
    Rgb8 colour;
    bool hidden = false;
};

struct Drawing {
    int insUnits = 0;
    std::vector<Layer> layers;
    std::vector<Item> model;
    std::map<std::string, Block> blocks;
};

// What dxflib read: the drawing, and the entities it has no outline for, by kind ("HATCH",
// "DIMENSION", ...; only those of the model space and of blocks count).
struct DxfReading {
    Drawing drawing;
    std::map<std::string, int> skipped;
};

// Reads `dxflibText` (checkGroups's text) with dxflib. Throws FileError "NAME: ..." when
// dxflib cannot read it.
DxfReading readDrawing(const std::string &dxflibText, const std::string &name);

} // namespace lumbrava::dxfdoc::detail
