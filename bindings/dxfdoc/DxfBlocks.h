#pragma once
// Block expansion: the inserts of a drawing expanded into placed pieces and texts, with the
// layer and colour each inherits, within caps on the copies a drawing may make.

#include "bindings/dxfdoc/DxfAdapter.h"

#include <cstddef>
#include <map>
#include <string>
#include <vector>

namespace lumbrava::dxfdoc::detail {

struct PlacedText {
    TextEntity text;
    Rgb8 colour;
    std::string id;
    std::string layer; // when it differs from its shape's
};

// A shape's layer and colour once "by layer" and "by block" are settled.
struct Resolved {
    std::string layer;
    Rgb8 colour;
};

// Expands the inserts of one drawing; `name` stands for the file in messages. Both must
// outlive the expander.
class Expander {
public:
    Expander(const Drawing &d, const std::string &name);

    // The colour of the drawing's layer (black for a layer the table lacks).
    Rgb8 layerColour(const std::string &layer) const;

    // The layer and colour of a shape with `s`, inside an insert resolved as `block` (null in
    // the model space): layer "0" and colour 0 take the insert's, 256 the layer's.
    Resolved resolve(const Style &s, const Resolved *block) const;

    // Counts the copies that expanding `insert` makes against the drawing's caps (500,000
    // entities, 2,000,000 outline segments), before it is expanded; throws FileError when they
    // pass them or when a block inserts itself (or nests past 64 levels).
    void reserve(const Insert &insert);

    // Every piece and text of the block, placed by `m`, with the insert's layer and colour;
    // `chain` holds the blocks being expanded (a block inserting itself throws FileError).
    void expand(const std::string &blockName, const Xform &m, const Resolved &ctx, int depth,
                std::vector<std::string> &chain, std::vector<Piece> &out,
                std::vector<PlacedText> &texts) const;

private:
    // Copies made by one insert: the insert's copies and the entities in them, and their
    // outline segments; both saturate past the caps.
    struct Cost {
        std::size_t entities = 0, segments = 0;
    };
    static constexpr std::size_t kSaturated = std::size_t(1) << 40;

    static std::size_t times(std::size_t n, std::size_t each);
    Cost costOf(const Insert &insert, int depth, std::vector<std::string> &chain) const;
    Cost blockCost(const std::string &blockName, int depth, std::vector<std::string> &chain) const;

    const Drawing &d_;
    const std::string &name_;
    std::map<std::string, const Layer *> layers_;
    // Each block's cost, once worked out (a block inserted many times is counted once).
    mutable std::map<std::string, Cost> costs_;
    std::size_t entities_ = 0, segments_ = 0;
};

} // namespace lumbrava::dxfdoc::detail
