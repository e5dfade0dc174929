/*
 * Writes nested pieces to SVG and DXF files in a scratch folder and checks the text, after testing
 * the number format and path flattening on their own. A piece goes in as a raw path pointer with
 * its x, y and height, so the test or the fixture must keep the path alive while the writers run.
 * SVG measures y downwards and DXF upwards: a point py of a piece is expected at sheet height - y
 * - height + py in the first and at y + height - py in the second. Where ezdxf is missing the test
 * ends there, so checks that need no tool stand before it.
 */
#include "output/uNestVector.h"

#include "VectorFixtures.h"
#include "bindings/platform/Errors.h"
#include "output/VectorReaders.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>

namespace lumbrava::output {
namespace {

using testing::DxfPolyline;
using testing::pathFrom;
using testing::ScratchDir;

std::string readAll(const std::string &path) {
    return testing::slurpFile(path);
}

// Checks the written files with the real readers.
void expectRsvgRenders(const std::string &path) {
    // GTEST_SKIP returns from this helper alone: the calling test goes on with its remaining
    // checks, and is reported as skipped unless one of them fails. The macro's return is also why
    // the helper has to be void.
    if (!testing::haveRsvg())
        GTEST_SKIP() << "rsvg-convert is not installed";
    EXPECT_EQ(testing::rsvgFailure(path), "") << path;
}

// A failed read is recorded here with the reader's error and gives back an empty list. Callers
// that index the result therefore assert its size first. ASSERT cannot be used in this function,
// since it returns a value.
std::vector<DxfPolyline> ezdxfRead(const std::string &path) {
    std::string error;
    const auto polylines = testing::ezdxfPolylines(path, &error);
    EXPECT_TRUE(polylines.has_value()) << path << ": " << error;
    return polylines.value_or(std::vector<DxfPolyline>{});
}

// Joins lines with CR LF after each, as both files end their lines.
std::string crlf(std::initializer_list<std::string_view> lines) {
    std::string text;
    for (std::string_view l : lines) {
        text += l;
        text += "\r\n";
    }
    return text;
}

// One row of the number table; the name appears in the failure message to tell which row broke.
struct NumberCase {
    const char *name;
    double value;
    const char *text;
};

// The halves are exact in binary, so they test the tie rule itself: 10.03125 must give 10.0313,
// where rounding half to even would give 10.0312. The long values show a limit of 18 significant
// digits: 14 integer digits leave room for 4 decimals, 15 leave 3, and the free places are filled
// with zeros, so .0625 becomes .063 and is written .0630. The double nearest to 123456789012345678
// is 123456789012345680, hence that text. Past 18 integer digits the exponent form takes over.
TEST(FormatNestNumber, FourDecimalsWithAFullStop) {
    const NumberCase cases[] = {
        {"zero", 0, "0.0000"},
        {"integer", 1220, "1220.0000"},
        {"rounded", 12.34567, "12.3457"},
        {"negative", -3.25, "-3.2500"},
        {"exact half rounds away from zero", 10.03125, "10.0313"},
        {"negative exact half", -0.03125, "-0.0313"},
        {"below half", 0.00004999, "0.0000"},
        {"negative rounding to zero has no sign", -0.00001, "0.0000"},
        {"negative zero", -0.0, "0.0000"},
        {"carry through the point", 9.99996, "10.0000"},
        {"float widened", static_cast<double>(0.1f), "0.1000"},
        {"14 integer digits keep 4 decimals, half up", 99999999999999.90625,
         "99999999999999.9063"},
        {"15 integer digits keep 3 decimals, half up", 140737488355328.0625,
         "140737488355328.0630"},
        {"18 integer digits keep none", 123456789012345678.0, "123456789012345680.0000"},
        {"beyond 18 digits", 1e20, "1.00000000000000000E+20"},
        {"not a number", std::numeric_limits<double>::quiet_NaN(), "NAN"},
        {"minus infinity", -std::numeric_limits<double>::infinity(), "-INF"},
    };
    for (const NumberCase &c : cases)
        EXPECT_EQ(FormatNestNumber(c.value), c.text) << c.name;
}

TEST(GetFlatOutline, ClearsTheArraysAndLeavesThePath) {
    const auto path = pathFrom("M0 0 L10 0 L10 10 Z M1 1 L2 2");
    // Both arrays start with seven stale entries, more than the five points of the path, so
    // leftovers or appended points would show up in the comparison.
    std::vector<gdiplus::PointF> points(7, {5, 5});
    std::vector<std::uint8_t> types(7, 9);
    GetFlatOutline(*path, points, types);
    EXPECT_EQ(points, path->points());
    // 0 starts a figure, 1 is a line to a point, and 0x80 added to the last point closes the
    // figure. Z therefore adds no point of its own: three points and then two.
    EXPECT_EQ(types, (std::vector<std::uint8_t>{0, 1, 0x81, 0, 1}));

    gdiplus::GraphicsPath empty;
    GetFlatOutline(empty, points, types);
    EXPECT_TRUE(points.empty());
    EXPECT_TRUE(types.empty());
}

// gtest builds a new fixture for each test, so every test begins with its own folder and square.
// The entries hold only square.get(), which stays valid because the fixture outlives the test
// body.
class NestVectorFiles : public ::testing::Test {
protected:
    ScratchDir dir;
    std::unique_ptr<gdiplus::GraphicsPath> square = pathFrom("M0 0 L10 0 L10 10 L0 10 Z");
};

TEST_F(NestVectorFiles, SquareSvgByteForByte) {
    const std::string file = dir / "square.svg";
    // The entry reads outline, x, y, height. With y 0 and height 10 on a sheet 50 high, the top
    // edge of the square lands at 50 - 0 - 10 = 40, so the path runs from 40 to 50. The final true
    // asks for the red sheet border.
    WriteNestSvg(file, 100, 50, {{square.get(), 0, 0, 10}}, true);
    EXPECT_EQ(readAll(file),
              "\xEF\xBB\xBF" +
                  crlf({"<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"100.0000mm\" "
                        "height=\"50.0000mm\" viewBox=\"0 0 100.0000 50.0000\">",
                        "<rect x=\"0\" y=\"0\" width=\"100.0000\" height=\"50.0000\" "
                        "fill=\"none\" stroke=\"red\" stroke-width=\"0.5\"/>",
                        "<path fill=\"none\" stroke=\"#17458c\" stroke-width=\"0.3\" "
                        "d=\"M0.0000 40.0000 L10.0000 40.0000 L10.0000 50.0000 L0.0000 50.0000 "
                        "Z \"/>",
                        "</svg>"}));
    expectRsvgRenders(file);
}

// Takes the coordinates as text rather than as numbers, so the comparison also covers their four
// decimals. The z value is a bare 0.
std::string vertex(std::string_view x, std::string_view y) {
    return crlf({"0", "VERTEX", "8", "Plycado Pro", "10", x, "20", y, "30", "0"});
}

TEST_F(NestVectorFiles, SquareDxfByteForByte) {
    const std::string file = dir / "square.dxf";
    WriteNestDxf(file, 100, 50, {{square.get(), 0, 0, 10}}, true);
    // Group 66 announces the vertices that follow and 70 with value 1 marks the polyline as
    // closed, so the first vertex is not repeated at the end.
    const std::string polyline = crlf({"0", "POLYLINE", "8", "Plycado Pro", "66", "1", "70", "1"});
    const std::string sheet =
        crlf({"0", "POLYLINE", "8", "Plycado Pro - Chapa", "66", "1", "70", "1"});
    // The piece is turned over for DXF's upward y: its first point (0, 0) becomes 0 + 10 - 0 = 10,
    // which is why it starts at (0, 10). The sheet border comes first, on a layer of its own, and
    // starts at (0, 0).
    EXPECT_EQ(
        readAll(file),
        crlf({"0", "SECTION", "2", "HEADER", "0", "ENDSEC", "0", "SECTION", "2", "ENTITIES"}) +
            sheet + vertex("0.0000", "0.0000") + vertex("100.0000", "0.0000") +
            vertex("100.0000", "50.0000") + vertex("0.0000", "50.0000") + crlf({"0", "SEQEND"}) +
            polyline + vertex("0.0000", "10.0000") + vertex("10.0000", "10.0000") +
            vertex("10.0000", "0.0000") + vertex("0.0000", "0.0000") +
            crlf({"0", "SEQEND", "0", "ENDSEC", "0", "EOF"}));

    if (!testing::haveEzdxf())
        GTEST_SKIP() << "ezdxf is not installed";
    const auto polylines = ezdxfRead(file);
    ASSERT_EQ(polylines.size(), 2u);
    EXPECT_EQ(polylines[0].layer, "Plycado Pro - Chapa");
    EXPECT_EQ(polylines[0].vertices,
              "0.0000,0.0000 100.0000,0.0000 100.0000,50.0000 0.0000,50.0000");
    EXPECT_EQ(polylines[1].layer, "Plycado Pro");
    EXPECT_TRUE(polylines[1].closed);
    EXPECT_EQ(polylines[1].vertices, "0.0000,10.0000 10.0000,10.0000 10.0000,0.0000 0.0000,0.0000");
}

// A 20 mm square with a hole, an open three-point figure and a two-point figure, placed at
// (30, 5) on a 100 x 50 sheet.
TEST_F(NestVectorFiles, HolesOpenFiguresAndShortFigures) {
    // The piece's y runs down, so its lower-left corner is (0, 20). From there the first points of
    // the inner figures lie about 8.2 (the two-point line), 15.8 (the hole) and 18.1 (the open
    // figure) away, which agrees with the order expected below, although the path lists them the
    // other way round.
    const auto piece = pathFrom("M0 0 L20 0 L20 20 L0 20 Z M5 5 L15 5 L15 15 L5 15 Z "
                                "M2 2 L4 2 L3 4 M8 18 L12 18");
    const TNestVectorEntries entries{{piece.get(), 30, 5, 20}};
    const std::string svg = dir / "piece.svg";
    const std::string dxf = dir / "piece.dxf";
    WriteNestSvg(svg, 100, 50, entries, false);
    WriteNestDxf(dxf, 100, 50, entries, false);

    // One path element carries every figure: y = 50 - 5 - 20 + py. The inner figures come
    // first, nearest next from the piece's lower-left corner, and the outline last.
    const std::string text = readAll(svg);
    EXPECT_NE(text.find("d=\"M38.0000 43.0000 L42.0000 43.0000 M35.0000 30.0000 L45.0000 30.0000 "
                        "L45.0000 40.0000 L35.0000 40.0000 Z M32.0000 27.0000 L34.0000 27.0000 "
                        "L33.0000 29.0000 M30.0000 25.0000 L50.0000 25.0000 L50.0000 45.0000 "
                        "L30.0000 45.0000 Z \"/>"),
              std::string::npos)
        << text;
    // The final false leaves out the sheet border, so the three DXF polylines counted below all
    // belong to the piece.
    EXPECT_EQ(text.find("<rect"), std::string::npos);
    expectRsvgRenders(svg);

    // The two-point figure is dropped; the open one becomes a closed polyline: y = 25 - py.
    if (!testing::haveEzdxf())
        GTEST_SKIP() << "ezdxf is not installed";
    const auto polylines = ezdxfRead(dxf);
    ASSERT_EQ(polylines.size(), 3u);
    // Same order as in the SVG without the two-point figure. The hole's first point (5, 5) becomes
    // (30 + 5, 25 - 5) = (35, 20).
    const char *expected[] = {
        "35.0000,20.0000 45.0000,20.0000 45.0000,10.0000 35.0000,10.0000",
        "32.0000,23.0000 34.0000,23.0000 33.0000,21.0000",
        "30.0000,25.0000 50.0000,25.0000 50.0000,5.0000 30.0000,5.0000",
    };
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(polylines[i].vertices, expected[i]);
        EXPECT_TRUE(polylines[i].closed);
        EXPECT_EQ(polylines[i].layer, "Plycado Pro");
    }
}

// A piece's open lines (hinge slits) go before its outline in the same path element, open,
// and become open DXF polylines, two-point ones too; placed as the outline is, at (30, 5).
TEST_F(NestVectorFiles, OpenLinesFollowTheOutlineOpen) {
    const auto piece = pathFrom("M0 0 L20 0 L20 20 L0 20 Z");
    const auto lines = pathFrom("M5 2 L5 18 M10 0 L10 8 L14 8");
    // The optional fifth field carries the open lines. The second entry has lines but no outline,
    // and must add nothing to either file.
    const TNestVectorEntries entries{{piece.get(), 30, 5, 20, lines.get()},
                                     {nullptr, 0, 0, 20, lines.get()}};
    const std::string svg = dir / "lines.svg";
    const std::string dxf = dir / "lines.dxf";
    WriteNestSvg(svg, 100, 50, entries, false);
    WriteNestDxf(dxf, 100, 50, entries, false);

    const std::string text = readAll(svg);
    EXPECT_NE(text.find("d=\"M35.0000 27.0000 L35.0000 43.0000 M40.0000 25.0000 L40.0000 33.0000 "
                        "L44.0000 33.0000 M30.0000 25.0000 L50.0000 25.0000 L50.0000 45.0000 "
                        "L30.0000 45.0000 Z \"/>"),
              std::string::npos)
        << text;
    // The first and last match being at the same place means there is just one path element; the
    // check above has already shown that one exists.
    EXPECT_EQ(text.find("<path "), text.rfind("<path ")) << "an entry without outline is skipped";
    expectRsvgRenders(svg);

    if (!testing::haveEzdxf())
        GTEST_SKIP() << "ezdxf is not installed";
    const auto polylines = ezdxfRead(dxf);
    ASSERT_EQ(polylines.size(), 3u);
    // The flag is the expected closed state. The slit from (5, 2) to (5, 18) becomes x 35 with y
    // 25 - 2 = 23 down to 25 - 18 = 7, and is kept with two points, unlike a two-point figure
    // inside an outline.
    const std::pair<const char *, bool> expected[] = {
        {"35.0000,23.0000 35.0000,7.0000", false},
        {"40.0000,25.0000 40.0000,17.0000 44.0000,17.0000", false},
        {"30.0000,25.0000 50.0000,25.0000 50.0000,5.0000 30.0000,5.0000", true},
    };
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(polylines[i].vertices, expected[i].first);
        EXPECT_EQ(polylines[i].closed, expected[i].second);
        EXPECT_EQ(polylines[i].layer, "Plycado Pro");
    }
}

