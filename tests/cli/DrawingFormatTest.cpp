/*
 * Checks how an output file's name selects its drawing format, and which abilities each format
 * reports.
 */
#include "cli/Drawing.h"

#include <gtest/gtest.h>

#include <string>

namespace lumbrava::cli {
namespace {

TEST(DrawingFormat, TheExtensionPicksTheRowAndAnyOtherNameIsSvg) {
    struct Row {
        const char *name;
        const char *extension;
    };
    // Only the ending counts, in either letter case: "a.dxf.svg" is SVG. A bare ".dxf" still gives
    // DXF, although std::filesystem::path::extension() would return nothing for it.
    const Row rows[] = {{"a.dxf", ".dxf"},     {"DIR/A.DXF", ".dxf"}, {"a.Dxf", ".dxf"},
                        {"a.svg", ".svg"},     {"a.dxf.svg", ".svg"}, {"a.svgz", ".svg"},
                        {"dxf", ".svg"},       {".dxf", ".dxf"},      {"", ".svg"},
                        {"a.dxf.bak", ".svg"}};
    for (const Row &row : rows)
        EXPECT_STREQ(drawingFormatOf(row.name).extension, row.extension) << row.name;
}

TEST(DrawingFormat, OnlySvgHasAPageAndOnlyDxfKeepsItsLayers) {
    // The two flags are opposite in both formats.
    EXPECT_TRUE(drawingFormatOf("a.svg").hasPage);
    EXPECT_FALSE(drawingFormatOf("a.svg").ownLayers);
    EXPECT_FALSE(drawingFormatOf("a.dxf").hasPage);
    EXPECT_TRUE(drawingFormatOf("a.dxf").ownLayers);
}

} // namespace
} // namespace lumbrava::cli
