/*
 * Runs DividirSelecao on SVG drawings and checks the shapes it makes, the undo history and the
 * state it leaves in the application. Most tests open a fixture, select shapes by id, run the
 * command, then save and re-read the drawing, so results are judged from the written file and not
 * only from the live document. Parameter tables cover fill rules, holes, text, thin walls and
 * refusals. Two substitute classes, a shape that never converts and an application with failing
 * calls, reach the error paths that a real drawing does not. Across them one contract is kept: a
 * success is a single undo step, and a failed division leaves the drawing's text untouched.
 */
#include "divider/uSmartDivider.h"

#include "bindings/platform/Errors.h"
#include "bindings/svgdoc/SvgDocument.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using lumbrava::Error;
using lumbrava::HostError;
using lumbrava::divider::DividirSelecao;
using lumbrava::platform::ComObject;
using lumbrava::platform::ComPtr;
using lumbrava::platform::makeCom;
using lumbrava::svgdoc::SvgApplication;
using lumbrava::svgdoc::SvgDocument;
using namespace lumbrava::vgcore;

const std::string kFixture = std::string(LUMBRAVA_TEST_DATA) + "/divide.svg";

// An application with the fixture open and the shapes with these ids selected, in order.
ComPtr<SvgApplication> openWith(const std::vector<std::string> &ids,
                                const std::string &path = kFixture) {
    auto app = makeCom<SvgApplication>();
    auto doc = app->openDocument(path);
    auto range = app->createShapeRange();
    for (const std::string &id : ids) {
        auto s = doc->shapeById(id);
        // An unknown id stops the test at once; otherwise a smaller selection would be divided and
        // the failure would look like a wrong count.
        if (!s)
            throw std::runtime_error("no shape " + id);
        // Shapes join the range in the order of ids. Tests that compare selectedIds with their own
        // list rely on that order.
        range->add(s);
    }
    range->createSelection();
    return app;
}

// What one shape of a re-read drawing looks like: its subpaths' areas (largest first) and
// its paint.
struct Piece {
    std::string id;
    std::vector<double> areas;
    std::string fill;
    std::string outline;
    double outlineWidth = 0;
};

// The buffer fits "#", six digits and the terminator exactly, for channels from 0 to 255: red 255,
// green 0, blue 0 gives "#ff0000".
std::string hex(const ComPtr<IVGColor> &c) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "#%02x%02x%02x", c->red(), c->green(), c->blue());
    return buf;
}

// Reduces a shape to values that compare with ==. A group gets only its id, because it returns
// before the curve and paint are read.
Piece describe(const ComPtr<IVGShape> &s) {
    Piece p;
    p.id = s->name();
    if (s->type() == kShapeGroup)
        return p;
    auto paths = s->displayCurve()->subPaths();
    // The collections count from 1, hence the bounds. The absolute value drops the sign that the
    // drawing direction gives an area, and rounding to three decimals lets a computed 399.99996
    // equal the 400 in a table.
    for (int i = 1; i <= paths->count(); ++i)
        p.areas.push_back(std::round(std::abs(paths->item(i)->area()) * 1000) / 1000);
    // Sorting through reverse iterators puts the largest area first, so an outer contour comes
    // before its holes whatever order the file has them in.
    std::sort(p.areas.rbegin(), p.areas.rend());
    // Any fill that is not uniform is reported as "none", so the two cannot be told apart in a
    // Piece.
    p.fill = s->fill()->type() == kFillUniform ? hex(s->fill()->uniformColor()) : "none";
    p.outline = s->outline()->type() == kOutlineNone ? "none" : hex(s->outline()->color());
    p.outlineWidth = s->outline()->width();
    return p;
}