// A frame with a square standing in its hole, and a square beside it, listed frame first:
// the square in the hole is cut before the hole that would let it fall, the frame's hole
// before its outline, then the nearest piece left.
TEST_F(NestVectorFiles, CutOrderHolesBeforeOutlinesAndInnerPiecesFirst) {
    const auto frame = pathFrom("M0 0 L60 0 L60 60 L0 60 Z M10 10 L50 10 L50 50 L10 50 Z");
    const auto square = pathFrom("M0 0 L10 0 L10 10 L0 10 Z");
    // The square for the hole is listed last, so writing the entries in list order would fail. It
    // covers 25 to 35 both ways, inside the hole's 10 to 50. The frame is as high as the sheet, so
    // its SVG coordinates equal its own.
    const TNestVectorEntries entries{
        {frame.get(), 0, 0, 60}, {square.get(), 80, 0, 10}, {square.get(), 25, 25, 10}};
    const std::string svg = dir / "order.svg";
    const std::string dxf = dir / "order.dxf";
    WriteNestSvg(svg, 100, 60, entries, true);
    WriteNestDxf(dxf, 100, 60, entries, true);

    const std::string text = readAll(svg);
    const std::size_t inner = text.find("d=\"M25.0000 25.0000 ");
    // One search string spans the hole and the start of the outline, which proves that both are in
    // the same path element with the hole first.
    const std::size_t ring = text.find("d=\"M10.0000 10.0000 L50.0000 10.0000 L50.0000 50.0000 "
                                       "L10.0000 50.0000 Z M0.0000 0.0000 L60.0000 0.0000 ");
    const std::size_t beside = text.find("d=\"M80.0000 50.0000 ");
    ASSERT_NE(inner, std::string::npos) << text;
    ASSERT_NE(ring, std::string::npos) << text;
    ASSERT_NE(beside, std::string::npos) << text;
    // Positions in the text stand for the cutting order: border, inner square, frame, then the
    // square beside it.
    EXPECT_LT(text.find("<rect"), inner);
    EXPECT_LT(inner, ring);
    EXPECT_LT(ring, beside);
    expectRsvgRenders(svg);

    if (!testing::haveEzdxf())
        GTEST_SKIP() << "ezdxf is not installed";
    const auto polylines = ezdxfRead(dxf);
    // Five polylines: the sheet border, the inner square, the frame's hole, the frame's outline
    // and the square beside it.
    ASSERT_EQ(polylines.size(), 5u);
    const char *expected[] = {
        "0.0000,0.0000 100.0000,0.0000 100.0000,60.0000 0.0000,60.0000",
        "25.0000,35.0000 35.0000,35.0000 35.0000,25.0000 25.0000,25.0000",
        "10.0000,50.0000 50.0000,50.0000 50.0000,10.0000 10.0000,10.0000",
        "0.0000,60.0000 60.0000,60.0000 60.0000,0.0000 0.0000,0.0000",
        "80.0000,10.0000 90.0000,10.0000 90.0000,0.0000 80.0000,0.0000",
    };
    for (std::size_t i = 0; i < 5; ++i)
        EXPECT_EQ(polylines[i].vertices, expected[i]) << i;
}

