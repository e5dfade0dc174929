/*
 * These tests edit SVG drawings through the document's shape objects, then check geometry,
 * colours, stacking, text or saved files. A typical test opens a fixture or parses inline SVG,
 * looks shapes up by id, changes them and compares the result, often again after saving and
 * reopening. Boxes are given as left, top, width and height in millimetres with y pointing up from
 * the page bottom, so an SVG y of 20 on a 100 mm page becomes 80. Each test builds its own
 * documents, and saved output goes to a temporary folder because the fixtures are shared.
 * Collections count from 1.
 */
#include "SvgTestSupport.h"

#include "bindings/platform/Errors.h"

#include <pugixml.hpp>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

namespace lumbrava::svgdoc::test {
namespace {

// Packs a colour as 0xRRGGBB so that one comparison covers all three channels: 227, 6, 19 gives
// 0xE30613. Nothing is masked, so the result is readable only while each channel lies within 0 to
// 255.
int colourOf(const ComPtr<IVGColor> &c) {
    return c->red() * 65536 + c->green() * 256 + c->blue();
}

// Binary mode keeps line endings as they are on disk, which the exact text comparisons rely on. A
// file that cannot be opened yields an empty string rather than an error.
std::string readText(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Holds plain values instead of shape handles, so a snapshot keeps the old state while the
// document goes on changing.
struct Snapshot {
    std::string id;
    int type;
    double left, top, width, height, angle;
};

// Records the top-level shapes in stacking order, so comparing two snapshots also notices a
// changed order. Members of groups are not visited; only the box and angle of the group itself are
// recorded.
std::vector<Snapshot> snapshot(const ComPtr<SvgDocument> &doc) {
    std::vector<Snapshot> out;
    auto range = doc->topLevelShapes();
    for (int i = 1; i <= range->count(); ++i) {
        auto s = range->item(i);
        out.push_back({s->name(), s->type(), s->leftX(), s->topY(), s->width(), s->height(),
                       s->rotationAngle()});
    }
    return out;
}

void expectSameShapes(const std::vector<Snapshot> &a, const std::vector<Snapshot> &b) {
    // A fatal assertion here leaves only this helper, which keeps the loop from indexing past the
    // shorter list; the calling test carries on.
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i].id, b[i].id);
        EXPECT_EQ(a[i].type, b[i].type);
        EXPECT_NEAR(a[i].left, b[i].left, 1e-9) << a[i].id;
        EXPECT_NEAR(a[i].top, b[i].top, 1e-9) << a[i].id;
        EXPECT_NEAR(a[i].width, b[i].width, 1e-9) << a[i].id;
        EXPECT_NEAR(a[i].height, b[i].height, 1e-9) << a[i].id;
        EXPECT_NEAR(a[i].angle, b[i].angle, 1e-9) << a[i].id;
    }
}

TEST(SvgEdit, MoveRotateMirrorSurviveSaving) {
    TempDir dir;
    auto doc = openFixture("inkscape_layers.svg");
    doc->setReferencePoint(kReferenceBottomLeft);
    auto r1 = shape(doc, "r1");
    // The reference point decides which part of the box lands on the given position. With the
    // bottom left at (5, 7) and a height of 50, the top comes to 57.
    r1->setPosition(5, 7);
    expectBox(r1, {5, 57, 100, 50});

    // p1 stands upright at 270 degrees; turning it to 0 lays it flat about its centre (155, 147).
    auto p1 = shape(doc, "p1");
    p1->setRotationAngle(0);
    EXPECT_NEAR(p1->rotationAngle(), 0, 1e-9);
    expectBox(p1, {145, 152, 20, 10}, 1e-9);
    p1->setRotationAngle(30);
    EXPECT_NEAR(p1->rotationAngle(), 30, 1e-9);

    // A positive angle turns counter-clockwise: the rectangle's right end rises.
    auto e1 = shape(doc, "e1");
    // The ellipse is 60 wide and 30 high and turns about its centre (100, 47). Upright it spans 85
    // to 115 across, and its top is 47 + 30 = 77.
    e1->setRotationAngle(90);
    expectBox(e1, {85, 77, 30, 60}, 1e-6);

    // Mirroring the arc left to right keeps its box and moves its midpoint across.
    auto shapes = openFixture("shapes.svg");
    auto arc = shape(shapes, "arc");
    arc->mirror(kMirrorLeftRight);
    expectBox(arc, {60, 40, 20, 20}, 1e-6);
    auto mid =
        arc->curve()->subPaths()->item(1)->segments()->item(1)->pointAt(0.5, kOffsetParameter);
    // The box alone cannot show that mirroring happened, since it stays the same. The quarter arc
    // has radius 20 in a box from x 60 to 80; mirrored about x = 70, its midpoint goes from about
    // 74.14 to 65.86.
    EXPECT_NEAR(mid.x, 80 - 20 * std::sqrt(0.5), 1e-3);

    doc->save(dir.file("moved.svg"));
    shapes->save(dir.file("mirrored.svg"));
    auto again = SvgDocument::open(dir.file("moved.svg"));
    expectBox(shape(again, "r1"), {5, 57, 100, 50}, 1e-9);
    EXPECT_NEAR(shape(again, "p1")->rotationAngle(), 30, 1e-9);
    // The box at 30 degrees is compared with the live shape rather than with fixed numbers, so
    // this checks that the reopened file agrees with what was in memory when it was saved.
    expectBox(shape(again, "p1"), {p1->leftX(), p1->topY(), p1->width(), p1->height()}, 1e-9);
    expectBox(shape(again, "e1"), {85, 77, 30, 60}, 1e-6);
    auto mirrored = SvgDocument::open(dir.file("mirrored.svg"));
    mid = shape(mirrored, "arc")
              ->curve()
              ->subPaths()
              ->item(1)
              ->segments()
              ->item(1)
              ->pointAt(0.5, kOffsetParameter);
    EXPECT_NEAR(mid.x, 80 - 20 * std::sqrt(0.5), 1e-3);
}