// Saves the drawing, reads it back and describes every top-level shape in stacking order.
std::vector<Piece> savedPieces(const ComPtr<SvgDocument> &doc,
                               const std::vector<std::string> &gone = {}) {
    // The process id keeps test processes that run side by side from overwriting each other's
    // file. Within one process the name is reused, which works because each call removes the file
    // before returning.
    const auto path = std::filesystem::temp_directory_path() /
                      ("plycado-divider-" + std::to_string(::getpid()) + ".svg");
    doc->save(path.string());
    auto reread = SvgDocument::open(path.string());
    std::filesystem::remove(path);
    // Checked in the re-read drawing, so a source that vanished from the live document but was
    // still written out is caught.
    for (const std::string &id : gone)
        EXPECT_FALSE(reread->shapeById(id)) << id << " should be gone";
    std::vector<Piece> out;
    auto all = reread->topLevelShapes();
    for (int i = 1; i <= all->count(); ++i)
        out.push_back(describe(all->item(i)));
    return out;
}

std::vector<std::string> topLevelIds(const ComPtr<SvgDocument> &doc) {
    std::vector<std::string> ids;
    auto all = doc->topLevelShapes();
    for (int i = 1; i <= all->count(); ++i)
        ids.push_back(all->item(i)->name());
    return ids;
}

// Gives the order of the selection itself, which need not be the stacking order that topLevelIds
// returns.
std::vector<std::string> selectedIds(const ComPtr<SvgDocument> &doc) {
    std::vector<std::string> ids;
    auto sel = doc->selection();
    for (int i = 1; i <= sel->count(); ++i)
        ids.push_back(sel->item(i)->name());
    return ids;
}

// The pieces the command made, in stacking order.
std::vector<Piece> created(const std::vector<Piece> &all, const std::vector<std::string> &sel) {
    std::vector<Piece> out;
    // Walking the drawing and looking ids up in the selection, rather than the reverse, is what
    // keeps the result in stacking order.
    for (const Piece &p : all)
        if (std::find(sel.begin(), sel.end(), p.id) != sel.end())
            out.push_back(p);
    return out;
}

std::vector<std::vector<double>> areasOf(const std::vector<Piece> &pieces) {
    std::vector<std::vector<double>> out;
    for (const Piece &p : pieces)
        out.push_back(p.areas);
    return out;
}

struct DivideCase {
    const char *name;
    std::vector<std::string> select;
    // The expected return value of DividirSelecao, and also the number of shapes selected
    // afterwards.
    int count;
    // Subpath areas of each new shape, in stacking order.
    std::vector<std::vector<double>> areas;
    // Expected on each new shape of the case, so a case can only select sources whose new shapes
    // share one fill.
    const char *fill;
};

void PrintTo(const DivideCase &c, std::ostream *os) {
    *os << c.name;
}

class Divides : public ::testing::TestWithParam<DivideCase> {};

TEST_P(Divides, OneShapePerFilledContourWithItsHoles) {
    const DivideCase &c = GetParam();
    auto app = openWith(c.select);
    auto doc = app->document();
    // Has to be read before the division, while the sources are still in the drawing.
    std::vector<std::string> expected = topLevelIds(doc);

    ASSERT_EQ(DividirSelecao(app), c.count);

    // The sources give way to the new shapes, which are selected; nothing else changes.
    const std::vector<std::string> sel = selectedIds(doc);
    EXPECT_EQ(static_cast<int>(sel.size()), c.count);
    const std::vector<Piece> all = savedPieces(doc, c.select);
    // Builds the expected ids: those from before, less the sources, plus the new shapes. Both
    // lists are sorted before comparing because new shapes take their sources' places in the
    // stack, whereas here they are appended at the end.
    std::erase_if(expected, [&](const std::string &id) {
        return std::find(c.select.begin(), c.select.end(), id) != c.select.end();
    });
    expected.insert(expected.end(), sel.begin(), sel.end());
    std::vector<std::string> after;
    for (const Piece &p : all)
        after.push_back(p.id);
    std::sort(expected.begin(), expected.end());
    std::sort(after.begin(), after.end());
    EXPECT_EQ(after, expected);
    const std::vector<Piece> made = created(all, sel);
    ASSERT_EQ(made.size(), static_cast<std::size_t>(c.count));
    // Cases with glyphs or an open line leave the table empty and are checked by count and fill
    // alone. Glyph areas would depend on the font.
    if (!c.areas.empty()) {
        EXPECT_EQ(areasOf(made), c.areas);
    }
    for (const Piece &p : made)
        EXPECT_EQ(p.fill, c.fill) << p.id;

    // The command must close its group and collapse all its changes into one undo step. It must
    // also put the switches back to the state a new application has, A off and B on, and make the
    // closing call exactly once.
    EXPECT_EQ(doc->commandGroupDepth(), 0);
    EXPECT_EQ(doc->undoSteps(), 1);
    EXPECT_FALSE(app->switchA());
    EXPECT_TRUE(app->switchB());
    EXPECT_EQ(app->closingCalls(), 1);
}