TEST_F(NestVectorFiles, MissingAndEmptyPaths) {
    const gdiplus::GraphicsPath empty;
    // A null outline and a path without points are treated differently in SVG: the first writes
    // nothing, the second an element with an empty d. In DXF neither leaves a polyline.
    const TNestVectorEntries entries{{nullptr, 1, 2, 3}, {&empty, 4, 5, 6}};
    const std::string svg = dir / "empty.svg";
    const std::string dxf = dir / "empty.dxf";
    WriteNestSvg(svg, 100, 50, entries, false);
    WriteNestDxf(dxf, 100, 50, entries, false);

    EXPECT_EQ(readAll(svg),
              "\xEF\xBB\xBF" +
                  crlf({"<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"100.0000mm\" "
                        "height=\"50.0000mm\" viewBox=\"0 0 100.0000 50.0000\">",
                        "<path fill=\"none\" stroke=\"#17458c\" stroke-width=\"0.3\" d=\"\"/>",
                        "</svg>"}));
    expectRsvgRenders(svg);
    EXPECT_EQ(readAll(dxf), crlf({"0", "SECTION", "2", "HEADER", "0", "ENDSEC", "0", "SECTION", "2",
                                  "ENTITIES", "0", "ENDSEC", "0", "EOF"}));
    if (!testing::haveEzdxf())
        GTEST_SKIP() << "ezdxf is not installed";
    // An empty list alone could also come from a failed read, but ezdxfRead has then already
    // failed the test.
    EXPECT_TRUE(ezdxfRead(dxf).empty());
}