TEST(SvgEdit, SavingKeepsUntouchedElementsAndRefusesTheInput) {
    TempDir dir;
    const std::string original = readText(fixture("inkscape_layers.svg"));
    auto doc = openFixture("inkscape_layers.svg");
    doc->save(dir.file("same.svg"));
    // The same document: every node, attribute and text as it was (the layout inside tags
    // is the writer's).
    auto canonical = [](const std::string &text) {
        // Full parsing keeps comments, the declaration and processing instructions, which the
        // default mode would drop, and raw output removes differences of indentation. White space
        // standing alone between tags is not kept by this parse, so it is not compared.
        pugi::xml_document d;
        d.load_string(text.c_str(), pugi::parse_full);
        std::ostringstream out;
        d.save(out, "", pugi::format_raw);
        return out.str();
    };
    EXPECT_EQ(canonical(readText(dir.file("same.svg"))), canonical(original));

    shape(doc, "r1")->setPosition(0, 0);
    doc->save(dir.file("moved.svg"));
    const std::string moved = readText(dir.file("moved.svg"));
    // These pieces are matched byte for byte after r1 has moved: an edit to one shape must leave a
    // foreign-namespace element, another shape's attribute order and the prolog with its comment
    // as they were.
    for (const char *kept :
         {"<sodipodi:namedview id=\"namedview7\" pagecolor=\"#ffffff\" "
          "inkscape:document-units=\"mm\" "
          "inkscape:zoom=\"0.5\"/>",
          "<ellipse style=\"fill:#00ff00\" id=\"e1\" cx=\"100\" cy=\"250\" rx=\"30\" ry=\"15\"/>",
          "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>\n<!-- Created with a "
          "vector editor -->\n"})
        EXPECT_NE(moved.find(kept), std::string::npos) << kept;
    // The move is written as a pure translation, with the identity in the first four matrix
    // numbers. The offsets are left out of the match because they depend on where r1 stood.
    EXPECT_NE(moved.find("transform=\"matrix(1,0,0,1,"), std::string::npos);
    EXPECT_EQ(moved.find("plycado-key"), std::string::npos);

    // A drawing in another encoding is written as UTF-8 and says so.
    auto latin = SvgDocument::fromText("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n"
                                       "<svg xmlns=\"http://www.w3.org/2000/svg\"><text>Caf\xe9"
                                       "</text></svg>");
    // The single byte E9 is é in ISO-8859-1 and becomes the two bytes C3 A9 in UTF-8. Declaration
    // and bytes must change together, or a reader would decode the text wrongly.
    latin->save(dir.file("latin.svg"));
    const std::string reread = SvgDocument::open(dir.file("latin.svg"))->text();
    EXPECT_NE(reread.find("encoding=\"UTF-8\""), std::string::npos) << reread;
    EXPECT_NE(reread.find("<text>Caf\xc3\xa9</text>"), std::string::npos) << reread;

    // A document refuses to overwrite the file it was opened from. The fixture is read again
    // afterwards because an exception alone would not prove that the file had stayed whole. Nor
    // does saving create a folder that does not exist.
    EXPECT_THROW(doc->save(fixture("inkscape_layers.svg")), FileError);
    EXPECT_EQ(readText(fixture("inkscape_layers.svg")), original);
    EXPECT_THROW(doc->save(dir.file("missing-folder/out.svg")), FileError);
}

