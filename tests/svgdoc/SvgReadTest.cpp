/*
 * Parses SVG drawings, from fixture files or inline text, and checks what the object model reports
 * about them: boxes, colours, outlines, text, clones, clips and error messages. A test typically
 * builds a document with openFixture or SvgDocument::fromText, fetches a shape by id with shape(),
 * and compares its measures in the document's unit. Boxes are written left, top, width, height
 * with y running up from the page's lower edge, so an SVG y has to be subtracted from the page
 * height. Collections count from 1. Parse faults surface as FileError while the text is read,
 * whereas a shape that cannot be measured or lacks a property throws HostError only when it is
 * asked.
 */
#include "SvgTestSupport.h"

#include "bindings/platform/Errors.h"
#include "bindings/svgdoc/GlyphOutlines.h"
#include "i18n/uNestI18n.h"

#include <cmath>
#include <fstream>
#include <numbers>
#include <pthread.h>
#include <string>
#include <vector>

namespace lumbrava::svgdoc::test {
namespace {

// Keeps the range's order, so comparing the result with a vector also checks the order in which
// shapes are reported. The index starts at 1 and runs up to and including count(); item(0) is not
// a valid position in these collections.
std::vector<std::string> idsOf(const ComPtr<IVGShapeRange> &range) {
    std::vector<std::string> ids;
    for (int i = 1; i <= range->count(); ++i)
        ids.push_back(range->item(i)->name());
    return ids;
}

// Packs the three channels as 0xRRGGBB so that a colour can be compared with one hex literal: 255,
// 0, 0 gives 255 * 65536 = 0xff0000. Each channel must lie within 0 to 255, or it would carry into
// its neighbour.
int colourOf(const ComPtr<IVGColor> &c) {
    return c->red() * 65536 + c->green() * 256 + c->blue();
}

// A select-all picks the shapes beside the layers too, and counts what it passes over: every
// shape of a hidden or locked layer (its sublayers included), hidden and locked shapes, and
// shapes that show nothing.
TEST(SvgRead, SelectAllCountsWhatItLeavesOut) {
    // Tally of the drawing: "gone", "b", "c" and "c2" are hidden, which makes 4; "grp" and "last"
    // are locked, which makes 2; "flat" has no size, which makes 1. "grp" counts once, without the
    // rectangle inside it, and "d" in the defs is counted nowhere.
    auto doc = SvgDocument::fromText(
        R"svg(<svg xmlns="http://www.w3.org/2000/svg" xmlns:inkscape="http://www.inkscape.org/namespaces/inkscape" xmlns:sodipodi="http://sodipodi.sourceforge.net/DTD/sodipodi-0.dtd" width="100mm" height="100mm">
        <defs><rect id="d" width="5" height="5"/></defs>
        <rect id="root" width="10" height="10"/>
        <g inkscape:groupmode="layer" id="shown"><rect id="a" x="20" width="10" height="10"/>
          <rect id="flat" x="40" width="0" height="0"/><rect id="gone" style="display:none" width="1" height="1"/></g>
        <g inkscape:groupmode="layer" id="off" style="display:none"><rect id="b" width="1" height="1"/>
          <g inkscape:groupmode="layer" id="sub"><rect id="c" width="1" height="1"/><rect id="c2" width="1" height="1"/></g></g>
        <g inkscape:groupmode="layer" id="pinned" sodipodi:insensitive="true"><g id="grp"><rect width="1" height="1"/></g></g>
        <rect id="last" x="60" width="10" height="10" sodipodi:insensitive="true"/></svg>)svg");
    LeftOutShapes leftOut;
    EXPECT_EQ(idsOf(doc->topLevelShapes(&leftOut)), (std::vector<std::string>{"root", "a"}));
    EXPECT_EQ(leftOut, (LeftOutShapes{.hidden = 4, .locked = 2, .empty = 1}));
    // Selecting must pass over the same shapes as listing does, so both have to report equal
    // counts.
    EXPECT_EQ(doc->selectAll(), leftOut);
}

// Reads one layered drawing from several sides: its unit and page, which shapes a select-all
// takes, and the box, type, angle and layer of single shapes. Two inline drawings in between cover
// locked layers and shapes without content.
TEST(SvgRead, InkscapeLayersTransformsAndUnits) {
    auto doc = openFixture("inkscape_layers.svg");
    EXPECT_EQ(doc->unit(), kUnitMillimetre);
    EXPECT_DOUBLE_EQ(doc->pageHeight(), 297);
    // The hidden layer's shapes are not selectable; defs, metadata and namedview are no shapes.
    EXPECT_EQ(idsOf(doc->topLevelShapes()), (std::vector<std::string>{"r1", "g1", "p1", "e1"}));
    EXPECT_EQ(doc->activeLayer()->name(), "Top");

    // "x" falls out with its locked layer and "z" by its own lock. "w" stays, because the sublayer
    // "c" it stands in is neither hidden nor locked, and shapes of a sublayer are picked like
    // those of the layer around it.
    auto locked = SvgDocument::fromText(
        R"svg(<svg xmlns="http://www.w3.org/2000/svg" xmlns:inkscape="http://www.inkscape.org/namespaces/inkscape" xmlns:sodipodi="http://sodipodi.sourceforge.net/DTD/sodipodi-0.dtd" width="10mm" height="10mm">
        <g inkscape:groupmode="layer" id="a" sodipodi:insensitive="true"><rect id="x" width="1" height="1"/></g>
        <g inkscape:groupmode="layer" id="b"><rect id="y" width="1" height="1"/><rect id="z" sodipodi:insensitive="true" width="1" height="1"/>
        <g inkscape:groupmode="layer" id="c"><rect id="w" width="1" height="1"/></g></g></svg>)svg");
    EXPECT_EQ(idsOf(locked->topLevelShapes()), (std::vector<std::string>{"y", "w"}));
    // Stray clicks of the text tool leave empty texts; nothing that shows nothing is picked.
    auto empty = SvgDocument::fromText(
        R"svg(<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" xmlns:sodipodi="http://sodipodi.sourceforge.net/DTD/sodipodi-0.dtd" width="10mm" height="10mm">
        <text id="t" x="8" y="8" xml:space="preserve"><tspan sodipodi:role="line" x="8" y="8"/></text>
        <g id="g"/><path id="p" d=""/><use id="u" xlink:href="#nothing"/><rect id="r" width="1" height="1"/>
        <text id="blank" x="2" y="2"> </text></svg>)svg");
    EXPECT_EQ(idsOf(empty->topLevelShapes()), (std::vector<std::string>{"r"}));
    // Being left out of a select-all does not make a shape unreachable: it is still found by id.
    // Converting a text without characters must succeed and leave a curve with no subpaths, not
    // throw.
    auto text = shape(empty, "t");
    text->convertToCurves();
    EXPECT_EQ(text->type(), kShapeCurve);
    EXPECT_EQ(text->curve()->subPaths()->count(), 0);

    // The page is 297 high, so a top of 277 means that "r1" begins 20 below the upper edge. The
    // second number is the upper side of the box, and its lower side is top minus height, here
    // 227.
    expectBox(shape(doc, "r1"), {10, 277, 100, 50});
    expectBox(shape(doc, "g1"), {40, 207, 20, 20});
    expectBox(shape(doc, "p1"), {150, 157, 10, 20});
    expectBox(shape(doc, "e1"), {70, 62, 60, 30});

    EXPECT_EQ(shape(doc, "r1")->type(), kShapeRectangle);
    EXPECT_EQ(shape(doc, "g1")->type(), kShapeGroup);
    EXPECT_EQ(shape(doc, "g1")->shapes()->count(), 1);
    EXPECT_EQ(shape(doc, "g1")->shapes()->item(1)->type(), kShapeEllipse);
    EXPECT_EQ(shape(doc, "p1")->type(), kShapeCurve);
    // rotate(90) turns clockwise on the page: counter-clockwise angles read 270.
    EXPECT_NEAR(shape(doc, "p1")->rotationAngle(), 270, 1e-9);
    EXPECT_NEAR(shape(doc, "r1")->rotationAngle(), 0, 1e-12);
    EXPECT_EQ(shape(doc, "r1")->layer()->name(), "Layer 1");
    // "g1" has a single member, so position 2 is past the end and must throw instead of returning
    // an empty pointer.
    EXPECT_THROW(shape(doc, "g1")->shapes()->item(2), HostError);
}

// A property that does not apply to the present fill is refused: a gradient has a type but no
// uniform colour, so callers have to look at type() before they ask for uniformColor().
TEST(SvgRead, FillsAndOutlines) {
    auto doc = openFixture("inkscape_layers.svg");
    auto r1 = shape(doc, "r1");
    EXPECT_EQ(r1->fill()->type(), kFillUniform);
    EXPECT_EQ(colourOf(r1->fill()->uniformColor()), 0xff0000);
    EXPECT_EQ(r1->outline()->type(), kOutlineNone);
    auto c1 = shape(doc, "c1");
    EXPECT_EQ(c1->outline()->type(), kOutlineSolid);
    EXPECT_DOUBLE_EQ(c1->outline()->width(), 0.5);
    EXPECT_EQ(colourOf(c1->outline()->color()), 0);
    auto p1 = shape(doc, "p1");
    EXPECT_EQ(p1->fill()->type(), kFillGradient);
    EXPECT_THROW(p1->fill()->uniformColor(), HostError);
    EXPECT_EQ(colourOf(p1->outline()->color()), 0x00ff00);
}

// A drawing sized in px is reported in millimetres at 96 px per inch, so lengths convert by 25.4 /
// 96. A width of 50.8 mm is 192 px, and a height of 25.4 mm is 96 px.
TEST(SvgRead, PixelDocumentWithStyleSheet) {
    auto doc = openFixture("illustrator_px.svg");
    EXPECT_EQ(doc->unit(), kUnitMillimetre);
    EXPECT_NEAR(doc->pageWidth(), 152.4, 1e-9); // 576 px at 96 px per inch
    expectBox(shape(doc, "red"), {25.4, 50.8, 50.8, 25.4});
    expectBox(shape(doc, "tri"), {101.6, 50.8, 25.4, 25.4});
    EXPECT_EQ(shape(doc, "tri")->type(), kShapePolygon);

    struct Row {
        const char *id;
        int fill;
    };
    // Cascade: presentation attribute < style sheet < style attribute; currentColor via color.
    for (const Row row : {Row{"red", 0xE30613}, Row{"styled", 0x00FF00}, Row{"presented", 0x009FE3},
                          Row{"cc", 0x123456}}) {
        auto s = shape(doc, row.id);
        ASSERT_EQ(s->fill()->type(), kFillUniform) << row.id;
        EXPECT_EQ(colourOf(s->fill()->uniformColor()), row.fill) << row.id;
    }
    // An outline's width is converted like any other length: 2 px come to 2 * 25.4 / 96, about
    // 0.529 mm. A shape without a fill still reports its outline's colour.
    auto tri = shape(doc, "tri");
    EXPECT_EQ(tri->fill()->type(), kFillNone);
    EXPECT_EQ(colourOf(tri->outline()->color()), 0x1D1D1B);
    EXPECT_NEAR(tri->outline()->width(), 2 * 25.4 / 96, 1e-12);
}

// The unit comes from the root's width and height: in, cm and m are kept, while pt, px and bare
// numbers are reported as millimetres. Each row pairs a root with the box its only rectangle must
// have in that unit.
TEST(SvgRead, DocumentUnits) {
    struct Row {
        const char *name;
        const char *svg;
        int unit;
        // Expected in the document's unit, not in user units. In the centimetre row 200 user units
        // span 20 cm, so x = 10 becomes 1, and y = 10 on a page 10 cm high puts the top at 10 - 1
        // = 9.
        Box box;
    };
    // The last rows pin down how a viewBox is fitted. A square viewBox on a 200 x 100 page is
    // scaled by the smaller factor, 1, and the 100 left over is split, so x = 0 lands at 50. With
    // preserveAspectRatio="none" the x axis is scaled by 2 and a width of 10 becomes 20. A viewBox
    // that starts at -50, -25 puts that point on the page's upper left corner.
    const Row rows[] = {
        {"inch",
         R"(<svg xmlns="http://www.w3.org/2000/svg" width="10in" height="5in" viewBox="0 0 10 5">
                    <rect id="s" x="1" y="1" width="2" height="1"/></svg>)",
         kUnitInch,
         {1, 4, 2, 1}},
        {"centimetre",
         R"(<svg xmlns="http://www.w3.org/2000/svg" width="20cm" height="10cm" viewBox="0 0 200 100">
                    <rect id="s" x="10" y="10" width="20" height="10"/></svg>)",
         kUnitCentimetre,
         {1, 9, 2, 1}},
        {"metre",
         R"(<svg xmlns="http://www.w3.org/2000/svg" width="2m" height="1m" viewBox="0 0 2000 1000">
                    <rect id="s" x="500" y="0" width="1000" height="500"/></svg>)",
         kUnitMetre,
         {0.5, 1, 1, 0.5}},
        {"point",
         R"(<svg xmlns="http://www.w3.org/2000/svg" width="72pt" height="72pt" viewBox="0 0 72 72">
                    <rect id="s" x="0" y="0" width="72" height="36"/></svg>)",
         kUnitMillimetre,
         {0, 25.4, 25.4, 12.7}},
        {"no unit, no viewBox",
         R"(<svg xmlns="http://www.w3.org/2000/svg" width="96" height="96">
                    <rect id="s" x="0" y="0" width="48" height="96"/></svg>)",
         kUnitMillimetre,
         {0, 25.4, 12.7, 25.4}},
        {"viewBox with an origin",
         R"(<svg xmlns="http://www.w3.org/2000/svg" width="100mm" height="50mm" viewBox="-50 -25 100 50">
                    <rect id="s" x="-50" y="-25" width="10" height="10"/></svg>)",
         kUnitMillimetre,
         {0, 50, 10, 10}},
        {"viewBox centred in a wider page",
         R"(<svg xmlns="http://www.w3.org/2000/svg" width="200mm" height="100mm" viewBox="0 0 100 100">
                    <rect id="s" x="0" y="0" width="10" height="10"/></svg>)",
         kUnitMillimetre,
         {50, 100, 10, 10}},
        {"viewBox stretched",
         R"(<svg xmlns="http://www.w3.org/2000/svg" width="200mm" height="100mm" viewBox="0 0 100 100" preserveAspectRatio="none">
                    <rect id="s" x="0" y="0" width="10" height="10"/></svg>)",
         kUnitMillimetre,
         {0, 100, 20, 10}},
        // Inside the drawing a unit counts in px of the user space: 1cm is 37.8 user units.
        {"lengths with units inside",
         R"(<svg xmlns="http://www.w3.org/2000/svg" width="100mm" height="100mm" viewBox="0 0 100 100">
                    <rect id="s" x="1cm" y="0" width="10" height="10"/></svg>)",
         kUnitMillimetre,
         {96 / 2.54, 100, 10, 10}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        auto doc = SvgDocument::fromText(row.svg);
        EXPECT_EQ(doc->unit(), row.unit);
        expectBox(shape(doc, "s"), row.box, 1e-9);
    }
}