TEST_F(NestVectorFiles, EmptySheetSvgHasOnlyTheRoot) {
    const std::string svg = dir / "sheet.svg";
    // No entries and no border leave the root alone. Its size in mm equals its viewBox, so one
    // drawing unit is one millimetre.
    WriteNestSvg(svg, 1220, 2440, {}, false);
    EXPECT_EQ(readAll(svg), "\xEF\xBB\xBF" + crlf({"<svg xmlns=\"http://www.w3.org/2000/svg\" "
                                                   "width=\"1220.0000mm\" height=\"2440.0000mm\" "
                                                   "viewBox=\"0 0 1220.0000 2440.0000\">",
                                                   "</svg>"}));
    expectRsvgRenders(svg);
}

TEST_F(NestVectorFiles, DecimalCommaLocaleStillWritesFullStops) {
    // Copied into a string because later setlocale calls may overwrite the text the returned
    // pointer refers to.
    const std::string previous = std::setlocale(LC_ALL, nullptr);
    // A null result leaves the locale as it was, so skipping here needs no restoring.
    if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr)
        GTEST_SKIP() << "de_DE.UTF-8 is not available";
    const auto piece = pathFrom("M0.25 0 L10.5 0 L10.5 7.75 Z");
    const TNestVectorEntries entries{{piece.get(), 1.5, 2.25, 7.75}};
    WriteNestSvg(dir / "de.svg", 120.5, 60.25, entries, true);
    WriteNestDxf(dir / "de.dxf", 120.5, 60.25, entries, true);
    const std::string svg = readAll(dir / "de.svg");
    const std::string dxf = readAll(dir / "de.dxf");
    const std::string formatted = FormatNestNumber(12.5);
    // The locale belongs to the whole process, so it is put back once the files and the number
    // have been produced and before the checks run.
    std::setlocale(LC_ALL, previous.c_str());

    EXPECT_EQ(formatted, "12.5000");
    // The expected output has no commas as separators, so any comma found would be a decimal one.
    EXPECT_EQ(svg.find(','), std::string::npos);
    EXPECT_EQ(dxf.find(','), std::string::npos);
    // x is 1.5 + 0.25 = 1.75 and y is 60.25 - 2.25 - 7.75 = 50.25; in DXF the same point has y
    // 2.25 + 7.75 = 10.
    EXPECT_NE(svg.find("M1.7500 50.2500 L12.0000 50.2500 L12.0000 58.0000 Z "), std::string::npos);
    EXPECT_NE(dxf.find("10\r\n1.7500\r\n20\r\n10.0000\r\n"), std::string::npos);
}

TEST_F(NestVectorFiles, ExistingFileIsReplacedAndAnUnwritableOneRaises) {
    const std::string svg = dir / "again.svg";
    WriteNestSvg(svg, 100, 50, {{square.get(), 0, 0, 10}}, true);
    // The second file is shorter and has no border, so a remaining rect would mean that old
    // content survived the rewrite.
    WriteNestSvg(svg, 10, 5, {}, false);
    EXPECT_EQ(readAll(svg).find("<rect"), std::string::npos);

    const std::string missing = dir / "no-such-folder/sheet.dxf";
    EXPECT_THROW(WriteNestDxf(missing, 100, 50, {{square.get(), 0, 0, 10}}, true), FileError);
    EXPECT_THROW(WriteNestSvg(missing, 100, 50, {}, true), FileError);
    // The failed writes must leave nothing behind in the folder, and the earlier file must still
    // be there.
    EXPECT_EQ(dir.files(), std::vector<std::string>{"again.svg"});
}

} // namespace
} // namespace lumbrava::output