TEST(SvgEdit, UndoRestoresTheDrawingExactly) {
    auto doc = openFixture("inkscape_layers.svg");
    const std::string before = doc->text();
    const std::vector<Snapshot> shapes = snapshot(doc);
    auto r1 = shape(doc, "r1");

    // Groups nest, and only closing the outermost one records an undo step. That is why the depth
    // is 1 with no steps after the first end, and a single step after the second. The edits
    // between them cover moving, turning, ungrouping, deleting, copying, creating and combining,
    // so one undo has to reverse every kind together.
    doc->beginCommandGroup("outer");
    doc->beginCommandGroup("inner");
    doc->setReferencePoint(kReferenceBottomLeft);
    r1->setPosition(300, 300);
    shape(doc, "p1")->setRotationAngle(10);
    shape(doc, "g1")->breakApart();
    shape(doc, "e1")->deleteShape();
    shape(doc, "c1")->duplicate(5, 5);
    doc->activeLayer()->createRectangle(0, 0, 10, 10, 0, 0, 0, 0);
    auto made =
        r1->layer()->createCurve(shape(doc, "p1")->curve()->subPaths()->item(1)->copyAsCurve());
    // The combine takes in r1 itself, so the handle's original element is replaced before the
    // undo. This makes the later read through r1 a real check that old handles find the restored
    // element.
    auto both = platform::makeCom<SvgApplication>()->createShapeRange();
    both->add(made);
    both->add(r1);
    both->combine();
    doc->endCommandGroup();
    EXPECT_EQ(doc->commandGroupDepth(), 1);
    EXPECT_EQ(doc->undoSteps(), 0);
    doc->endCommandGroup();
    EXPECT_EQ(doc->undoSteps(), 1);
    EXPECT_NE(doc->text(), before);

    doc->undo(1);
    EXPECT_EQ(doc->text(), before);
    expectSameShapes(snapshot(doc), shapes);
    // Shapes read before the group still work after the undo.
    EXPECT_DOUBLE_EQ(r1->leftX(), 10);
    // With both groups closed, one more end has nothing to match and throws.
    EXPECT_THROW(doc->endCommandGroup(), HostError);
}

TEST(SvgEdit, DuplicateConvertAndDelete) {
    auto doc = openFixture("shapes.svg");
    const std::string before = doc->text();
    auto rounded = shape(doc, "rounded");
    auto copy = rounded->duplicate(0, 0);
    // Ids must stay unique within a document, so the copy gets the original's id with a numbered
    // suffix.
    EXPECT_EQ(copy->name(), "rounded-1");
    EXPECT_FALSE(copy->isSame(rounded));
    auto top = doc->topLevelShapes();
    ASSERT_EQ(top->count(), 8); // the self-referencing clone shows nothing
    EXPECT_EQ(top->item(6)->name(), "rounded-1"); // directly above the original
    copy->convertToCurves();
    EXPECT_EQ(copy->type(), kShapeCurve);
    expectBox(copy, {5, 30, 20, 20}, 1e-9);
    // A rounded rectangle becomes four straight sides and four corner curves, hence eight
    // segments.
    EXPECT_EQ(copy->curve()->subPaths()->item(1)->segments()->count(), 8);
    copy->deleteShape();
    // A handle to a deleted shape throws when used. The text then equals the starting text without
    // any undo, so duplicating, converting and deleting leave no trace behind.
    EXPECT_THROW(copy->type(), HostError);
    EXPECT_EQ(doc->text(), before);

    auto moved = shape(doc, "deep")->duplicate(10, -5);
    // The offset follows the y-up page: 10 moves right and -5 moves down, taking the box from left
    // 20, top 90 to left 30, top 85.
    expectBox(moved, {30, 85, 20, 20});
    EXPECT_THROW(shape(doc, "photo")->convertToCurves(), HostError);
}

