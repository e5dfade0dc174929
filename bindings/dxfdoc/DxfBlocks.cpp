/*
 * Flattens block inserts into outlines and texts in place, with their colours resolved through the
 * nested inserts. reserve() works out what an insert would produce and throws once the running
 * totals pass the limits; expand() does the copying and checks only nesting, so reserve() has to
 * come first. Both walk the blocks recursively with a chain of the names now open, which catches a
 * block that contains itself.
 */
#include "bindings/dxfdoc/DxfBlocks.h"

#include "bindings/dxfdoc/DxfColours.h"
#include "bindings/platform/Errors.h"
#include "bindings/platform/NumberFormat.h"
#include "i18n/uNestI18n.h"

#include <algorithm>

namespace lumbrava::dxfdoc::detail {

namespace {

constexpr int kMaxInsertDepth = 64;
// Blocks inserting blocks many times over multiply; past this many entities (every copy of
// an entity or of an insert, empty ones too) or this many copied outline segments the drawing
// is refused before it is expanded, rather than filling the memory or running for ever.
constexpr std::size_t kMaxPieces = 500'000;
// Segments need their own limit: an outline of 10,000 segments inserted 1000 times counts as only
// 2000 entities but makes 10 million segments.
constexpr std::size_t kMaxSegments = 2'000'000;

} // namespace

// Keeps pointers into the drawing's layers, so the drawing must outlive the expander and its layer
// list must not change. Of two layers with the same name the last one counts.
Expander::Expander(const Drawing &d, const std::string &name) : d_(d), name_(name) {
    for (const Layer &l : d.layers)
        layers_[l.name] = &l;
}

// A layer missing from the table gives black.
Rgb8 Expander::layerColour(const std::string &layer) const {
    const auto it = layers_.find(layer);
    return it != layers_.end() ? it->second->colour : Rgb8{0, 0, 0};
}

Resolved Expander::resolve(const Style &s, const Resolved *block) const {
    Resolved r;
    // Inside a block, layer "0" stands for the layer of the insert, so a by-layer colour there
    // comes from the insert's layer too.
    r.layer = (block && s.layer == "0") ? block->layer : s.layer;
    // A 24-bit colour wins over the number. By block takes the insert's colour, and outside a
    // block it falls back to the layer's.
    if (s.true24 >= 0)
        r.colour = trueColour(s.true24);
    else if (s.aci == 0 && block)
        r.colour = block->colour;
    else if (s.aci == 256 || s.aci == 0)
        r.colour = layerColour(r.layer);
    else
        r.colour = aciColour(std::abs(s.aci));
    return r;
}

void Expander::reserve(const Insert &insert) {
    std::vector<std::string> chain;
    const Cost c = costOf(insert, 0, chain);
    // The totals run on over successive calls, so many small inserts can reach the limit together.
    // The sums are capped at kSaturated.
    entities_ = std::min(entities_ + c.entities, kSaturated);
    segments_ = std::min(segments_ + c.segments, kSaturated);
    if (entities_ > kMaxPieces)
        throw FileError(platform::formatText(i18n::Translate("dxf_too_many_entities"), name_));
    if (segments_ > kMaxSegments)
        throw FileError(platform::formatText(i18n::Translate("dxf_too_many_segments"), name_));
}

void Expander::expand(const std::string &blockName, const Xform &m, const Resolved &ctx,
                      int depth, std::vector<std::string> &chain, std::vector<Piece> &out,
                      std::vector<PlacedText> &texts) const {
    if (std::find(chain.begin(), chain.end(), blockName) != chain.end() ||
        depth > kMaxInsertDepth)
        throw FileError(
            platform::formatText(i18n::Translate("dxf_block_itself"), name_, blockName));
    const auto it = d_.blocks.find(blockName);
    if (it == d_.blocks.end())
        return; // an insert of a block the file does not define shows nothing
    // The chain holds only the blocks open at this moment, so a block may appear many times side
    // by side but not within itself.
    chain.push_back(blockName);
    const Block &b = it->second;
    // Moves the block's base point to the origin before m applies, so that the base lands on the
    // insertion point. With a base of (10, 0), a point at (12, 0) is placed as (2, 0).
    const Xform local = m * Xform{1, 0, 0, 1, -b.base.x, -b.base.y};
    for (const Item &item : b.items) {
        if (item.isInsert) {
            // What the insert resolves to becomes the context of its content, so a by-block colour
            // passes down through several levels.
            const Resolved r = resolve(item.insert.style, &ctx);
            for (const Pt &o : item.insert.offsets)
                expand(item.insert.block,
                       local * Xform{1, 0, 0, 1, o.x, o.y} * item.insert.placement, r,
                       depth + 1, chain, out, texts);
        } else if (item.entity.text) {
            PlacedText t{*item.entity.text,
                         resolve(item.entity.style, &ctx).colour,
                         item.entity.style.handle,
                         {}};
            t.text.frame = local * t.text.frame;
            texts.push_back(std::move(t));
        } else {
            // Works on a copy, since the same block may be placed again elsewhere.
            Piece p = item.entity.piece;
            p.transform(local);
            p.colour = resolve(item.entity.style, &ctx).colour;
            p.handle = item.entity.style.handle;
            out.push_back(std::move(p));
        }
    }
    chain.pop_back();
}

std::size_t Expander::times(std::size_t n, std::size_t each) {
    // Compares by division before multiplying, so the product cannot wrap round to a small number
    // that would slip under the limits.
    return each != 0 && n > kSaturated / each ? kSaturated : std::min(n * each, kSaturated);
}

Expander::Cost Expander::costOf(const Insert &insert, int depth,
                                std::vector<std::string> &chain) const {
    const Cost inside = blockCost(insert.block, depth, chain);
    // Each copy costs its content plus 1 for itself: 100 copies of a block with 3 entities count
    // as 400, and 100 copies of an empty block as 100.
    const std::size_t copies = insert.offsets.size();
    return {times(copies, std::min(inside.entities + 1, kSaturated)),
            times(copies, inside.segments)};
}

Expander::Cost Expander::blockCost(const std::string &blockName, int depth,
                                   std::vector<std::string> &chain) const {
    if (std::find(chain.begin(), chain.end(), blockName) != chain.end() ||
        depth > kMaxInsertDepth)
        throw FileError(
            platform::formatText(i18n::Translate("dxf_block_itself"), name_, blockName));
    // Each block is counted once and its cost reused, so counting stays quick even where the
    // expansion would be huge.
    if (const auto known = costs_.find(blockName); known != costs_.end())
        return known->second;
    const auto it = d_.blocks.find(blockName);
    // An undefined block costs nothing, matching expand(), which draws nothing for it.
    Cost c;
    if (it != d_.blocks.end()) {
        chain.push_back(blockName);
        for (const Item &item : it->second.items) {
            // A text counts as one entity without segments.
            const Cost add =
                item.isInsert ? costOf(item.insert, depth + 1, chain)
                              : Cost{1, item.entity.text ? 0 : item.entity.piece.segs.size()};
            c.entities = std::min(c.entities + add.entities, kSaturated);
            c.segments = std::min(c.segments + add.segments, kSaturated);
        }
        chain.pop_back();
    }
    costs_[blockName] = c;
    return c;
}

} // namespace lumbrava::dxfdoc::detail