// In each inner list the first area is the outer contour and the rest are holes: {1600, 400} fits
// a 40 by 40 square with a 20 by 20 opening. For the rings, the inner ring lies in the outer one's
// hole, yet becomes a shape of its own and comes first in the stack. In NoSubpaths the shape
// without contours adds nothing to the count of 1, but it must be gone afterwards like any other
// source.
INSTANTIATE_TEST_SUITE_P(
    Drawing, Divides,
    ::testing::Values(DivideCase{"Rectangle", {"plate"}, 1, {{600}}, "#ff0000"},
                      DivideCase{"TwoSquaresInOneCurve", {"pair"}, 2, {{100}, {100}}, "#00ff00"},
                      DivideCase{"SquareWithHole", {"frame"}, 1, {{1600, 400}}, "#000080"},
                      DivideCase{
                          "RingInARingsHole", {"rings"}, 2, {{1600, 400}, {6400, 3600}}, "#808080"},
                      DivideCase{"GroupOfThree", {"trio"}, 3, {{100}, {100}, {100}}, "#ffff00"},
                      // "O" keeps its counter, "I" stands alone.
                      DivideCase{"TextLine", {"label"}, 2, {}, "#ff00ff"},
                      // Two lines convert to a group of two curves: "I" and "II".
                      DivideCase{"TextLines", {"lines"}, 3, {}, "#008000"},
                      // The open polyline is a shape of its own beside the closed square.
                      DivideCase{"OpenSubpath", {"wire"}, 2, {}, "none"},
                      DivideCase{"NoSubpaths", {"empty", "plate"}, 1, {{600}}, "#ff0000"},
                      // Every contour of the solid non-zero square fills, so none is cut out.
                      DivideCase{
                          "NonZeroNested", {"stacked"}, 3, {{400}, {900}, {1600}}, "#008080"},
                      DivideCase{"NonZeroHole", {"punched"}, 1, {{256, 64}}, "#800080"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(SmartDivider, KeepsTheOutlineAndTheStackingPlace) {
    auto app = openWith({"plate", "pair"});
    auto doc = app->document();
    ASSERT_EQ(DividirSelecao(app), 3);
    const std::vector<Piece> all = savedPieces(doc);
    // Guards the fixed indexes 0 to 3 below; an ordinary expectation would carry on and read past
    // the end.
    ASSERT_GE(all.size(), 4u);
    // The new shapes stand where their sources stood: the plate's first, then the pair's,
    // then the frame that followed them.
    EXPECT_EQ(all[0].outline, "#0000ff");
    EXPECT_NEAR(all[0].outlineWidth, 0.5, 1e-9);
    EXPECT_EQ(all[0].fill, "#ff0000");
    EXPECT_EQ(all[1].fill, "#00ff00");
    EXPECT_EQ(all[2].fill, "#00ff00");
    EXPECT_EQ(all[3].id, "frame");
    // The selection must list the new shapes in the same order as the stack, from the plate's
    // piece to the pair's second.
    EXPECT_EQ(selectedIds(doc), (std::vector<std::string>{all[0].id, all[1].id, all[2].id}));
}

TEST(SmartDivider, TextKeepsTheCounterOfItsLetter) {
    auto app = openWith({"label"});
    ASSERT_EQ(DividirSelecao(app), 2);
    // Text is compared by contour counts and relative size instead of exact areas, since those
    // follow from the font in use.
    const std::vector<Piece> made =
        created(savedPieces(app->document()), selectedIds(app->document()));
    ASSERT_EQ(made.size(), 2u);
    // The smaller "I" is made first and stands below the "O".
    EXPECT_EQ(made[0].areas.size(), 1u) << "I";
    EXPECT_EQ(made[1].areas.size(), 2u) << "O with its counter";
    EXPECT_GT(made[1].areas[0], made[0].areas[0]);
}

TEST(SmartDivider, OneUndoRestoresTheDrawing) {
    auto app = openWith({"rings", "trio", "label"});
    auto doc = app->document();
    const std::string original = doc->text();
    ASSERT_GT(DividirSelecao(app), 0);
    // Without this check a command that changed nothing would also pass the comparison after the
    // undo.
    EXPECT_NE(doc->text(), original);
    // One step has to bring back all three sources, a curve, a group and a text, together with the
    // selection in its original order.
    doc->undo(1);
    EXPECT_EQ(doc->text(), original);
    EXPECT_EQ(selectedIds(doc), (std::vector<std::string>{"rings", "trio", "label"}));
}

struct FrameCase {
    const char *name;
    const char *unit; // of the drawing, which the divider works in
    // Outer side of the square frame, in the unit above. The wall is in the same unit, so the
    // opening measures side less twice the wall.
    double side;
    double wall;
};

void PrintTo(const FrameCase &c, std::ostream *os) {
    *os << c.name;
}

class Frames : public ::testing::TestWithParam<FrameCase> {};

// A long sign frame with a thin wall: the outer contour must not be taken for a hole because
// a probe near its corner strays across the wall into the opening.
TEST_P(Frames, ThinWallsStayOneShapeWithTheirOpening) {
    const FrameCase &c = GetParam();
    // std::to_string writes six decimals, enough for the thinnest wall in the table: 0.0002
    // becomes "0.000200" and does not collapse to zero.
    const std::string l = std::to_string(c.side), w = std::to_string(c.wall),
                      in = std::to_string(c.side - c.wall);
    // The viewBox repeats the page size, so one user unit is one drawing unit. Both contours run
    // the same way round, which means that the even-odd rule alone, not the direction, makes the
    // inner one an opening.
    auto doc = SvgDocument::fromText(R"(<svg xmlns="http://www.w3.org/2000/svg" width=")" + l +
                                     c.unit + R"(" height=")" + l + c.unit + R"(" viewBox="0 0 )" +
                                     l + " " + l + R"("><path id="frame" fill-rule="evenodd" )" +
                                     R"(d="M0,0 H)" + l + " V" + l + " H0 Z M" + w + "," + w +
                                     " H" + in + " V" + in + " H" + w + R"( Z"/></svg>)");
    auto app = makeCom<SvgApplication>();
    app->setActiveDocument(doc);
    auto range = app->createShapeRange();
    range->add(doc->shapeById("frame"));
    range->createSelection();

    ASSERT_EQ(DividirSelecao(app), 1);
    auto sel = doc->selection();
    ASSERT_EQ(sel->count(), 1);
    auto paths = sel->item(1)->displayCurve()->subPaths();
    ASSERT_EQ(paths->count(), 2) << "the opening stays a hole of the frame";
    // The order of the two subpaths is left open; sorting by size puts the outer contour first
    // before the areas are compared.
    std::vector<double> areas{std::abs(paths->item(1)->area()), std::abs(paths->item(2)->area())};
    std::sort(areas.rbegin(), areas.rend());
    // With side 1000 and wall 1 the opening is 998, so its area is 996004 against 1000000 for the
    // outside. The tolerance of 1e-6 of the outer area is 1 there, far below the gap of 3996, so
    // the two contours cannot be mistaken for each other.
    const double opening = c.side - 2 * c.wall;
    EXPECT_NEAR(areas[0], c.side * c.side, 1e-6 * c.side * c.side);
    EXPECT_NEAR(areas[1], opening * opening, 1e-6 * c.side * c.side);
}

// The side is between 976 and 15000 times the wall. Side3mWall02mm is the 3000 mm frame with the
// 0.2 mm wall restated in metres, so a probe distance that only suits coordinates of one magnitude
// would fail one of the two.
INSTANTIATE_TEST_SUITE_P(Drawing, Frames,
                         ::testing::Values(FrameCase{"Side1000Wall1", "mm", 1000, 1},
                                           FrameCase{"Side1000Wall08", "mm", 1000, 0.8},
                                           FrameCase{"Side2440Wall25", "mm", 2440, 2.5},
                                           FrameCase{"Side2440Wall2", "mm", 2440, 2},
                                           FrameCase{"Side3000Wall05", "mm", 3000, 0.5},
                                           FrameCase{"Side3000Wall02", "mm", 3000, 0.2},
                                           FrameCase{"Side3mWall02mm", "m", 3, 0.0002},
                                           FrameCase{"Side120inWall001in", "in", 120, 0.01}),
                         [](const auto &info) { return std::string(info.param.name); });

struct FailureCase {
    const char *name;
    std::vector<std::string> select;
    // Compared in full, so a changed wording or a different error raised earlier fails the case.
    std::string message;
    bool started; // the command group was opened (switches touched, closing call made)
};

void PrintTo(const FailureCase &c, std::ostream *os) {
    *os << c.name;
}

class Fails : public ::testing::TestWithParam<FailureCase> {};

TEST_P(Fails, LeavesTheDrawingAsItWas) {
    const FailureCase &c = GetParam();
    auto app = openWith(c.select);
    auto doc = app->document();
    const std::string original = doc->text();
    try {
        DividirSelecao(app);
        // FAIL returns from the test, so the checks on the restored state below run only after an
        // error was really thrown.
        FAIL() << "no error";
    } catch (const Error &e) {
        EXPECT_EQ(std::string(e.what()), c.message);
    }
    EXPECT_EQ(doc->text(), original);
    EXPECT_EQ(selectedIds(doc), c.select);
    EXPECT_EQ(doc->commandGroupDepth(), 0);
    // A rolled back command must not remain as an undo step, or the user's next undo would appear
    // to do nothing.
    EXPECT_EQ(doc->undoSteps(), 0);
    EXPECT_FALSE(app->switchA());
    EXPECT_TRUE(app->switchB());
    EXPECT_EQ(app->closingCalls(), c.started ? 1 : 0);
}

// RefusedType shows that the whole selection is checked before work starts: the plate is
// acceptable, yet with the photo beside it no command group opens and no closing call follows. The
// other two cases fail after the group was opened, so they also prove the rollback and expect one
// closing call.
INSTANTIATE_TEST_SUITE_P(
    Drawing, Fails,
    ::testing::Values(
        FailureCase{"RefusedType",
                    {"plate", "photo"},
                    "A seleção contém um tipo de objeto não suportado.",
                    false},
        // The pair is divided first; the hole of the second curve lies in no larger contour.
        FailureCase{"SecondCurveUndoesTheFirst",
                    {"pair", "tangle"},
                    "Um vazado não pôde ser associado ao seu contorno.",
                    true},
        FailureCase{"HostErrorWhileConverting",
                    {"plate", "along"},
                    "Text on a path cannot be converted to curves; convert it in the drawing "
                    "program first.",
                    true}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(SmartDivider, RefusesWithoutApplicationDocumentOrSelection) {
    // The inner handler checks the message and throws again, which lets EXPECT_THROW see the
    // error. If no error came, EXPECT_THROW itself would report it.
    EXPECT_THROW(
        {
            try {
                DividirSelecao({});
            } catch (const Error &e) {
                EXPECT_STREQ(e.what(), "CorelDRAW não está disponível.");
                throw;
            }
        },
        Error);
    // The same application goes through the next two refusals: first with no document, then with
    // the fixture open but nothing selected.
    auto app = makeCom<SvgApplication>();
    try {
        DividirSelecao(app);
        ADD_FAILURE() << "no error without a document";
    } catch (const Error &e) {
        EXPECT_STREQ(e.what(), "Abra um documento no CorelDRAW.");
    }
    app->openDocument(kFixture);
    try {
        DividirSelecao(app);
        ADD_FAILURE() << "no error without a selection";
    } catch (const Error &e) {
        EXPECT_STREQ(e.what(), "Selecione os objetos que deseja dividir.");
    }
    // All refusals on this application come before a command group is opened, so the closing call
    // must not have been made.
    EXPECT_EQ(app->closingCalls(), 0);
}

// Builds a rectangle inside depth groups and names only the outermost. A depth of 2 gives a group
// "top" holding one plain group that holds the rectangle.
std::string nestedGroups(int depth) {
    std::string svg = R"(<svg xmlns="http://www.w3.org/2000/svg" width="10mm" height="10mm" )"
                      R"(viewBox="0 0 10 10">)";
    for (int i = 0; i < depth; ++i)
        svg += i == 0 ? R"(<g id="top">)" : "<g>";
    svg += R"(<rect width="5" height="5"/>)";
    for (int i = 0; i < depth; ++i)
        svg += "</g>";
    return svg + "</svg>";
}

TEST(SmartDivider, GroupsNestedDeeperThanTheLimitAreRefused) {
    // The selected group sits at depth 0, so 64 groups put the rectangle at depth 64.
    for (const int depth : {64, 65}) {
        SCOPED_TRACE(depth);
        auto app = makeCom<SvgApplication>();
        auto doc = SvgDocument::fromText(nestedGroups(depth));
        app->setActiveDocument(doc);
        auto range = app->createShapeRange();
        range->add(doc->shapeById("top"));
        range->createSelection();
        const std::string original = doc->text();
        // 64 is the deepest nesting still accepted, and its rectangle is divided normally. At 65
        // the command must refuse and leave the text unchanged, so the pair pins the limit from
        // both sides.
        if (depth == 64) {
            EXPECT_EQ(DividirSelecao(app), 1);
            continue;
        }
        try {
            DividirSelecao(app);
            ADD_FAILURE() << "no error";
        } catch (const Error &e) {
            EXPECT_STREQ(e.what(), "Grupo com aninhamento excessivo.");
        }
        EXPECT_EQ(doc->text(), original);
    }
}

// A shape that claims to be a rectangle and stays one whatever it is asked.
class StubbornShape : public ComObject<IVGShape> {
public:
    int type() override { return kShapeRectangle; }
    // Doing nothing while type() keeps answering rectangle is what makes the command see a
    // conversion that had no effect.
    void convertToCurves() override {}
    std::string name() override { return "stubborn"; }
    bool isSame(const ComPtr<IVGShape> &) override { return false; }
    ComPtr<IVGShapes> shapes() override { throw unused(); }
    ComPtr<IVGShapeRange> breakApart() override { throw unused(); }
    double width() override { throw unused(); }
    double height() override { throw unused(); }
    double leftX() override { throw unused(); }
    double topY() override { throw unused(); }
    double rotationAngle() override { throw unused(); }
    void setRotationAngle(double) override { throw unused(); }
    void mirror(int) override { throw unused(); }
    void setPosition(double, double) override { throw unused(); }
    ComPtr<IVGShape> duplicate(double, double) override { throw unused(); }
    void deleteShape() override { throw unused(); }
    ComPtr<IVGCurve> curve() override { throw unused(); }
    ComPtr<IVGCurve> displayCurve() override { throw unused(); }
    ComPtr<IVGFill> fill() override { throw unused(); }
    ComPtr<IVGOutline> outline() override { throw unused(); }
    ComPtr<IVGText> text() override { throw unused(); }
    ComPtr<IVGLayer> layer() override { throw unused(); }
    void orderFrontOf(const ComPtr<IVGShape> &) override { throw unused(); }
    void orderBackOf(const ComPtr<IVGShape> &) override { throw unused(); }
    void newRectangleCall() override { throw unused(); }

private:
    // Its text differs from the message the tests expect, so if the command touched any other
    // member of the shape, the comparison would fail and show it.
    static HostError unused() { return HostError("not expected in this test"); }
};

// The stand-in editor with a selection staged by the test, recording the switches.
class StagedApplication : public SvgApplication {
public:
    // Handed out as the active selection. This allows a shape that belongs to no document to be
    // mixed with real ones, which selecting in the drawing could not do.
    ComPtr<IVGShapeRange> staged;
    std::vector<std::string> switchLog;
    ComPtr<IVGShapeRange> activeSelectionRange() override { return staged; }
    bool failSwitchAOff = false;
    void setSwitchA(bool on) override {
        // Logged before the possible throw, so a refused attempt still appears in the log. When it
        // throws, the base class is not called and switch A stays on.
        switchLog.push_back(on ? "A on" : "A off");
        if (!on && failSwitchAOff)
            throw HostError("switch A refused");
        SvgApplication::setSwitchA(on);
    }
    void setSwitchB(bool on) override {
        switchLog.push_back(on ? "B on" : "B off");
        SvgApplication::setSwitchB(on);
    }
    bool failClosing = false;
    void closingCall() override {
        // The base call comes first so that the call is counted even when this override then
        // throws.
        SvgApplication::closingCall();
        if (failClosing)
            throw HostError("closing failed");
    }
};

TEST(SmartDivider, AShapeThatStaysUnconvertedUndoesTheCommand) {
    auto app = makeCom<StagedApplication>();
    auto doc = app->openDocument(kFixture);
    const std::string original = doc->text();
    // The real plate goes in ahead of the stubborn shape, so the command has a valid source in
    // hand when the failure occurs, and the drawing must still come out unchanged.
    app->staged = app->createShapeRange();
    app->staged->add(doc->shapeById("plate"));
    app->staged->add(makeCom<StubbornShape>());
    try {
        DividirSelecao(app);
        ADD_FAILURE() << "no error";
    } catch (const Error &e) {
        EXPECT_STREQ(e.what(), "Um objeto não pôde ser convertido em curvas.");
    }
    EXPECT_EQ(doc->text(), original);
    EXPECT_EQ(doc->undoSteps(), 0);
    // The first two entries set the switches for the work and the last two put them back. They
    // must be restored in the failing case as well.
    EXPECT_EQ(app->switchLog, (std::vector<std::string>{"A on", "B off", "A off", "B on"}));
    EXPECT_EQ(app->closingCalls(), 1);
}

TEST(SmartDivider, AFailingClosingCallHidesNoEarlierError) {
    auto app = makeCom<StagedApplication>();
    auto doc = app->openDocument(kFixture);
    // From here on each closing call throws. In the first run that error competes with the failed
    // conversion, and the conversion's message must win.
    app->failClosing = true;
    app->staged = app->createShapeRange();
    app->staged->add(doc->shapeById("plate"));
    app->staged->add(makeCom<StubbornShape>());
    try {
        DividirSelecao(app);
        ADD_FAILURE() << "no error";
    } catch (const Error &e) {
        EXPECT_STREQ(e.what(), "Um objeto não pôde ser convertido em curvas.");
    }
    // With nothing else failing, the closing call's own error is reported.
    app->staged = app->createShapeRange();
    // The plate can be selected again because the failed first run left it in the drawing. Now it
    // is the only shape, so the closing call is the sole source of an error.
    app->staged->add(doc->shapeById("plate"));
    EXPECT_THROW(DividirSelecao(app), HostError);
    // One call for each run, both counted although both threw.
    EXPECT_EQ(app->closingCalls(), 2);
}

// After a division that went well, a switch that cannot be written back still leaves the other
// switch restored and the closing call made; its error is reported.
TEST(SmartDivider, AFailingSwitchRestoreStillRestoresTheRest) {
    auto app = makeCom<StagedApplication>();
    auto doc = app->openDocument(kFixture);
    app->staged = app->createShapeRange();
    app->staged->add(doc->shapeById("plate"));
    app->failSwitchAOff = true;
    try {
        DividirSelecao(app);
        ADD_FAILURE() << "no error";
    } catch (const HostError &e) {
        EXPECT_STREQ(e.what(), "switch A refused");
    }
    // "B on" after the refused "A off" is the point of the test: the first failing restore must
    // not cut the remaining steps short. Switch A's final state is not checked, as its restore was
    // refused.
    EXPECT_EQ(app->switchLog, (std::vector<std::string>{"A on", "B off", "A off", "B on"}));
    EXPECT_TRUE(app->switchB());
    EXPECT_EQ(app->closingCalls(), 1);
}

} // namespace