TEST(SvgEdit, TextToCurves) {
    auto doc = openFixture("text.svg");
    auto single = shape(doc, "single");
    const double left = single->leftX(), top = single->topY(), width = single->width();
    // Conversion happens in place, so the same handle now reports a curve. The box is measured
    // beforehand and compared with itself, which keeps the test independent of the font that
    // supplies the glyphs.
    single->convertToCurves();
    EXPECT_EQ(single->type(), kShapeCurve);
    // Five letters give at least five outlines, and the enclosed spaces in e and o add two more.
    // Asking for more than five proves that the counters were kept as subpaths.
    EXPECT_GT(single->curve()->subPaths()->count(), 5); // H, e, l, l, o and the counters
    EXPECT_NEAR(single->leftX(), left, 1e-9);
    EXPECT_NEAR(single->topY(), top, 1e-9);
    EXPECT_NEAR(single->width(), width, 1e-9);
    EXPECT_EQ(colourOf(single->fill()->uniformColor()), 0xff0000);

    auto lines = shape(doc, "lines");
    lines->convertToCurves();
    // Text of several lines turns into a group with one curve for each line, since the lines may
    // differ in colour and a single curve has only one fill.
    ASSERT_EQ(lines->type(), kShapeGroup);
    auto members = lines->shapes();
    ASSERT_EQ(members->count(), 2);
    EXPECT_EQ(members->item(1)->type(), kShapeCurve);
    EXPECT_EQ(colourOf(members->item(1)->fill()->uniformColor()), 0xff0000);
    EXPECT_EQ(colourOf(members->item(2)->fill()->uniformColor()), 0x0000ff); // the tspan's own
    // The first line stands above the second (y up).
    EXPECT_GT(members->item(1)->topY() - members->item(1)->height(), members->item(2)->topY());
}

TEST(SvgEdit, BreakApartGroupsAndClones) {
    auto doc = openFixture("shapes.svg");
    // Ungrouping removes the group element, so its transform and inherited style have to move into
    // the members. Taking three nested groups apart one after another must leave the innermost
    // shape at left 20, top 90 with its colour unchanged.
    auto parts = shape(doc, "outer")->breakApart();
    ASSERT_EQ(parts->count(), 1);
    EXPECT_EQ(parts->item(1)->name(), "middle");
    expectBox(parts->item(1), {20, 90, 20, 20});
    EXPECT_EQ(colourOf(shape(doc, "deep")->fill()->uniformColor()), 0x0000ff); // pushed down
    EXPECT_FALSE(doc->shapeById("outer"));
    shape(doc, "middle")->breakApart();
    shape(doc, "inner")->breakApart();
    expectBox(shape(doc, "deep"), {20, 90, 20, 20});

    auto clone = shape(doc, "clone")->breakApart();
    ASSERT_EQ(clone->count(), 1);
    auto rect = clone->item(1);
    EXPECT_EQ(rect->type(), kShapeRectangle);
    expectBox(rect, {70, 95, 10, 5});
    EXPECT_EQ(colourOf(rect->fill()->uniformColor()), 0x00ff00);
    // Breaking a clone apart inserts a copy of what it shows. The copy needs an id of its own
    // because src still exists in the definitions, and moving it must not move src.
    EXPECT_NE(rect->name(), "src");
    rect->setPosition(0, 0);                       // a real shape now
    expectBox(shape(doc, "src"), {0, 100, 10, 5}); // the original in <defs> is unchanged
    EXPECT_THROW(shape(doc, "ring")->breakApart(), HostError);

    // A switch hands out the alternative it shows; the others never showed and go with it.
    auto alternatives = SvgDocument::fromText(
        R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="10mm" height="10mm" viewBox="0 0 10 10">
        <switch id="s" transform="translate(1,0)"><rect id="ext" requiredExtensions="http://example.com/ext" width="1" height="1"/>
        <g id="shown"><rect width="2" height="2"/></g><rect id="fallback" width="3" height="3"/></switch></svg>)svg");
    // A switch shows its first child whose conditions hold. The rectangle asking for an extension
    // fails, the group passes, and the fallback is never reached although it has no condition. The
    // switch's own shift of 1 is carried into the box of the group that remains.
    auto shown = shape(alternatives, "s")->breakApart();
    ASSERT_EQ(shown->count(), 1);
    EXPECT_EQ(shown->item(1)->name(), "shown");
    expectBox(shown->item(1), {1, 10, 2, 2});
    EXPECT_FALSE(alternatives->shapeById("fallback"));
    EXPECT_FALSE(alternatives->shapeById("ext"));

    // A group that sets the initial value itself still shields its members from the parent's.
    auto black = SvgDocument::fromText(
        R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="10mm" height="10mm" viewBox="0 0 10 10">
        <g fill="#ff0000"><g id="g" fill="#000000" stroke-width="2"><rect id="r" width="5" height="5"/></g></g></svg>)svg");
    // Black is the initial fill, so dropping it as redundant would look harmless, yet r would then
    // inherit red from the outer group. The value must be written onto r even though it equals the
    // default.
    shape(black, "g")->breakApart();
    EXPECT_EQ(colourOf(shape(black, "r")->fill()->uniformColor()), 0);
}