// Inkscape before 0.92 drew at 90 px per inch; its drawings sized in px or without a unit (or
// in another unit without a viewBox) are read at 90, as Inkscape converts them on opening,
// with a note. A 160 x 80 mm plate drawn at 90 px per inch is 566.93 x 283.46 px.
TEST(SvgRead, DrawingsFromInkscapeBefore092AreReadAt90PxPerInch) {
    struct Row {
        const char *name;
        const char *root; // the root's attributes
        const char *plate; // the plate's geometry attributes
        // Left empty, the reader decides from the drawing itself. A value given here wins over
        // what the drawing's version suggests, and then no note is expected either.
        std::optional<double> pxPerInch;
        double width; // mm
        const char *note; // the version noted, "" for no note
    };
    // The same numbers mean different sizes at different scales: 566.92913 / 90 * 25.4 is 160 mm,
    // while at 96 px per inch it is 150 mm. The rows use this difference to tell which scale was
    // applied.
    const char *px = R"(x="35.43307" y="35.43307" width="566.92913" height="283.46457")";
    const char *ink = R"(xmlns:inkscape="http://www.inkscape.org/namespaces/inkscape" )";
    const std::string v048 = std::string(ink) + R"(inkscape:version="0.48.4 r9939" )";
    const std::string v091 = std::string(ink) + R"(inkscape:version="0.91 r13725" )";
    // The version text ends in a bracket followed by a quote, which would close a plain R"(
    // literal early. The x delimiter keeps both characters inside the string.
    const std::string v092 = std::string(ink) + R"x(inkscape:version="0.92.4 (5da689c313, 2019-01-14)" )x";
    const std::string v1 = std::string(ink) + R"x(inkscape:version="1.0 (4035a4fb49, 2020-05-01)" )x";
    // An A4 page in px at 90 per inch: 744.09448 / 90 * 25.4 is 210 mm and 1052.3622 / 90 * 25.4
    // is 297 mm.
    const std::string a4 = R"(width="744.09448" height="1052.3622")";
    // The rows below hold bare pointers into these strings, so the vector has to outlive them and
    // must not change once they are set up. The rows also pick the roots by index, so a new one
    // belongs at the end.
    const std::vector<std::string> roots = {
        v048 + a4,
        v091 + R"(width="600px" height="600px" viewBox="0 0 600 600")",
        v048 + R"(width="210mm" height="297mm")",
        v048 + R"(width="210mm" height="297mm" viewBox="0 0 210 297")",
        v092 + a4,
        v1 + a4,
        a4,
        R"(xmlns:ink="http://www.inkscape.org/namespaces/inkscape" ink:version="0.46" )" + a4,
        R"(width="72" height="72")",
    };
    // A root in mm with a viewBox already fixes the size of a user unit, so a 0.48 drawing of that
    // kind needs neither the scale of 90 nor a note. Lengths written in mm inside a 0.48 drawing
    // come out as written, though the note is still given. The last row reads 72 units at 72 px
    // per inch, which is one inch or 25.4 mm.
    const Row rows[] = {
        {"0.48 without a unit", roots[0].c_str(), px, {}, 160, "0.48.4"},
        {"0.91 in px with a viewBox", roots[1].c_str(), px, {}, 160, "0.91"},
        {"0.48 in mm without a viewBox", roots[2].c_str(), px, {}, 160, "0.48.4"},
        {"0.48 in mm with a viewBox", roots[3].c_str(),
         R"(x="10" y="10" width="160" height="80")", {}, 160, ""},
        {"0.92", roots[4].c_str(), px, {}, 150, ""},
        {"1.0", roots[5].c_str(), px, {}, 150, ""},
        {"not from Inkscape", roots[6].c_str(), px, {}, 150, ""},
        {"Inkscape's namespace under another prefix", roots[7].c_str(), px, {}, 160, "0.46"},
        {"a length with a unit keeps its size", roots[0].c_str(),
         R"(x="10mm" y="10mm" width="160mm" height="80mm")", {}, 160, "0.48.4"},
        {"--px-per-inch 96 on a 0.48 drawing", roots[0].c_str(), px, 96, 150, ""},
        {"--px-per-inch 72", roots[8].c_str(), R"(x="0" y="0" width="72" height="36")", 72, 25.4,
         ""},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<ReadingNote> notes;
        SvgReadOptions options;
        options.pxPerInch = row.pxPerInch;
        // The callback holds a reference to this iteration's vector, so the options must not be
        // used after the iteration ends.
        options.notes = [&notes](const ReadingNote &n) { notes.push_back(n); };
        const std::string text = std::string(R"(<svg xmlns="http://www.w3.org/2000/svg" )") +
                                 row.root + "><rect id=\"s\" " + row.plate + "/></svg>";
        auto doc = SvgDocument::fromText(text, "lamp.svg", options);
        auto plate = shape(doc, "s");
        // The plates in the table are twice as wide as high, so one expected width serves for both
        // checks. The px values are rounded to five decimals, hence a tolerance wider than in
        // tests on exact numbers.
        EXPECT_NEAR(plate->width(), row.width, 1e-4);
        EXPECT_NEAR(plate->height(), row.width / 2, 1e-4);
        // Looks at the first character: an empty string stands for a drawing that must be read
        // without a note.
        if (*row.note) {
            ASSERT_EQ(notes.size(), 1u);
            EXPECT_EQ(notes[0].kind, ReadingNote::Kind::LegacyPxPerInch);
            EXPECT_EQ(notes[0].subject, row.note);
            EXPECT_EQ(notes[0].value, 90);
        } else {
            EXPECT_TRUE(notes.empty());
        }
        // A grown page keeps the drawing's units (a size in px stays in px, over a viewBox in
        // its user units), so that it reads as it did at the same px per inch.
        const double left = plate->leftX(), top = plate->topY();
        // Grows to the right only. The left edge and the height keep their values, so neither
        // leftX nor topY of the plate may change.
        doc->growPage(0, 0, doc->pageWidth() + 100, doc->pageHeight());
        EXPECT_NEAR(shape(doc, "s")->leftX(), left, 1e-6);
        // The second read shares the options, and with them the notes vector, so the checks on the
        // notes have to come before it. The px per inch must also be the same, or a drawing sized
        // in px would come back at another size.
        auto again = SvgDocument::fromText(doc->text(), "again.svg", options);
        EXPECT_NEAR(shape(again, "s")->width(), row.width, 1e-4);
        EXPECT_NEAR(shape(again, "s")->leftX(), left, 1e-6);
        EXPECT_NEAR(shape(again, "s")->topY(), top, 1e-6);
        EXPECT_NEAR(again->pageWidth(), doc->pageWidth(), 1e-6);
    }
}

// Shapes that contain or refer to others: groups within groups, clones, a switch and an image. The
// test fixes which of them report members and which offer an outline.
TEST(SvgRead, NestedGroupsClonesAndImages) {
    auto doc = openFixture("shapes.svg");
    EXPECT_EQ(idsOf(doc->topLevelShapes()),
              (std::vector<std::string>{"ring", "arc", "outer", "clone", "rounded", "open",
                                        "photo"})); // "loop" shows nothing
    expectBox(shape(doc, "outer"), {20, 90, 20, 20});
    expectBox(shape(doc, "deep"), {20, 90, 20, 20});
    EXPECT_EQ(colourOf(shape(doc, "deep")->fill()->uniformColor()), 0x0000ff); // inherited

    // A clone is reported as a group whose one member is the shape it shows, measured where the
    // clone puts it. The member can be read but not moved, since moving it would change the
    // original.
    auto clone = shape(doc, "clone");
    EXPECT_EQ(clone->type(), kShapeGroup);
    ASSERT_EQ(clone->shapes()->count(), 1);
    auto member = clone->shapes()->item(1);
    EXPECT_EQ(member->type(), kShapeRectangle);
    expectBox(member, {70, 95, 10, 5});
    EXPECT_EQ(colourOf(member->fill()->uniformColor()), 0x00ff00);
    EXPECT_THROW(member->setPosition(0, 0), HostError);  // the original lives in <defs>
    EXPECT_EQ(shape(doc, "loop")->shapes()->count(), 0); // refers to itself

    auto alternatives = SvgDocument::fromText(
        R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="10mm" height="10mm">
        <switch id="s"><rect requiredExtensions="http://example.com/ext" width="1" height="1"/>
        <g id="first"><rect width="2" height="2"/></g><rect id="second" width="3" height="3"/></switch></svg>)svg");
    // A switch shows the first alternative whose conditions are met. The rectangle asks for an
    // extension that is not supported and is skipped, "first" is taken, and "second" is dropped
    // although it would qualify as well.
    ASSERT_EQ(shape(alternatives, "s")->shapes()->count(), 1);
    EXPECT_EQ(shape(alternatives, "s")->shapes()->item(1)->name(), "first");

    auto photo = shape(doc, "photo");
    EXPECT_EQ(photo->type(), kShapeImage);
    expectBox(photo, {60, 15, 30, 10});
    // An image has a displayCurve, a single subpath, but no editable curve. A group has not even a
    // displayCurve, so code that wants outlines has to go down to its members.
    EXPECT_EQ(photo->displayCurve()->subPaths()->count(), 1);
    EXPECT_THROW(photo->curve(), HostError);
    EXPECT_THROW(shape(doc, "outer")->displayCurve(), HostError);
}

// Covers how subpaths combine into an area. The outer circle has radius 20 and the inner one
// radius 10, which gives areas of 400 pi and 100 pi. The sign of an area depends on the drawing
// direction, so the magnitudes are compared, with a tolerance because the circles are read as
// curves that approximate them.
TEST(SvgRead, RingWithHoleAndArcs) {
    auto doc = openFixture("shapes.svg");
    auto ring = shape(doc, "ring");
    expectBox(ring, {30, 90, 40, 40}, 1e-6);
    auto curve = ring->curve();
    auto paths = curve->subPaths();
    ASSERT_EQ(paths->count(), 2);
    EXPECT_TRUE(paths->item(1)->closed());
    EXPECT_NEAR(std::abs(paths->item(1)->area()), std::numbers::pi * 400, 0.5);
    EXPECT_NEAR(std::abs(paths->item(2)->area()), std::numbers::pi * 100, 0.2);
    // Centre (50, 70): in the hole. (50, 85): in the ring. (50, 90): on the outer edge.
    EXPECT_EQ(curve->classifyPoint(50, 70, 1e-9), kPointOutside);
    EXPECT_EQ(curve->classifyPoint(50, 85, 1e-9), kPointInside);
    EXPECT_EQ(curve->classifyPoint(50, 90, 1e-6), kPointOnEdge);
    // Asked alone, the inner subpath contains its centre. The same point is outside the whole
    // curve only because the two subpaths are weighed together under the fill rule.
    EXPECT_EQ(paths->item(2)->classifyPoint(50, 70, 1e-9), kPointInside);

    // Under the non-zero rule two nested squares drawn the same way round fill the inner one
    // too; drawn the other way round the inner one is a hole, as it is under even-odd.
    auto rules = SvgDocument::fromText(
        R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="100mm" height="100mm" viewBox="0 0 100 100">
        <path id="same" d="M 0,0 H 40 V 40 H 0 Z M 10,10 H 30 V 30 H 10 Z"/>
        <path id="reversed" d="M 0,0 H 40 V 40 H 0 Z M 10,10 V 30 H 30 V 10 Z"/>
        <path id="evenodd" fill-rule="evenodd" d="M 0,0 H 40 V 40 H 0 Z M 10,10 H 30 V 30 H 10 Z"/></svg>)svg");
    // The point (20, 80) is (20, 20) in SVG coordinates, within both squares. Drawn the same way
    // round they wind 1 + 1 = 2 times, which is not zero, so it is filled; reversed they give 1 -
    // 1 = 0, a hole. Even-odd counts two crossings, also a hole. The point (5, 80) lies between
    // the squares, where only the outer one counts.
    EXPECT_EQ(shape(rules, "same")->curve()->classifyPoint(20, 80, 1e-9), kPointInside);
    EXPECT_EQ(shape(rules, "reversed")->curve()->classifyPoint(20, 80, 1e-9), kPointOutside);
    EXPECT_EQ(shape(rules, "evenodd")->curve()->classifyPoint(20, 80, 1e-9), kPointOutside);
    EXPECT_EQ(shape(rules, "same")->curve()->classifyPoint(5, 80, 1e-9), kPointInside);

    // A quarter arc of radius 20 centred on (60, 80): its midpoint lies on the circle.
    auto arc = shape(doc, "arc")->curve()->subPaths()->item(1);
    EXPECT_FALSE(arc->closed());
    ASSERT_EQ(arc->segments()->count(), 1);
    auto seg = arc->segments()->item(1);
    EXPECT_EQ(seg->type(), kSegmentCurve);
    // The parameter 0.5 is the middle of this symmetric arc, at 45 degrees: x = 60 + 14.14 = 74.14
    // and, on a page 100 high, y = 100 - (80 - 14.14) = 34.14.
    const VGPoint mid = seg->pointAt(0.5, kOffsetParameter);
    EXPECT_NEAR(mid.x, 60 + 20 * std::sqrt(0.5), 1e-3);
    EXPECT_NEAR(mid.y, 100 - (80 - 20 * std::sqrt(0.5)), 1e-3);
    expectBox(shape(doc, "arc"), {60, 40, 20, 20}, 1e-6);
}

// Walks outlines segment by segment and node by node. It fixes the counts for closed and open
// subpaths, the order of the nodes, the ways of giving an offset along a segment, and what happens
// to indexes out of range.
TEST(SvgRead, SegmentsNodesAndOffsets) {
    auto doc = openFixture("inkscape_layers.svg");
    auto sub = shape(doc, "r1")->displayCurve()->subPaths()->item(1);
    ASSERT_TRUE(sub->closed());
    auto segs = sub->segments();
    ASSERT_EQ(segs->count(), 4); // the closing side counts
    ASSERT_EQ(sub->nodeCount(), 4);
    for (int i = 1; i <= 4; ++i)
        EXPECT_EQ(segs->item(i)->type(), kSegmentLine);
    // The outline starts at the upper left corner (10, 277) and runs right first, so node 2 is the
    // upper right corner at 10 + 100 = 110. The fourth segment is the closing side and ends at the
    // starting point again.
    EXPECT_DOUBLE_EQ(sub->node(2)->x(), 110);
    EXPECT_DOUBLE_EQ(sub->node(2)->y(), 277);
    EXPECT_DOUBLE_EQ(segs->item(4)->endNode()->x(), 10);
    EXPECT_DOUBLE_EQ(segs->item(4)->endNode()->y(), 277);
    // Drawn clockwise on the page (y up): negative area.
    EXPECT_NEAR(sub->area(), -5000, 1e-9);
    // The same segment, 100 long and starting at x = 10, is addressed in two ways: a fraction of
    // 0.25 gives 10 + 25 = 35, and a length of 10 gives 10 + 10 = 20. Mixing up the two modes
    // would give a wrong point without any error.
    EXPECT_NEAR(segs->item(1)->pointAt(0.25, kOffsetFraction).x, 35, 1e-12);
    EXPECT_NEAR(segs->item(1)->pointAt(10, kOffsetLength).x, 20, 1e-12);
    // Both ends of the range are guarded: one past the last segment throws, and so does 0, which a
    // caller counting from zero would pass.
    EXPECT_THROW(segs->item(5), HostError);
    EXPECT_THROW(sub->node(0), HostError);

    auto circle = shape(doc, "c1")->displayCurve()->subPaths()->item(1);
    EXPECT_EQ(circle->segments()->count(), 4);
    EXPECT_EQ(circle->segments()->item(1)->type(), kSegmentCurve);
    EXPECT_NEAR(std::abs(circle->area()), std::numbers::pi * 100, 0.1);

    // Consecutive movetos leave no empty subpath behind.
    auto moves = SvgDocument::fromText(
        R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="100mm" height="100mm" viewBox="0 0 100 100">
        <path id="p" d="M 0,0 H 20 V 20 H 0 Z M 5,5 m 1,1 h 2 v 2 z M 50,50"/></svg>)svg");
    // The square is one subpath. "M 5,5 m 1,1" moves on to (6, 6) before anything is drawn, so
    // only the small triangle from there counts as the second. The final "M 50,50" draws nothing,
    // and the box ends at 20 because that point does not stretch it.
    EXPECT_EQ(shape(moves, "p")->curve()->subPaths()->count(), 2);
    expectBox(shape(moves, "p"), {0, 100, 20, 20});

    auto open = openFixture("shapes.svg");
    auto polyline = shape(open, "open")->curve()->subPaths()->item(1);
    // An open subpath has one node more than it has segments, here 3 and 2. In the closed
    // rectangle above the two counts are equal, since its last segment leads back to the first
    // node.
    EXPECT_FALSE(polyline->closed());
    EXPECT_EQ(polyline->segments()->count(), 2);
    EXPECT_EQ(polyline->nodeCount(), 3);
}

// Measures text by the outlines of its glyphs. Where the result depends on the font's shapes, only
// ranges are checked; where two texts can be compared with each other, the difference has to match
// almost exactly.
TEST(SvgRead, TextLinesFontsAndAnchors) {
    auto doc = openFixture("text.svg");
    auto single = shape(doc, "single");
    EXPECT_EQ(single->type(), kShapeText);
    // "Hello" at 20 user units (mm): no descenders, so the bounds end at the baseline y = 30
    // (the "o" dips a little below it).
    EXPECT_NEAR(single->topY() - single->height(), 70, 0.4);
    EXPECT_GT(single->height(), 13);
    EXPECT_LT(single->height(), 16);
    EXPECT_GT(single->leftX(), 10);
    EXPECT_LT(single->leftX(), 12);
    // Anchoring must shift the line without changing it: the width equals that of "single". The
    // middle is allowed 1.0 of slack, because the bounds of the glyphs are not quite centred on
    // the advance that the anchor divides.
    auto centred = shape(doc, "centred");
    EXPECT_NEAR(centred->leftX() + centred->width() / 2, 150, 1.0);
    EXPECT_NEAR(centred->width(), single->width(), 1e-6);

    auto lines = shape(doc, "lines");
    EXPECT_GT(lines->height(), 20); // two lines, 15 apart
    EXPECT_LT(lines->height(), 26);
    EXPECT_EQ(colourOf(lines->text()->range()->fill()->uniformColor()), 0xff0000);
    auto spans = SvgDocument::fromText(
        R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="100mm" height="100mm" viewBox="0 0 100 100">
        <text id="t" x="10" y="50" fill="none"><tspan x="10" y="50" fill="#00ff00">Hi</tspan></text></svg>)svg");
    // The shape's own fill is the one on the text element, here none, even though the span draws
    // in green. The colour of the characters is read through text()->range(), as the check on the
    // same drawing further down shows.
    EXPECT_EQ(shape(spans, "t")->fill()->type(), kFillNone);
    // Flowed text shows its paragraphs from the frame's top-left corner down, a line each,
    // broken where a line would pass the frame; it becomes curves like any text.
    auto flowed = SvgDocument::fromText(
        R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="100mm" height="100mm" viewBox="0 0 100 100">
        <flowRoot id="f" transform="translate(5,0)" style="font-size:10px;line-height:150%"><flowRegion><rect x="10" y="10" width="50" height="20"/></flowRegion>
        <flowPara>Some</flowPara><flowPara>words</flowPara></flowRoot>
        <text id="t" x="15" y="20" style="font-size:10px">Some</text>
        <flowRoot id="narrow" style="font-size:10px"><flowRegion><rect x="10" y="10" width="30" height="20"/></flowRegion>
        <flowPara>Some words</flowPara></flowRoot>
        <flowRoot id="blank"><flowRegion><rect x="10" y="10" width="30" height="20"/></flowRegion><flowPara> </flowPara></flowRoot></svg>)svg");
    auto f = shape(flowed, "f");
    EXPECT_EQ(f->type(), kShapeText);
    // The first line sits as a text with its baseline one font size below the frame's top;
    // the second 15 below it.
    EXPECT_NEAR(f->leftX(), 15, 1);
    // The text "t" is placed to match the first flowed line: x is the frame's 10 plus the shift of
    // 5, and y is the frame's top of 10 plus the font size of 10. Equal tops therefore prove the
    // position of the baseline without knowing the font's height.
    EXPECT_NEAR(f->topY(), shape(flowed, "t")->topY(), 1e-9);
    EXPECT_GT(f->height(), 15);
    EXPECT_LT(f->height(), 15 + 10);
    // A width below the frame's 30 together with a height above one font size shows that the line
    // was broken, not cut off or squeezed.
    auto narrow = shape(flowed, "narrow");
    EXPECT_LT(narrow->width(), 30);
    EXPECT_GT(narrow->height(), 10);
    // Unlike the empty text elsewhere, which becomes a curve, this flowed text turns into a group.
    // It is looked up again by id to check that the result keeps the id in the document.
    f->convertToCurves();
    EXPECT_EQ(shape(flowed, "f")->type(), kShapeGroup);
    // Flowed text that shows nothing is left out like an empty text.
    EXPECT_EQ(flowed->topLevelShapes()->count(), 3);
    auto along = SvgDocument::fromText(R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="100mm" height="100mm" viewBox="0 0 100 100">
        <path id="c" d="M 0,50 C 30,0 70,0 100,50" fill="none"/><text id="t"><textPath href="#c">Along</textPath></text></svg>)svg");
    // Text set along a path cannot be turned into curves and must refuse, so that it is not
    // converted as if it stood on a straight line.
    EXPECT_THROW(shape(along, "t")->convertToCurves(), HostError);

    // The font shorthand gives the size, weight and family.
    auto shorthand = SvgDocument::fromText(
        R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="100mm" height="100mm" viewBox="0 0 100 100">
        <text id="long" x="10" y="50" style="font-size:20px;font-weight:bold;font-family:'DejaVu Sans'">Hi</text>
        <text id="short" x="10" y="50" style="font:bold 20px/1.2 'DejaVu Sans'">Hi</text></svg>)svg");
    // Both texts ask for the same bold 20px font, once in single properties and once in the
    // shorthand. A weight, size or family lost from the shorthand would show as a different width
    // or height. The line height after the slash has no effect on a single line.
    EXPECT_NEAR(shape(shorthand, "short")->width(), shape(shorthand, "long")->width(), 1e-9);
    EXPECT_NEAR(shape(shorthand, "short")->height(), shape(shorthand, "long")->height(), 1e-9);

    // Lines placed by dy in em of their own font size: "Hi" twice, 20 apart.
    auto ems = SvgDocument::fromText(
        R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="100mm" height="100mm" viewBox="0 0 100 100">
        <text id="one" x="10" y="50" font-size="10">Hi</text>
        <text id="two" x="10" y="50" font-size="10">Hi<tspan x="10" dy="2em">Hi</tspan></text></svg>)svg");
    // Both lines carry the same letters, so the extra height is exactly the distance between the
    // baselines: 2em at a font size of 10 is 20.
    EXPECT_NEAR(shape(ems, "two")->height() - shape(ems, "one")->height(), 20, 1e-9);

    // Letter spacing, as a length or in em of the text's size, widens the outline between
    // its characters: three gaps in "WIDE".
    auto spacing = SvgDocument::fromText(
        R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="100mm" height="100mm" viewBox="0 0 100 100">
        <text id="plain" x="10" y="50" font-size="10" font-family="DejaVu Sans">WIDE</text>
        <text id="mm" x="10" y="50" font-size="10" font-family="DejaVu Sans" letter-spacing="2">WIDE</text>
        <text id="em" x="10" y="50" style="font-size:10px;font-family:DejaVu Sans;letter-spacing:0.5em">WIDE</text></svg>)svg");
    const double plainWidth = shape(spacing, "plain")->width();
    // Spacing counts between characters only, not after the last one: four letters have three
    // gaps, so 2 adds 6, and 0.5em of 10, which is 5, adds 15.
    EXPECT_NEAR(shape(spacing, "mm")->width() - plainWidth, 3 * 2, 1e-9);
    EXPECT_NEAR(shape(spacing, "em")->width() - plainWidth, 3 * 5, 1e-9);
    auto spaced = shape(spacing, "mm");
    // The spacing has to survive the conversion, so the curves must be as wide as the text was.
    spaced->convertToCurves();
    EXPECT_NEAR(spaced->width() - plainWidth, 3 * 2, 1e-6);
    EXPECT_EQ(colourOf(shape(spans, "t")->text()->range()->fill()->uniformColor()), 0x00ff00);
    // The two views exclude each other: a text has no curve until it is converted, and a path has
    // no text to give.
    EXPECT_THROW(shape(doc, "single")->curve(), HostError);
    EXPECT_THROW(shape(openFixture("shapes.svg"), "ring")->text(), HostError);
}

TEST(SvgRead, InlineSpansPlaceTheirOwnRuns) {
    // Straight-edged letters, so the outline's bounds are exact. A span with a shift or a
    // font of its own goes on where the text before it ends; the text after it keeps the
    // shift and goes back to the text's font; a line of runs is anchored as a whole.
    auto doc = SvgDocument::fromText(
        R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="100mm" height="100mm" viewBox="0 0 100 100">
        <text id="shift" x="10" y="50" font-size="10" font-family="DejaVu Sans">IH<tspan dx="5" dy="-4" font-size="20">EL</tspan>T</text>
        <text id="middle" x="50" y="80" font-size="10" font-family="DejaVu Sans" text-anchor="middle">IH <tspan font-size="20">EL</tspan></text></svg>)svg");
    FontSpec small;
    small.family = "DejaVu Sans";
    small.size = 10;
    FontSpec big = small;
    big.size = 20;
    // The font is held by reference, so a run may only name a FontSpec that outlives it, as
    // "small" and "big" do.
    struct Run {
        std::string text;
        const FontSpec &font;
        double x, y;
    };
    // Builds the expected outline independently of the SVG reader: each run is laid out on its own
    // at the given start and baseline, the paths are joined, and their tight bounds are compared
    // with the shape's. Run positions are in SVG coordinates with y down, so the top is turned
    // into 100 - top before it is compared.
    auto expectRuns = [&](const char *id, const std::vector<Run> &runs) {
        SCOPED_TRACE(id);
        PathData all;
        for (const Run &r : runs) {
            const PathData p = textLineOutline(r.text, r.font, r.x, r.y);
            all.insert(all.end(), p.begin(), p.end());
        }
        const std::optional<Rect> want = tightBounds(all);
        ASSERT_TRUE(want);
        auto s = shape(doc, id);
        EXPECT_NEAR(s->leftX(), want->left, 1e-6);
        EXPECT_NEAR(s->topY(), 100 - want->top, 1e-6);
        EXPECT_NEAR(s->width(), want->width(), 1e-6);
        EXPECT_NEAR(s->height(), want->height(), 1e-6);
    };
    // The second run starts where the first one's advance ends, plus its dx of 5. Its dy of -4
    // lifts the baseline from 50 to 46, and the "T" stays at 46 because a shift carries on past
    // the end of the span. Advances are used rather than outline widths, since they include the
    // space around the letters.
    const double ih = textLineAdvance("IH", small), el = textLineAdvance("EL", big);
    expectRuns("shift", {{"IH", small, 10, 50}, {"EL", big, 10 + ih + 5, 46},
                         {"T", small, 10 + ih + 5 + el, 46}});
    // The blank draws nothing, so it is missing from the expected run, but its advance still
    // pushes "EL" to the right and counts towards the length that is centred. Half of the whole
    // line, blank included, lies to the left of x = 50.
    const double ihBlank = textLineAdvance("IH ", small);
    const double x0 = 50 - (ihBlank + el) / 2;
    expectRuns("middle", {{"IH", small, x0, 80}, {"EL", big, x0 + ihBlank, 80}});
}

// Checks the application object before and after a document is opened. With nothing open the
// active document and window are null, but the selection is an empty range, so its count can be
// read without a check for null.
TEST(SvgRead, ApplicationAndQueryInterface) {
    auto app = platform::makeCom<SvgApplication>();
    EXPECT_FALSE(app->activeDocument());
    EXPECT_FALSE(app->activeWindow());
    EXPECT_EQ(app->activeSelectionRange()->count(), 0);
    auto doc = app->openDocument(fixture("inkscape_layers.svg"));
    // The application hands out the interface while doc points to the concrete class. The cast
    // brings both to the same type, so that the comparison tells whether they are one object.
    EXPECT_EQ(app->activeDocument().get(), static_cast<IVGDocument *>(doc.get()));
    doc->selectAll();
    EXPECT_EQ(app->activeSelectionRange()->count(), 4);

    // Asking through the base interface must find the application interface on the application
    // alone. A document or a shape answers with null instead of an object of the wrong kind.
    platform::IDispatch *dispatch = app.get();
    EXPECT_TRUE(platform::queryInterface<IVGApplication>(dispatch));
    EXPECT_FALSE(platform::queryInterface<IVGApplication>(doc.get()));
    EXPECT_FALSE(platform::queryInterface<IVGApplication>(shape(doc, "r1").get()));
    EXPECT_TRUE(platform::queryInterface<IVGDocument>(doc.get()));

    app->setSwitchA(true);
    app->setSwitchB(false);
    EXPECT_TRUE(app->switchA());
    EXPECT_FALSE(app->switchB());
    app->closingCall();
    EXPECT_EQ(app->closingCalls(), 1);
    // Refreshing goes through the window, but it is the document that counts it.
    app->activeWindow()->refresh();
    EXPECT_EQ(doc->refreshCount(), 1);
}

// The coordinates are finite as written, so the drawing is accepted. Scaling by 10 turns 1e308
// into 1e309, beyond the largest double of about 1.8e308, and the resulting infinity must be
// refused when the shape is measured instead of reaching the caller.
TEST(SvgRead, OverflowingGeometryIsAHostError) {
    auto doc = SvgDocument::fromText(R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="10mm" height="10mm">
        <path id="p" transform="scale(10)" d="M 0,0 L 1e308,0 L 0,1 Z"/></svg>)svg");
    EXPECT_THROW(shape(doc, "p")->width(), HostError);
    EXPECT_THROW(shape(doc, "p")->curve(), HostError);
}

// Exported drawings declare namespaces and styles as internal entities.
TEST(SvgRead, InternalEntitiesAreExpanded) {
    auto doc = openFixture("dtd_entities.svg");
    EXPECT_EQ(doc->unit(), kUnitMillimetre);
    EXPECT_DOUBLE_EQ(doc->pageWidth(), 100);
    auto r = shape(doc, "r");
    expectBox(r, {10, 40, 100, 20});
    EXPECT_EQ(colourOf(r->fill()->uniformColor()), 0xff0000);
    EXPECT_EQ(r->outline()->type(), kOutlineNone);
    // Quotes in a style entity stay inside the attribute.
    EXPECT_NE(doc->text().find("style=\"font-family:&quot;DejaVu Sans&quot;;font-size:8px\""),
              std::string::npos)
        << doc->text();
    // The text reads the entity's text, its escape resolved once.
    EXPECT_NE(doc->text().find(">Panel &amp; Co</text>"), std::string::npos) << doc->text();
    // A reference inside a comment or character data section is no reference.
    auto quoted = SvgDocument::fromText(
        "<!DOCTYPE svg [<!ENTITY e \"E\">]><svg xmlns=\"http://www.w3.org/2000/svg\">"
        "<!-- &e; --><text id=\"t\"><![CDATA[&e;]]>&e;</text></svg>");
    // Of the three references only the last is replaced, by "E". The comment and the character
    // data section must come out of text() exactly as they went in.
    EXPECT_NE(quoted->text().find("<!-- &e; --><text id=\"t\"><![CDATA[&e;]]>E</text>"),
              std::string::npos)
        << quoted->text();
}

// External entities, XInclude and references to other files never open the named file.
TEST(SvgRead, NothingOutsideTheDrawingIsOpened) {
    TempDir dir;
    const std::string outside = dir.file("outside.xml");
    {
        // The inner scope closes the stream, so the file is complete on disk before the drawing is
        // read. It has to exist with valid content, because a missing file would let the test pass
        // even if the reader tried to open it.
        std::ofstream out(outside);
        out << "<rect xmlns=\"http://www.w3.org/2000/svg\" id=\"leak\" width=\"50\" "
               "height=\"50\"/>";
    }
    // Tries five ways to the same file: a SYSTEM entity, a PUBLIC entity with a file URL, a
    // parameter entity used inside the DOCTYPE, an XInclude element, and a clone that refers to a
    // shape in the other file. The drawing must still be read without an error.
    const std::string svg =
        "<?xml version=\"1.0\"?>\n<!DOCTYPE svg [\n<!ENTITY ext SYSTEM \"" + outside +
        "\">\n<!ENTITY pub PUBLIC \"-//x//y\" \"file://" + outside + "\">\n<!ENTITY % pe SYSTEM \"" +
        outside + "\">\n%pe;\n]>\n<svg xmlns=\"http://www.w3.org/2000/svg\" "
        "xmlns:xi=\"http://www.w3.org/2001/XInclude\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
        "width=\"100mm\" height=\"100mm\" viewBox=\"0 0 100 100\">\n<g id=\"g\">&ext;&pub;"
        "<xi:include href=\"" + outside + "\"/><rect id=\"r\" width=\"1\" height=\"1\"/></g>\n"
        "<use id=\"u\" xlink:href=\"" + outside + "#leak\"/>\n</svg>\n";
    auto doc = SvgDocument::fromText(svg);
    EXPECT_FALSE(doc->shapeById("leak"));
    EXPECT_EQ(doc->text().find("id=\"leak\""), std::string::npos);
    auto g = shape(doc, "g");
    // Only "r" is left in the group. The outside rectangle is 50 wide, so had it come in by any of
    // these routes, both the count and the box of 1 x 1 would show it.
    ASSERT_EQ(g->shapes()->count(), 1);
    expectBox(g, {0, 100, 1, 1});
    EXPECT_EQ(shape(doc, "u")->shapes()->count(), 0);
}

// Clones of deeply nested clones stop showing content before the readers run out of stack.
// `clones` clones in a chain, each original 250 groups deep; the last one a 96 px square.
std::string cloneChain(int clones) {
    std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" "
                      "xmlns:xlink=\"http://www.w3.org/1999/xlink\"><defs>";
    for (int k = 0; k < clones; ++k) {
        svg += "<g id=\"c" + std::to_string(k) + "\">";
        // 250 groups keep each original within the limit of 256 nested elements: svg, defs, the
        // named group, these 250 and the innermost element make 254. Greater depth arises only by
        // following the clones.
        for (int i = 0; i < 250; ++i)
            svg += "<g>";
        // Each original ends in a clone of the next one; the last holds the square. No original
        // refers back, so the chain is long but has no cycle.
        svg += k + 1 < clones ? "<use xlink:href=\"#c" + std::to_string(k + 1) + "\"/>"
                              : std::string("<rect width=\"96\" height=\"96\"/>");
        for (int i = 0; i < 250; ++i)
            svg += "</g>";
        svg += "</g>";
    }
    return svg + "</defs><use id=\"top\" xlink:href=\"#c0\"/></svg>";
}

TEST(SvgRead, DeepCloneChainsShowNothing) {
    // Eight originals of 250 groups are 2000 levels and still show the square, 96 px or 25.4 mm
    // wide. Forty make 10000 levels, where the clone measures 0 instead of throwing and is left
    // out of the top-level shapes like anything else that shows nothing.
    expectBox(shape(SvgDocument::fromText(cloneChain(8)), "top"), {0, 0, 25.4, 25.4});
    auto deep = SvgDocument::fromText(cloneChain(40));
    EXPECT_EQ(shape(deep, "top")->width(), 0);
    EXPECT_EQ(deep->topLevelShapes()->count(), 0);
}

// The longest chain that still shows, 2000 groups deep, measured on a thread with a small
// stack: the walk through it must not grow the stack with the depth.
TEST(SvgRead, TheDeepestShownChainNeedsLittleStack) {
    struct Job {
        std::string svg = cloneChain(8);
        // Starts at a value no shape can have, so that a failure in the thread is seen in the
        // check at the end.
        double width = -1;
    } job;
    pthread_attr_t attr;
    ASSERT_EQ(pthread_attr_init(&attr), 0);
    // 512 KiB shared by 2000 levels leaves about 262 bytes for each, too little for a recursive
    // walk with an ordinary stack frame per group.
    ASSERT_EQ(pthread_attr_setstacksize(&attr, 512 * 1024), 0);
    pthread_t thread;
    // The lambda captures nothing, since only then does it convert to the plain function pointer
    // that pthread_create takes. The job is therefore passed through the void pointer.
    const auto run = [](void *arg) -> void * {
        auto *j = static_cast<Job *>(arg);
        // An exception that left the thread's function would end the whole process. It is
        // swallowed here, and the width of -1 then reports the failure.
        try {
            j->width = shape(SvgDocument::fromText(j->svg), "top")->width();
        } catch (...) {
        }
        return nullptr;
    };
    ASSERT_EQ(pthread_create(&thread, &attr, run, &job), 0);
    // The job lives on this function's stack and is written by the thread, so the thread has to be
    // joined before the width is read and before the function returns.
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
    EXPECT_NEAR(job.width, 25.4, 1e-9);
}

// Each faulty drawing must be refused with a FileError that names the file, the line and the
// reason. Without a name of its own, text given to fromText is reported as "drawing.svg". Any
// other type of exception escapes the handlers and fails the test.
TEST(SvgRead, BadFiles) {
    // The English texts; the Portuguese ones are tested with the command line's.
    i18n::UseLanguage(i18n::kLanguageEn);
    try {
        SvgDocument::open("/nonexistent/drawing.svg");
        ADD_FAILURE() << "opened a missing file";
    } catch (const FileError &e) {
        EXPECT_STREQ(e.what(), "/nonexistent/drawing.svg: file not found");
    }
    struct Row {
        const char *name;
        const char *text;
        const char *start; // the message begins with this
    };
    // A vector rather than an array, since one more row with generated text is added below. In the
    // row on endless expansion, "a" holds 32 characters and each further entity repeats the one
    // before 16 times: 512, 8 KiB, 128 KiB, 2 MiB and finally 32 MiB for "f", which passes the
    // limit of 16 MiB.
    std::vector<Row> rows = {
        {"not XML",
         "<svg xmlns=\"http://www.w3.org/2000/svg\">\n<rect/>\n<path d=\"M 0 0\"\n</svg>\n",
         "drawing.svg:4: not an XML file"},
        {"not SVG", "<?xml version=\"1.0\"?>\n<html><body/></html>\n",
         "drawing.svg:2: not an SVG file"},
        {"NaN",
         "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10mm\" height=\"10mm\">\n\n"
         "<rect x=\"NaN\" y=\"0\" width=\"1\" height=\"1\"/></svg>",
         "drawing.svg:3: not a finite number in attribute x of <rect>"},
        {"infinity in a path",
         "<svg xmlns=\"http://www.w3.org/2000/svg\">\n<path d=\"M 0 0 L inf 1\"/></svg>",
         "drawing.svg:2: not a finite number in attribute d of <path>"},
        {"empty", "", "drawing.svg:1: not"},
        {"entities that expand without end",
         "<?xml version=\"1.0\"?>\n<!DOCTYPE svg [\n<!ENTITY a \"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\">\n"
         "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">\n"
         "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">\n"
         "<!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\">\n"
         "<!ENTITY e \"&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;\">\n"
         "<!ENTITY f \"&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;\">\n]>\n"
         "<svg xmlns=\"http://www.w3.org/2000/svg\"><text>&f;</text></svg>",
         "drawing.svg:2: the document's entities expand beyond 16 MiB"},
        {"an entity that refers to itself",
         "<!DOCTYPE svg [ <!ENTITY a \"x&b;\"> <!ENTITY b \"&a;\"> ]>\n"
         "<svg xmlns=\"http://www.w3.org/2000/svg\"><text>&a;</text></svg>",
         "drawing.svg:1: the entity a refers to itself"},
        {"text after the root",
         "<svg xmlns=\"http://www.w3.org/2000/svg\">\n<rect/></svg>\njunk",
         "drawing.svg:3: not an XML file (text outside the root element)"},
        {"a second root", "<svg xmlns=\"http://www.w3.org/2000/svg\"/>\n\n<svg/>",
         "drawing.svg:3: not an XML file (a second root element)"},
        {"invalid UTF-8", "<svg xmlns=\"http://www.w3.org/2000/svg\">\n<text>a\xff</text></svg>",
         "drawing.svg:2: not an XML file (invalid UTF-8)"},
        {"UTF-8 overlong form",
         "<svg xmlns=\"http://www.w3.org/2000/svg\"><text>\xc0\xaf</text></svg>",
         "drawing.svg:1: not an XML file (invalid UTF-8)"},
        {"UTF-8 cut short",
         "<svg xmlns=\"http://www.w3.org/2000/svg\"><text>\xe2\x82</text></svg>",
         "drawing.svg:1: not an XML file (invalid UTF-8)"},
        {"an unknown unit", "<svg xmlns=\"http://www.w3.org/2000/svg\"\n width=\"300furlong\"/>",
         "drawing.svg:1: the width of <svg>, '300furlong', is not a length in a known unit"},
        {"a bare unit", "<svg xmlns=\"http://www.w3.org/2000/svg\" height=\"mm\"/>",
         "drawing.svg:1: the height of <svg>, 'mm', is not a length in a known unit"},
        {"em on the root", "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10em\"/>",
         "drawing.svg:1: the width of <svg>, '10em', is not a length in a known unit"},
        {"percent without a viewBox", "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"100%\"/>",
         "drawing.svg:1: the width of <svg>, '100%', is not a length in a known unit"},
        {"half the viewport",
         "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"50%\" viewBox=\"0 0 9 9\"/>",
         "drawing.svg:1: the width of <svg>, '50%', is not a length in a known unit"},
        {"a negative size", "<svg xmlns=\"http://www.w3.org/2000/svg\" height=\"-5mm\"/>",
         "drawing.svg:1: the height of <svg>, '-5mm', is not a positive length"},
    };
    std::string deep = "<svg xmlns=\"http://www.w3.org/2000/svg\">\n";
    for (int i = 0; i < 100000; ++i)
        deep += "<g>";
    deep += "<rect width=\"1\" height=\"1\"/>";
    for (int i = 0; i < 100000; ++i)
        deep += "</g>";
    deep += "</svg>";
    // The row keeps a pointer into "deep", so the string must neither change nor go out of scope
    // before the loop has run.
    rows.push_back({"nested too deep", deep.c_str(),
                    "drawing.svg:2: elements nested more than 256 levels deep"});
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        try {
            SvgDocument::fromText(row.text);
            ADD_FAILURE() << "accepted";
        } catch (const FileError &e) {
            // Searching backwards from position 0 can match only at the start, so this tests for a
            // prefix. Whatever follows it in the message is left open.
            EXPECT_EQ(std::string(e.what()).rfind(row.start, 0), 0u) << e.what();
        }
    }
}

} // namespace
} // namespace lumbrava::svgdoc::test

