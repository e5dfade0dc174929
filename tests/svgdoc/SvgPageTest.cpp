// The page of a drawing: growing it without moving anything, and pages cut out of it.

#include "SvgTestSupport.h"

#include <gtest/gtest.h>

namespace lumbrava::svgdoc::test {
namespace {

constexpr const char *kDrawing =
    R"(<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" )"
    R"(width="100mm" height="50mm" viewBox="0 0 200 100">)"
    R"(<style>.red{fill:#c00}</style>)"
    R"(<rect id="a" class="red" x="10" y="10" width="40" height="30"/>)"
    R"(<g id="g"><rect id="b" x="100" y="10" width="20" height="20"/></g>)"
    R"(<use id="c" xlink:href="#a" x="100" y="50"/></svg>)";

TEST(SvgPage, GrowsRightAndUpwardAtTheSameScaleWithoutMovingAnything) {
    auto doc = SvgDocument::fromText(kDrawing);
    const double left = shape(doc, "b")->leftX(), top = shape(doc, "b")->topY();
    doc->growPage(0, 0, 300, 80); // document units: mm, y up from the page's lower-left
    const std::string text = doc->text();
    EXPECT_NE(text.find(R"(width="300mm" height="80mm" viewBox="0 -60 600 160")"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find(R"(<rect id="b" x="100" y="10" width="20" height="20"/>)"),
              std::string::npos);
    EXPECT_DOUBLE_EQ(shape(doc, "b")->leftX(), left);
    EXPECT_DOUBLE_EQ(shape(doc, "b")->topY(), top);
    EXPECT_DOUBLE_EQ(doc->pageWidth(), 300);
    // A page that already holds the box stays as it is.
    doc->growPage(10, 10, 20, 20);
    EXPECT_EQ(doc->text(), text);
}

TEST(SvgPage, APageOfSomeShapesKeepsStylesAndWhatTheirClonesShow) {
    auto doc = SvgDocument::fromText(kDrawing);
    // The right half of the page, with the group and the clone on it.
    const std::string page = doc->pageText({shape(doc, "g"), shape(doc, "c")}, 50, 0, 50, 50, true);
    EXPECT_NE(page.find(R"(width="50mm" height="50mm" viewBox="100 0 100 100")"), std::string::npos)
        << page;
    EXPECT_NE(page.find("<style>.red{fill:#c00}</style>"), std::string::npos) << page;
    EXPECT_NE(page.find(R"(<g id="g"><rect id="b")"), std::string::npos) << page;
    // The clone's original is not on this page: it is kept for the clone, drawn by nothing
    // else.
    EXPECT_NE(page.find(R"(<defs><rect id="a")"), std::string::npos) << page;
    EXPECT_NE(page.find(R"(<use id="c")"), std::string::npos) << page;
    EXPECT_NE(page.find(R"(stroke="red")"), std::string::npos) << page;
    // Without its clone on the page, the original is simply left out.
    const std::string alone = doc->pageText({shape(doc, "g")}, 50, 0, 50, 50, false);
    EXPECT_EQ(alone.find(R"(id="a")"), std::string::npos) << alone;
    EXPECT_EQ(alone.find("stroke"), std::string::npos) << alone;
}

// In cut order, each path's subpaths go inner and open ones first, written as they stand but
// for a relative moveto, which becomes absolute (its further pairs relative linetos); a path
// whose text does not split into its subpaths one to one is left as it is.
TEST(SvgPage, APageInCutOrderPutsInnerSubpathsFirst) {
    struct Row {
        const char *d;
        const char *written;
    };
    const Row rows[] = {
        {"M0,0 H100 V50 H0 Z m10,10 h20 v20 h-20 z", "M10 10 h20 v20 h-20 z M0,0 H100 V50 H0 Z "},
        {"M0 0 H100 V50 H0 Z m10 10 20 0 0 20 z", "M10 10 l 20 0 0 20 z M0 0 H100 V50 H0 Z "},
        {"m0,0 h100 v50 h-100 z M40,20 l5,5", "M40,20 l5,5 M0 0 h100 v50 h-100 z "},
        {"M10,10 h20 v20 h-20 z M0,0 H100 V50 H0 Z", "M10,10 h20 v20 h-20 z M0,0 H100 V50 H0 Z"},
        {"M0,0 H100 V50 H0 Z l10,10 h5", "M0,0 H100 V50 H0 Z l10,10 h5"},
    };
    for (const Row &row : rows) {
        auto doc = SvgDocument::fromText(
            std::string(R"(<svg xmlns="http://www.w3.org/2000/svg" width="100mm" height="50mm" )"
                        R"(viewBox="0 0 100 50"><path id="p" d=")") +
            row.d + R"("/><rect id="r" x="0" y="0" width="1" height="1"/></svg>)");
        const std::string page =
            doc->pageText({shape(doc, "r"), shape(doc, "p")}, 0, 0, 100, 50, false, true);
        EXPECT_NE(page.find(std::string("d=\"") + row.written + "\""), std::string::npos)
            << row.d << "\n"
            << page;
        // The shapes stand in the order given.
        EXPECT_LT(page.find("id=\"r\""), page.find("id=\"p\"")) << page;
    }
}

} // namespace
} // namespace lumbrava::svgdoc::test