TEST(SvgEdit, CombineKeepsHoles) {
    auto doc = SvgDocument::fromText(
        R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="100mm" height="100mm" viewBox="0 0 100 100">
        <rect id="outer" x="0" y="0" width="40" height="40" fill="#ff0000"/>
        <g transform="translate(10,10)"><rect id="inner" width="20" height="20" fill="#00ff00"/></g>
        </svg>)svg");
    auto range = platform::makeCom<SvgApplication>()->createShapeRange();
    range->add(shape(doc, "outer"));
    range->add(shape(doc, "inner"));
    // The first shape added gives the result its id and fill; the other is absorbed. Its points
    // must first be brought out of its translated group, which places it from 10 to 30 in SVG
    // coordinates on both axes.
    auto combined = range->combine();
    EXPECT_EQ(combined->type(), kShapeCurve);
    EXPECT_EQ(combined->name(), "outer");
    auto curve = combined->curve();
    ASSERT_EQ(curve->subPaths()->count(), 2);
    // Page point (20, 80) is SVG point (20, 20), inside both rectangles; (5, 95) is (5, 5), inside
    // the outer one only. Even-odd filling leaves the doubly covered area empty whichever way the
    // two subpaths run, which is why the rule must appear in the written style.
    EXPECT_EQ(curve->classifyPoint(20, 80, 1e-9), kPointOutside); // the hole
    EXPECT_EQ(curve->classifyPoint(5, 95, 1e-9), kPointInside);
    EXPECT_EQ(colourOf(combined->fill()->uniformColor()), 0xff0000);
    EXPECT_FALSE(doc->shapeById("inner"));
    EXPECT_NE(doc->text().find("fill-rule:evenodd"), std::string::npos);
}

TEST(SvgEdit, NewShapesOnALayer) {
    auto doc = openFixture("illustrator_px.svg");
    // The first four numbers are left, bottom, width and height, so the top is 20 + 40 = 60.
    auto rect = doc->activeLayer()->createRectangle(10, 20, 30, 40, 0, 0, 0, 0);
    EXPECT_EQ(rect->type(), kShapeRectangle);
    expectBox(rect, {10, 60, 30, 40}, 1e-9);
    rect->fill()->remove();
    rect->outline()->setWidth(0.25);
    rect->outline()->color()->setRGB(255, 0, 0);
    // The document counts these calls, and the checks after it show that the call leaves the
    // removed fill and the new outline alone.
    rect->newRectangleCall();
    EXPECT_EQ(rect->fill()->type(), kFillNone);
    EXPECT_NEAR(rect->outline()->width(), 0.25, 1e-12);
    EXPECT_EQ(colourOf(rect->outline()->color()), 0xff0000);
    EXPECT_EQ(doc->newRectangleCalls(), 1);
    EXPECT_THROW(rect->outline()->color()->setRGB(256, 0, 0), HostError);

    // A copy of a colour is detached; the shape's own colour is live.
    auto red = shape(doc, "red");
    // Both halves are needed: changing the copy must leave the shape at 0xE30613, while changing
    // the colour object obtained from the fill must reach the shape.
    auto copy = red->fill()->uniformColor()->copy();
    copy->setRGB(1, 2, 3);
    EXPECT_EQ(colourOf(red->fill()->uniformColor()), 0xE30613);
    red->fill()->uniformColor()->setRGB(0, 0, 255);
    EXPECT_EQ(colourOf(red->fill()->uniformColor()), 0x0000ff);

    // A subpath copied as a curve becomes a new shape with its source's look, and can be
    // stacked next to the source.
    auto shapes = openFixture("shapes.svg");
    auto ring = shape(shapes, "ring");
    auto hole = ring->curve()->subPaths()->item(2)->copyAsCurve();
    auto made = ring->layer()->createCurve(hole);
    expectBox(made, {40, 80, 20, 20}, 1e-6);
    EXPECT_EQ(colourOf(made->fill()->uniformColor()), 0);
    made->fill()->copyFrom(shape(shapes, "clone")->shapes()->item(1)->fill());
    EXPECT_EQ(colourOf(made->fill()->uniformColor()), 0x00ff00);
    made->outline()->copyFrom(shape(shapes, "arc")->outline());
    EXPECT_EQ(made->outline()->type(), kOutlineSolid);
    // Positions run from back to front, so with ring at 1 the new shape, placed directly in front
    // of it, takes 2.
    made->orderFrontOf(ring);
    EXPECT_EQ(shapes->topLevelShapes()->item(2)->name(), made->name());
}

