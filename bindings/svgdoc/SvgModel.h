#pragma once
// The drawing behind SvgDocument: the DOM, how its elements become shapes, their styles,
// transforms and geometry, and the changes the commands make. Private to this folder.

#include "bindings/svgdoc/GlyphOutlines.h"
#include "bindings/svgdoc/SvgReadOptions.h"
#include "bindings/vgcore/VGCore.h"
#include "bindings/svgdoc/SvgPathData.h"
#include "bindings/svgdoc/SvgStyle.h"

#include <pugixml.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace lumbrava::svgdoc::detail {

using Key = std::uint64_t;

// A shape: its element's key and, for content shown through <use>, the chain of use
// elements (outermost first) it was reached through.
struct ShapeRef {
    Key key = 0;
    std::vector<Key> uses;
    friend bool operator==(const ShapeRef &, const ShapeRef &) = default;
};

struct TextLine {
    std::string text;
    FontSpec font;
    double x = 0;
    double y = 0;
    TextAnchor anchor = TextAnchor::Start;
    pugi::xml_node source; // the text or the tspan that starts the line
    bool continues = false; // a run that goes on the line before it (an inline span, its tail)
};

struct Snapshot {
    pugi::xml_document dom;
    std::vector<ShapeRef> selection;
};

enum class Axis { X, Y, Other };

// The element's name without an "svg:" prefix.
std::string_view localName(pugi::xml_node node);

struct Model {
    std::string path;
    std::string name; // what messages call the file
    pugi::xml_document dom;
    StyleSheet sheet;
    Affine rootMatrix;     // root user space to document units, y up
    int unitCode = 3;      // document unit code
    double unitMm = 1;     // millimetres per document unit
    double pageWidth = 0;  // document units
    double pageHeight = 0; // document units
    double viewWidth = 0;  // user units, for percentages
    double viewHeight = 0;
    double pxMm = 25.4 / 96; // millimetres per px (and per unitless length)
    // The unit ("" or "px") of a root size in px read at another pxMm than 96 per inch.
    std::optional<std::string> pxSize;
    std::function<void(const ReadingNote &)> notes;
    mutable std::unordered_set<std::string> notedFonts; // fonts whose stand-in was told
    std::unordered_map<Key, pugi::xml_node> nodes;
    Key nextKey = 1;
    std::vector<ShapeRef> selection;
    int referencePoint = 9;
    int groupDepth = 0;
    std::unique_ptr<Snapshot> pending;
    std::vector<std::unique_ptr<Snapshot>> undoStack;
    int newRectangleCalls = 0;
    int refreshes = 0;
    // Every id in the drawing and every id handed out since (ids freed by deletions stay
    // in: they are only skipped). Built on first use, dropped on undo.
    std::optional<std::unordered_set<std::string>> ids;
    // For each base of a handed-out id, the suffix below which every one is taken (as ids
    // only grow, the search for a free one goes on from there). Dropped with ids.
    std::unordered_map<std::string, int> idSuffixes;
    // The key of the element of each id, for references (0 for an id several elements
    // carry, which the DOM is searched for). Built on first use, kept as keys are given and
    // dropped, rebuilt after undo: an element takes its id before its key.
    mutable std::optional<std::unordered_map<std::string, Key>> idIndex;
    // Where each line of the text read starts, to name the line of an element.
    std::vector<std::size_t> lineStarts;

    // Reading and writing.
    void load(std::string_view text, const std::string &fileName,
              const SvgReadOptions &options = {});
    std::string serialise() const;
    // A copy of the DOM as text, without the keys (the copy is changed).
    static std::string serialise(pugi::xml_document &copy);
    // Page size and root matrix from the root's width, height and viewBox.
    void readPage();
    // Millimetres per unit of a length ("px" and "" at pxMm); nullopt for an unknown or a
    // relative unit.
    std::optional<double> mmPerUnit(std::string_view unit) const;
    // The text's outline of one line; tells `notes` once of a font the machine lacks.
    PathData lineOutline(const TextLine &line) const;

    // Keys and lookup.
    Key keyOf(pugi::xml_node node) const;
    void assignKeys(pugi::xml_node subtree);
    void unregister(pugi::xml_node subtree);
    void rebuildIndex();
    void noteId(pugi::xml_node n, Key k) const; // into idIndex
    bool exists(const ShapeRef &ref) const;
    pugi::xml_node node(const ShapeRef &ref) const; // HostError when the shape is gone
    pugi::xml_node root() const { return dom.document_element(); }
    ShapeRef refOf(pugi::xml_node node, std::vector<Key> uses = {}) const {
        return {keyOf(node), std::move(uses)};
    }
    pugi::xml_node findById(std::string_view id) const;
    // The element as messages name it: `<rect id="a"> on line 3` (the line while it is
    // known, the id when it has one).
    std::string describe(pugi::xml_node node) const;
    pugi::xml_node referenced(pugi::xml_node use) const;