namespace lumbrava::svgdoc::test {
namespace {

// A clipped shape shows only what its clip paths let through: that is its outline.
TEST(SvgRead, ClipPathsCutTheOutline) {
    // Covers clips given by a circle, by a clone inside the clip path, in fractions of the shape's
    // own box, and on a group around the shape. Boxes and areas must be those of the visible part.
    auto doc = SvgDocument::fromText(
        R"svg(<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" width="100mm" height="100mm" viewBox="0 0 100 100">
        <defs>
          <clipPath id="disc"><circle cx="50" cy="50" r="20"/></clipPath>
          <rect id="square" x="0" y="0" width="10" height="10"/>
          <clipPath id="byUse"><use xlink:href="#square" x="60" y="60"/></clipPath>
          <clipPath id="half" clipPathUnits="objectBoundingBox"><rect width="0.5" height="1"/></clipPath>
        </defs>
        <rect id="big" x="0" y="0" width="100" height="100" clip-path="url(#disc)"/>
        <g id="clipped" style="clip-path:url(#byUse)"><circle id="round" cx="60" cy="60" r="20"/></g>
        <rect id="halved" x="0" y="60" width="40" height="40" clip-path="url(#half)"/>
        <image id="photo" x="30" y="30" width="40" height="40" clip-path="url(#disc)" xlink:href="p.png"/>
        </svg>)svg");
    struct Row {
        const char *id;
        Box box;
        double area;
    };
    // The disc of radius 20 around (50, 50) leaves a box from x = 30 with its top at 100 - 30 =
    // 70. The cloned square covers 60 to 70 on both axes, and its far corner is 14.1 from the
    // circle's centre, within the radius of 20, so all of its 100 remains. Half of the 40 wide
    // rectangle is 20 x 40 = 800.
    const double disc = std::numbers::pi * 400;
    for (const Row &row :
         {Row{"big", {30, 70, 40, 40}, disc}, Row{"round", {60, 40, 10, 10}, 100},
          Row{"clipped", {60, 40, 10, 10}, 100}, Row{"halved", {0, 40, 20, 40}, 800},
          Row{"photo", {30, 70, 40, 40}, disc}}) {
        SCOPED_TRACE(row.id);
        auto s = shape(doc, row.id);
        expectBox(s, row.box, 1e-3);
        // Groups offer no displayCurve, so for them the box is the only thing to check.
        if (s->type() == kShapeGroup)
            continue;
        auto paths = s->displayCurve()->subPaths();
        // The areas are added with their signs, so that subpaths running the opposite way are
        // subtracted as holes; only the sum is made positive. The tolerance is a thousandth of the
        // expected area, which leaves room for round clips approximated by curves.
        double area = 0;
        for (int i = 1; i <= paths->count(); ++i)
            area += paths->item(i)->area();
        EXPECT_NEAR(std::abs(area), row.area, row.area * 1e-3);
    }
    // The clip moves with the shape.
    doc->setReferencePoint(kReferenceBottomLeft);
    // The position refers to the visible part: its lower left corner goes to the origin, which
    // gives a top of 40. Were the full 100 x 100 rectangle meant, it would already stand there and
    // nothing would move.
    shape(doc, "big")->setPosition(0, 0);
    expectBox(shape(doc, "big"), {0, 40, 40, 40}, 1e-3);
    // Reading the written text again shows that the moved clip was stored in the drawing and not
    // just kept in memory.
    expectBox(shape(SvgDocument::fromText(doc->text()), "big"), {0, 40, 40, 40}, 1e-3);
}

// Drawings every reader takes keep being read: another encoding, a size of the whole
// viewport where a viewBox gives it.
TEST(SvgRead, GoodFilesAroundTheRefusedOnes) {
    // The two bytes before the "o" are letters in the declared encoding but no valid UTF-8
    // sequence. They are accepted only because the declaration is honoured; undeclared, they would
    // be refused like the invalid UTF-8 among the bad files.
    auto latin1 = SvgDocument::fromText(
        "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" "
        "width=\"10mm\" height=\"10mm\"><text id=\"t\">\xe7\xe3o</text></svg>");
    EXPECT_EQ(latin1->topLevelShapes()->count(), 1);
    for (const char *size : {"100%", "auto"}) {
        SCOPED_TRACE(size);
        // The size falls back to the viewBox, 96 x 48 px, which is 25.4 x 12.7 mm. Without a
        // viewBox there is nothing to take 100% of, and the same width is refused.
        auto whole = SvgDocument::fromText(
            std::string("<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 96 48\" width=\"") +
            size + "\" height=\"" + size + "\"><rect id=\"r\" width=\"96\" height=\"48\"/></svg>");
        expectBox(shape(whole, "r"), {0, 12.7, 25.4, 12.7});
    }
}

// A length a shape cannot be read with refuses the shape, naming it, instead of making it
// vanish; so does geometry that is not finite.
TEST(SvgRead, AShapeWithAnUnreadableLengthIsRefusedByName) {
    i18n::UseLanguage(i18n::kLanguageEn);
    struct Row {
        const char *element;
        const char *message;
    };
    // The number 1e400 is too large for a double and counts as unreadable, while 1e308 can be read
    // and overflows only through the scale of 1e10, which gives the other message. The ellipse has
    // no id, so its message names the element alone.
    const Row rows[] = {
        {"<rect id=\"r\" width=\"10\" height=\"2furlong\"/>",
         "<rect id=\"r\"> on line 2: the attribute height '2furlong' is not a length"},
        {"<circle id=\"c\" r=\"1e400\"/>",
         "<circle id=\"c\"> on line 2: the attribute r '1e400' is not a length"},
        {"<ellipse rx=\"mm\" ry=\"3\"/>",
         "<ellipse> on line 2: the attribute rx 'mm' is not a length"},
        {"<rect id=\"far\" width=\"1e308\" height=\"1\" transform=\"scale(1e10)\"/>",
         "<rect id=\"far\"> on line 2: the shape's geometry is not finite."},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.element);
        auto doc = SvgDocument::fromText(
            std::string("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10mm\" height=\"10mm\">\n") +
            row.element + "</svg>");
        // Kept in a select-all, so that the run that needs it says why it cannot.
        ASSERT_EQ(doc->topLevelShapes()->count(), 1);
        try {
            doc->topLevelShapes()->item(1)->width();
            ADD_FAILURE() << "read";
        } catch (const HostError &e) {
            EXPECT_STREQ(e.what(), row.message);
        }
    }
}

} // namespace
} // namespace lumbrava::svgdoc::test