TEST(SvgEdit, RectanglesOnTransformedLayers) {
    struct Row {
        const char *name;
        const char *layerTransform;
        bool plain; // written as x, y, width, height without a transform
    };
    // The rectangle is given in page coordinates and has to be converted into the layer's space.
    // Under a scale of 2 it is stored at half size, 15 by 20, and a 0.25 outline as 0.125. Shifts
    // and even scales keep its sides along the axes, so plain attributes are enough; inside a
    // turned layer an upright rectangle needs a transform that turns it back.
    for (const Row row :
         {Row{"shifted", "translate(0,-12.5)", true}, Row{"scaled", "scale(2)", true},
          Row{"turned", "rotate(30,50,50)", false}}) {
        SCOPED_TRACE(row.name);
        const std::string svg =
            std::string(
                R"svg(<svg xmlns="http://www.w3.org/2000/svg" xmlns:inkscape="http://www.inkscape.org/namespaces/inkscape" width="100mm" height="100mm" viewBox="0 0 100 100"><g inkscape:groupmode="layer" id="l" transform=")svg") +
            row.layerTransform + R"svg("/></svg>)svg";
        auto doc = SvgDocument::fromText(svg);
        auto rect = doc->activeLayer()->createRectangle(10, 20, 30, 40, 0, 0, 0, 0);
        expectBox(rect, {10, 60, 30, 40}, 1e-9);
        rect->outline()->setWidth(0.25);
        EXPECT_NEAR(rect->outline()->width(), 0.25, 1e-12);
        const std::string text = doc->text();
        // The layer carries a transform too, so the search is confined to the opening tag of the
        // rectangle.
        const std::string element = text.substr(text.find("<rect"));
        EXPECT_EQ(element.substr(0, element.find('>')).find("transform=") == std::string::npos,
                  row.plain)
            << text;
    }
}

TEST(SvgEdit, SelectionAndReferencePoint) {
    auto app = platform::makeCom<SvgApplication>();
    auto doc = app->openDocument(fixture("inkscape_layers.svg"));
    EXPECT_EQ(app->activeSelectionRange()->count(), 0);
    auto range = app->createShapeRange();
    range->add(shape(doc, "e1"));
    range->createSelection();
    ASSERT_EQ(app->activeSelectionRange()->count(), 1);
    EXPECT_TRUE(app->activeSelectionRange()->item(1)->isSame(shape(doc, "e1")));
    // The returned range is independent of the live selection: it still holds e1 after the
    // selection is cleared and can bring it back.
    auto saved = app->activeSelectionRange();
    app->createShapeRange()->createSelection(); // an empty range clears the selection
    EXPECT_EQ(app->activeSelectionRange()->count(), 0);
    saved->createSelection();
    shape(doc, "e1")->deleteShape();
    // Deleting a selected shape also takes it out of the selection, so no dead handle remains
    // there.
    EXPECT_EQ(app->activeSelectionRange()->count(), 0);

    EXPECT_EQ(doc->referencePoint(), kReferenceCentre);
    auto r1 = shape(doc, "r1");
    r1->setPosition(0, 0); // the centre goes to the origin
    // Centring a 100 by 50 box on the origin puts its left at -50 and its top at 25. With the top
    // left as reference, the same call gives 0 and 0.
    expectBox(r1, {-50, 25, 100, 50});
    doc->setReferencePoint(kReferenceTopLeft);
    r1->setPosition(0, 0);
    expectBox(r1, {0, 0, 100, 50});
    EXPECT_THROW(doc->setReferencePoint(10), HostError);
}

TEST(SvgEdit, SavedDrawingRenders) {
    if (std::system("command -v rsvg-convert >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "rsvg-convert is not installed";
    TempDir dir;
    for (const char *name :
         {"inkscape_layers.svg", "illustrator_px.svg", "shapes.svg", "text.svg"}) {
        auto doc = openFixture(name);
        doc->setReferencePoint(kReferenceBottomLeft);
        auto top = doc->topLevelShapes();
        for (int i = 1; i <= top->count(); ++i) {
            auto s = top->item(i);
            if (s->type() == kShapeText)
                s->convertToCurves();
            // Turning changes the bounding box, so the position is read again afterwards. With the
            // bottom left as reference, adding 1 to the left and to top minus height moves the
            // shape 1 mm right and 1 mm up.
            s->setRotationAngle(s->rotationAngle() + 15);
            s->setPosition(s->leftX() + 1, s->topY() - s->height() + 1);
        }
        const std::string out = dir.file(std::string("out-") + name);
        doc->save(out);
        const std::string cmd = "rsvg-convert -o '" + dir.file("out.png") + "' '" + out + "' 2>&1";
        // Only the renderer's exit status is checked, not its picture. Reopening the file then
        // shows that this library accepts its own output as well.
        EXPECT_EQ(std::system(cmd.c_str()), 0) << name;
        EXPECT_NO_THROW(SvgDocument::open(out)) << name;
    }
}

} // namespace
} // namespace lumbrava::svgdoc::test