    // Structure.
    int typeOf(pugi::xml_node node) const; // 0 for an element that is not a shape
    bool isLayer(pugi::xml_node node) const;
    bool isHidden(pugi::xml_node node) const;
    std::vector<ShapeRef> children(const ShapeRef &ref) const;
    std::optional<ShapeRef> parent(const ShapeRef &ref) const;
    // What a select-all picks; `leftOut` (may be null) counts what it passes over.
    std::vector<ShapeRef> topLevel(vgcore::LeftOutShapes *leftOut = nullptr) const;
    pugi::xml_node layerOf(const ShapeRef &ref) const;
    pugi::xml_node activeLayer() const;

    // Styles.
    std::optional<std::string> specified(pugi::xml_node node, std::string_view property) const;
    std::string computed(const ShapeRef &ref, std::string_view property) const;
    // The paint of "fill" or "stroke" with currentColor resolved.
    Paint computedPaint(const ShapeRef &ref, std::string_view property) const;
    double fontSize(const ShapeRef &ref) const;
    FontSpec font(const ShapeRef &ref) const;
    void setStyle(pugi::xml_node node, std::string_view property, std::string_view value);
    // Writes the inherited properties the element does not set itself as it now computes
    // them, so that it looks the same under another parent.
    void freezeInherited(const ShapeRef &ref, pugi::xml_node target);
    // The style of a new shape copied from `source`: its paint, outline (width scaled by
    // `widthScale`) and opacities as one style attribute text.
    std::string copiedStyle(const ShapeRef &source, double widthScale) const;

    // Transforms and geometry.
    Affine localTransform(pugi::xml_node node) const;
    // The element's viewBox fitted into width x height (identity without a viewBox).
    Affine viewBoxMatrix(pugi::xml_node node, double width, double height) const;
    Affine childBase(const ShapeRef &ref) const;
    Affine childBase(const ShapeRef &ref, const Affine &ctmOfRef) const;
    Affine parentMatrix(const ShapeRef &ref) const;
    Affine ctm(const ShapeRef &ref) const;
    // The attribute's first length in user units; `em` is the font size for em and ex.
    // `fallback` when the attribute is missing, empty or "auto"; HostError naming the element
    // when it is not a number with a known unit.
    double length(pugi::xml_node node, const char *attribute, Axis axis, double fallback = 0,
                  double em = 16) const;
    PathData userGeometry(const ShapeRef &ref) const;
    // With every clip path of the element and its ancestors applied: the visible area.
    // HostError when a coordinate overflows.
    PathData documentGeometry(const ShapeRef &ref) const;
    PathData clippedGeometry(const ShapeRef &ref) const;
    PathData unclippedGeometry(const ShapeRef &ref) const;
    // The clip regions that apply to the element, in document units, each with whether its
    // rule is even-odd.
    std::vector<std::pair<PathData, bool>> clipRegions(const ShapeRef &ref) const;
    std::optional<Rect> bounds(const ShapeRef &ref) const;
    std::vector<TextLine> textLines(const ShapeRef &ref) const;
    // The lines of flowed text (flowRoot): each paragraph from the top-left corner of its
    // frame down, broken at blanks where it would pass the frame's width.
    std::vector<TextLine> flowedLines(const ShapeRef &ref) const;
    // The outline width in the element's user units.
    double strokeWidth(const ShapeRef &ref) const;
    // Document units per user unit of the element's outline width.
    double widthScale(const ShapeRef &ref) const;

    // Changes.
    void requireOwned(const ShapeRef &ref) const;
    void setLocalTransform(pugi::xml_node node, const Affine &m);
    void applyDocumentTransform(const ShapeRef &ref, const Affine &m);
    // An id no element has yet ("base", else "base-1", ...), reserved from then on.
    std::string uniqueId(std::string_view base);
    void makeIdsUnique(pugi::xml_node subtree);
    void removeElement(pugi::xml_node node);
    void rebuildStyleSheet();
    ShapeRef duplicate(const ShapeRef &ref);
    std::vector<ShapeRef> breakApart(const ShapeRef &ref);
    // The clipPath element the element's clip-path refers to (empty for none).
    pugi::xml_node clipOf(pugi::xml_node node) const;
    // HostError when the owner's clip cannot be handed to these members.
    void checkClipCanMove(pugi::xml_node owner, const std::vector<pugi::xml_node> &members) const;
    // Gives `member` a copy of the owner's clip; `ownerSpace` maps the owner's user space
    // into the member's parent.
    void passClip(pugi::xml_node owner, const Affine &ownerSpace, pugi::xml_node member);
    void convertToCurves(const ShapeRef &ref);
    // Places `moved` directly after (or before) `anchor`, keeping its look.
    void restack(const ShapeRef &moved, const ShapeRef &anchor, bool after);

    // Command groups.
    void beginGroup();
    void endGroup();
    void undo(int levels);
};

// Shared text helpers.
bool containsNonFinite(std::string_view text);
std::string formatStyle(const Declarations &declarations);

} // namespace lumbrava::svgdoc::detail