namespace lumbrava::svgdoc::test {
namespace {

// Numbers in the drawing never follow the process locale: under a decimal comma the same
// file reads and writes the same.
TEST(SvgEdit, DecimalCommaLocale) {
    // The name is copied into a string because a later setlocale call may overwrite the buffer the
    // pointer refers to.
    const std::string previous = std::setlocale(LC_NUMERIC, nullptr);
    if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8")) {
        const std::string dir = std::string(LUMBRAVA_BINARY_DIR) + "/test-locales";
        std::filesystem::create_directories(dir);
        const std::string command =
            "localedef -i de_DE -f UTF-8 '" + dir + "/de_DE.UTF-8' >/dev/null 2>&1";
        // The locale is compiled only when an earlier run has not left it in the build folder.
        // LOCPATH then points the C library there, and setlocale has to be called again because
        // its first, failed call changed nothing.
        if (!std::filesystem::exists(dir + "/de_DE.UTF-8") && std::system(command.c_str()) != 0)
            GTEST_SKIP() << "no de_DE.UTF-8 locale";
        ::setenv("LOCPATH", dir.c_str(), 1);
        if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8"))
            GTEST_SKIP() << "no de_DE.UTF-8 locale";
    }
    // Restores the locale when the test ends, including when a fatal assertion returns early,
    // since the setting belongs to the whole process and would reach later tests.
    struct Restore {
        std::string locale;
        ~Restore() { std::setlocale(LC_NUMERIC, locale.c_str()); }
    } restore{previous};
    char buf[16];
    std::snprintf(buf, sizeof buf, "%.1f", 1.5);
    // Proves that the decimal comma is really in force; otherwise everything below could pass
    // without testing anything.
    ASSERT_STREQ(buf, "1,5");

    TempDir dir;
    auto doc = openFixture("illustrator_px.svg");
    expectBox(shape(doc, "red"), {25.4, 50.8, 50.8, 25.4});
    EXPECT_NEAR(shape(doc, "tri")->outline()->width(), 2 * 25.4 / 96, 1e-12);
    // The values have fractions on purpose. Locale-dependent code would write 12.5 as 12,5, which
    // SVG reads as two numbers, or stop at the point when reading and return 12.
    shape(doc, "red")->setRotationAngle(12.5);
    shape(doc, "tri")->outline()->setWidth(0.75);
    auto made = doc->activeLayer()->createRectangle(1.25, 2.5, 3.75, 4.5, 0, 0, 0, 0);
    doc->save(dir.file("out.svg"));
    auto again = SvgDocument::open(dir.file("out.svg"));
    EXPECT_NEAR(shape(again, "red")->rotationAngle(), 12.5, 1e-9);
    EXPECT_NEAR(shape(again, "tri")->outline()->width(), 0.75, 1e-12);
    expectBox(shape(again, made->name()), {1.25, 7, 3.75, 4.5}, 1e-9);
}

} // namespace
} // namespace lumbrava::svgdoc::test

namespace lumbrava::svgdoc::test {
namespace {

// Symbols shown by clones and nested viewports map their viewBox; breaking them apart keeps
// where everything stands.
TEST(SvgEdit, SymbolsAndNestedViewports) {
    auto doc = SvgDocument::fromText(
        R"svg(<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" width="100mm" height="100mm" viewBox="0 0 100 100">
        <symbol id="sym" viewBox="0 0 10 10"><rect id="unit" width="10" height="10" fill="#ff0000"/></symbol>
        <use id="big" xlink:href="#sym" x="5" y="5" width="20" height="20"/>
        <svg id="port" x="50" y="50" width="20" height="10" viewBox="0 0 2 1"><rect id="inner" width="2" height="1"/></svg>
        </svg>)svg");
    auto big = shape(doc, "big");
    // A 10 unit viewBox shown at 20 by 20 scales the symbol by 2, and the SVG offset of 5 puts its
    // top at 95. The nested viewport maps 2 by 1 units onto 20 by 10, a scale of 10.
    expectBox(big, {5, 95, 20, 20}, 1e-9);
    ASSERT_EQ(big->shapes()->count(), 1);
    expectBox(big->shapes()->item(1), {5, 95, 20, 20}, 1e-9);
    expectBox(shape(doc, "port"), {50, 50, 20, 10}, 1e-9);

    auto parts = big->breakApart();
    ASSERT_EQ(parts->count(), 1);
    expectBox(parts->item(1), {5, 95, 20, 20}, 1e-9);
    EXPECT_EQ(colourOf(parts->item(1)->shapes()->item(1)->fill()->uniformColor()), 0xff0000);
    shape(doc, "port")->breakApart();
    expectBox(shape(doc, "inner"), {50, 50, 20, 10}, 1e-9);
    // Parsing the written text again shows that the viewBox mapping was stored in the drawing and
    // not just kept in memory.
    auto again = SvgDocument::fromText(doc->text());
    expectBox(shape(again, "inner"), {50, 50, 20, 10}, 1e-9);
    expectBox(again->topLevelShapes()->item(1), {5, 95, 20, 20}, 1e-9);
}

} // namespace
} // namespace lumbrava::svgdoc::test

namespace lumbrava::svgdoc::test {
namespace {

TEST(SvgEdit, BreakingApartAClippedGroupKeepsTheClip) {
    auto doc = SvgDocument::fromText(
        R"svg(<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" width="100mm" height="100mm" viewBox="0 0 100 100">
        <defs><clipPath id="box"><rect x="0" y="0" width="10" height="10"/></clipPath>
              <clipPath id="unit" clipPathUnits="objectBoundingBox"><rect width="0.5" height="1"/></clipPath>
              <circle id="dot" r="20"/></defs>
        <g id="g" transform="translate(20,20)" clip-path="url(#box)">
          <circle id="a" cx="0" cy="0" r="20"/>
          <circle id="b" transform="scale(2)" cx="5" cy="5" r="20"/>
        </g>
        <use id="u" xlink:href="#dot" x="5" y="5" clip-path="url(#box)"/>
        <g id="h" clip-path="url(#unit)"><rect width="10" height="10"/></g>
        </svg>)svg");
    expectBox(shape(doc, "a"), {20, 80, 10, 10}, 1e-3);
    expectBox(shape(doc, "b"), {20, 80, 10, 10}, 1e-3);
    // The clip is a 10 by 10 square in the group's space, and each circle more than covers it.
    // Once handed down, it is read in the member's own space: b scales by 2, so its clip must be
    // halved or its box would grow to 20 by 20.
    shape(doc, "g")->breakApart();
    expectBox(shape(doc, "a"), {20, 80, 10, 10}, 1e-3);
    expectBox(shape(doc, "b"), {20, 80, 10, 10}, 1e-3);
    // The clip of the clone lies in its own space, before its x and y move the circle.
    expectBox(shape(doc, "u"), {0, 100, 10, 10}, 1e-3);
    auto parts = shape(doc, "u")->breakApart();
    expectBox(parts->item(1), {0, 100, 10, 10}, 1e-3);
    auto again = SvgDocument::fromText(doc->text());
    expectBox(shape(again, "b"), {20, 80, 10, 10}, 1e-3);
    // A clip in bounding box units is a fraction of whatever refers to it. Handed to members, it
    // would be measured against their boxes instead of the group's, so the call is refused.
    EXPECT_THROW(shape(doc, "h")->breakApart(), HostError);

    // Exported drawings define a clip inside the group that uses it; it leaves the group as
    // it was, for it applies in the space of the shape that refers to it.
    auto inner = SvgDocument::fromText(
        R"svg(<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" width="100mm" height="100mm" viewBox="0 0 100 100">
        <g id="g" transform="translate(20,20)"><defs><rect id="SVGID_1_" width="10" height="10"/></defs>
          <clipPath id="SVGID_2_"><use xlink:href="#SVGID_1_" style="overflow:visible;"/></clipPath>
          <g id="clipped" style="clip-path:url(#SVGID_2_);"><circle cx="0" cy="0" r="20"/></g></g>
        </svg>)svg");
    expectBox(shape(inner, "clipped"), {20, 80, 10, 10}, 1e-3);
    shape(inner, "g")->breakApart();
    expectBox(shape(inner, "clipped"), {20, 80, 10, 10}, 1e-3);
    // The clipped member already receives the group's shift of 20, and its clip follows it. A
    // transform on the clip path as well would apply that shift twice.
    EXPECT_EQ(inner->text().find("<clipPath id=\"SVGID_2_\" transform"), std::string::npos);
}

} // namespace
} // namespace lumbrava::svgdoc::test
