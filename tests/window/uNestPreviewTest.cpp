/*
 * Checks the sheet preview mostly through its pixels: a scene is painted into an off-screen image
 * and chosen pixels are compared. The two base scenes leave 45 pixels around the sheet and show
 * one millimetre as one pixel at zoom 1, so expected coordinates follow directly from the
 * millimetre sizes. Piece positions count upwards from the sheet's lower edge while image rows
 * count downwards, so vertical checks subtract from that edge. The remaining tests call the
 * fitting, zoom, pan and sheet-stepping functions directly, or send events to a paint box and
 * compare the log its callbacks write.
 */
#include "window/uNestPreview.h"

#include "QtTestApp.h"
#include "bindings/platform/NumberFormat.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QPointingDevice>

#include <cmath>
#include <string>
#include <vector>

namespace lumbrava::window {
namespace {

const QColor kBackground(232, 238, 245);
const QColor kWhite(255, 255, 255);
// Expected both for a piece with its CorVisual set and for one left at the default.
const QColor kPieceFill(240, 244, 252);

QImage render(const PreviewScene &scene) {
    test::ensureQApplication();
    QImage image(scene.boxWidth, scene.boxHeight, QImage::Format_RGB32);
    // Starting from black makes a pixel that paintPreview leaves unpainted stand out against the
    // pale colours expected.
    image.fill(Qt::black);
    QPainter painter(&image);
    paintPreview(painter, scene);
    // The painter has to let go of the image before the return; as a local it would otherwise be
    // destroyed only after the return value was formed.
    painter.end();
    return image;
}

// The 1310 x 2530 box holding a 1220 x 2440 mm sheet at one pixel per millimetre.
PreviewScene standardScene() {
    // The sheet texts are left alone, so the size comes from the defaults: 1310 - 2 x 45 = 1220
    // and 2530 - 2 x 45 = 2440.
    PreviewScene scene;
    scene.background = kBackground;
    scene.boxWidth = 1310;
    scene.boxHeight = 2530;
    // The outline also colours the pixels just outside the sheet, such as column 44, which the
    // edge checks expect to be background.
    scene.drawSheetOutline = false;
    return scene;
}

// A 120 x 240 mm sheet in a 210 x 330 box: also one pixel per millimetre, corner at (45, 45).
PreviewScene smallScene() {
    PreviewScene scene;
    scene.background = kBackground;
    scene.boxWidth = 210;
    scene.boxHeight = 330;
    scene.sheetWidthText = "120";
    scene.sheetHeightText = "240";
    scene.drawSheetOutline = false;
    return scene;
}

// Each channel may differ by the tolerance on its own, which absorbs rounding when colours are
// blended.
bool near(QColor a, QColor b, int tolerance = 2) {
    return std::abs(a.red() - b.red()) <= tolerance &&
           std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

// The image argument is evaluated again when a failure message is built, so an expression such as
// render(scene) must give the same picture each time. There is no closing semicolon, so callers
// can stream more text.
#define EXPECT_PIXEL(image, x, y, colour)                                                          \
    EXPECT_TRUE(near((image).pixelColor(x, y), colour))                                            \
        << "pixel (" << (x) << ", " << (y) << ") is "                                              \
        << (image).pixelColor(x, y).name().toStdString()

TEST(PreviewFit, SheetIsScaledByTheTighterSideAndCentred) {
    struct Row {
        const char *name;
        int boxWidth, boxHeight;
        double sheetWidth, sheetHeight;
        float scale, x0, y0;
    };
    // The smaller of the two ratios sets the scale. In the last row (1090 - 90) / 2000 = 0.5 beats
    // (2530 - 90) / 1000 = 2.44; the sheet is then 500 pixels high and starts at (2530 - 500) / 2
    // = 1015. In the second row the height decides, and x0 is (2000 - 1220) / 2 = 390.
    const Row rows[] = {
        {"exact fit", 1310, 2530, 1220, 2440, 1.0f, 45, 45},
        {"wider box centres horizontally", 2000, 2530, 1220, 2440, 1.0f, 390, 45},
        {"wider sheet set by the width", 1090, 2530, 2000, 1000, 0.5f, 45, 1015},
    };
    for (const Row &row : rows) {
        const PreviewFit fit =
            fitSheet(row.boxWidth, row.boxHeight, row.sheetWidth, row.sheetHeight);
        ASSERT_TRUE(fit.valid) << row.name;
        EXPECT_FLOAT_EQ(fit.scale, row.scale) << row.name;
        EXPECT_FLOAT_EQ(fit.x0, row.x0) << row.name;
        EXPECT_FLOAT_EQ(fit.y0, row.y0) << row.name;
        EXPECT_FLOAT_EQ(fit.width, static_cast<float>(row.sheetWidth * row.scale)) << row.name;
    }
    // Taking two margins of 45 from 80 leaves less than nothing, so there is no scale to compute.
    EXPECT_FALSE(fitSheet(80, 2530, 1220, 2440).valid) << "box narrower than its margins";
}

TEST(PreviewPaint, SheetFillsItsRectangleAtTheCorner) {
    const QImage image = render(standardScene());
    EXPECT_PIXEL(image, 44, 44, kBackground);
    EXPECT_PIXEL(image, 45, 45, kWhite);
    // The right and lower edges are exclusive: 45 + 1220 = 1265 is the first background column and
    // 45 + 2440 = 2485 the first background row.
    EXPECT_PIXEL(image, 1264, 2484, kWhite);
    EXPECT_PIXEL(image, 1265, 2484, kBackground);
    EXPECT_PIXEL(image, 1264, 2485, kBackground);
    EXPECT_PIXEL(image, 0, 0, kBackground);

    PreviewScene wide = standardScene();
    wide.boxWidth = 2000;
    const QImage wideImage = render(wide);
    EXPECT_PIXEL(wideImage, 389, 1000, kBackground);
    EXPECT_PIXEL(wideImage, 390, 1000, kWhite);
    EXPECT_PIXEL(wideImage, 1609, 1000, kWhite);
    EXPECT_PIXEL(wideImage, 1610, 1000, kBackground);
}

TEST(PreviewPaint, ZoomKeepsTheCornerAndGrowsRightAndDown) {
    PreviewScene scene = smallScene();
    // The sheet now reaches x 285 and y 525, past the box, while its corner stays at (45, 45).
    scene.zoom = 2;
    const QImage image = render(scene);
    EXPECT_PIXEL(image, 44, 44, kBackground);
    EXPECT_PIXEL(image, 45, 45, kWhite);
    // At zoom 1 the sheet ends at x 165; now it runs past the box's right edge.
    EXPECT_PIXEL(image, 200, 100, kWhite);
    // Row 320 lies below the sheet at zoom 1, where it ends at y 285.
    EXPECT_PIXEL(image, 100, 320, kWhite);
}

TEST(PreviewTransform, ZoomsAboutTheCornerThenPansInPixels) {
    const PreviewFit fit = fitSheet(210, 330, 120, 240);
    const QTransform t = previewTransform(fit, 2.0f, {10.0f, -5.0f});
    // The corner moves by the pan alone. Were the pan applied before the zoom, it would be doubled
    // and the corner would land on (65, 35).
    EXPECT_EQ(t.map(QPointF(45, 45)), QPointF(55, 40));
    EXPECT_EQ(t.map(QPointF(145, 95)), QPointF(45 + 200 + 10, 45 + 100 - 5));
}

TEST(PreviewPaint, PieceAtTheOriginSitsOnTheLowerLeftCorner) {
    geometry::TPecaNesting piece;
    piece.PathFinal = std::make_unique<gdiplus::GraphicsPath>();
    piece.PathFinal->AddRectangle({0, 0, 100, 50});
    piece.AlturaRotacionadaMm = 50;
    piece.LarguraRotacionadaMm = 100;
    // The value holds blue in its high byte, so the edge checks below expect strong blue and
    // little red.
    piece.CorVisual = 0xFF0000; // blue
    geometry::TPecaNesting raised;
    raised.PathFinal = std::make_unique<gdiplus::GraphicsPath>();
    raised.PathFinal->AddRectangle({0, 0, 20, 30});
    raised.PosXMm = 500;
    raised.PosYMm = 1000;
    raised.AlturaRotacionadaMm = 30;
    geometry::TPecaNesting unplaced; // no PathFinal: skipped

    std::vector<std::unique_ptr<geometry::TChapaResultado>> sheets;
    sheets.push_back(std::make_unique<geometry::TChapaResultado>());
    // The sheet holds plain pointers to these locals, so the pieces must stay alive for every
    // render below.
    sheets[0]->Pecas = {&unplaced, &piece, &raised};

    PreviewScene scene = standardScene();
    scene.preMontagemCalculada = true;
    scene.sheets = &sheets;
    const QImage image = render(scene);

    // The sheet's lower edge is at y 2485; the piece spans x 45..145 and y 2435..2485.
    EXPECT_PIXEL(image, 100, 2450, kPieceFill);
    EXPECT_PIXEL(image, 100, 2432, kWhite);
    EXPECT_PIXEL(image, 148, 2450, kWhite);
    // The edge is blended with its surroundings, so it is tested by limits on its channels rather
    // than by an exact colour.
    const QColor edge = image.pixelColor(100, 2435);
    EXPECT_GT(edge.blue(), 240);
    EXPECT_LT(edge.red(), 150) << "the top edge is drawn in the piece's colour";
    // 500 mm right and 1000 mm up: top-left at (545, 2485 - 1030).
    EXPECT_PIXEL(image, 555, 1470, kPieceFill);
    EXPECT_PIXEL(image, 555, 1450, kWhite);

    scene.preMontagemCalculada = false;
    EXPECT_PIXEL(render(scene), 100, 2450, kWhite) << "no pre-assembly, no pieces";
    scene.preMontagemCalculada = true;
    scene.shownSheet = 1;
    EXPECT_PIXEL(render(scene), 100, 2450, kWhite) << "an index past the list draws no pieces";
}

TEST(PreviewPaint, LabelsAreDrawnOverTheirPiecesWhenGiven) {
    geometry::TPecaNesting piece;
    piece.PathFinal = std::make_unique<gdiplus::GraphicsPath>();
    piece.PathFinal->AddRectangle({0, 0, 100, 60});
    piece.PosXMm = 10;
    piece.PosYMm = 20;
    piece.LarguraRotacionadaMm = 100;
    piece.AlturaRotacionadaMm = 60;
    std::vector<std::unique_ptr<geometry::TChapaResultado>> sheets;
    sheets.push_back(std::make_unique<geometry::TChapaResultado>());
    sheets[0]->Pecas = {&piece};
    // A label of bars ("III...") 40 mm high, level and turned a quarter turn.
    const std::vector<output::TNestLabel> level{{"IIIIIIII", 60, 50, 40, 40, 0, true, {}}};
    // Both labels sit on the centre of the piece, 10 + 100 / 2 = 60 and 20 + 60 / 2 = 50, and
    // differ only in the angle.
    const std::vector<output::TNestLabel> turned{{"IIIIIIII", 60, 50, 40, 40, 90, true, {}}};

    PreviewScene scene = smallScene();
    scene.preMontagemCalculada = true;
    scene.sheets = &sheets;
    // Counts label-coloured pixels by limits, since the edges of letters are blended with the
    // fill.
    const auto magenta = [](const QImage &image) {
        int n = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                n += c.red() > 200 && c.green() < 80 && c.blue() > 200;
            }
        return n;
    };
    EXPECT_EQ(magenta(render(scene)), 0) << "no labels given, none drawn";
    scene.labels = &level;
    const QImage image = render(scene);
    EXPECT_GT(magenta(image), 100);
    // Runs of magenta along a row (or a column) through the label's centre, 60 mm right and
    // 50 mm up: (105, 285 - 50). Level, a row crosses the bars; turned, a column does.
    const auto runs = [](const QImage &im, bool row) {
        // A run is counted where a coloured pixel follows one that is not, so a bar several pixels
        // thick counts once. The 91 pixels scanned stay inside the sheet in both directions.
        int n = 0;
        bool in = false;
        for (int k = -45; k <= 45; ++k) {
            const QColor c = row ? im.pixelColor(105 + k, 235) : im.pixelColor(105, 235 + k);
            const bool on = c.red() > 200 && c.green() < 80 && c.blue() > 200;
            n += on && !in;
            in = on;
        }
        return n;
    };
    // A line across the label meets each of the eight bars once.
    EXPECT_EQ(runs(image, true), 8);
    // Along the bars the line may fall into the gap between the fourth and the fifth, so no run is
    // as good as one.
    EXPECT_LE(runs(image, false), 1);
    scene.labels = &turned;
    const QImage turnedImage = render(scene);
    EXPECT_EQ(runs(turnedImage, false), 8);
    EXPECT_LE(runs(turnedImage, true), 1);
}

TEST(PreviewPaint, SheetOutlineIsDrawnOnlyWhenChosen) {
    PreviewScene scene = smallScene();
    scene.drawSheetOutline = true;
    // Column 44 is the one just left of the sheet, so the outline reaches outside the sheet's own
    // area.
    const QColor edge = render(scene).pixelColor(44, 100);
    EXPECT_GT(edge.red(), 200);
    EXPECT_LT(edge.green(), 100);
    scene.drawSheetOutline = false;
    EXPECT_PIXEL(render(scene), 44, 100, kBackground);
}

TEST(PreviewPaint, MarginLineIsOnePixelWideAtAnyZoom) {
    struct Row {
        float zoom;
        float panX;
        int column; // the screen column the left margin line covers exactly
    };
    // The left margin line lies 15 mm inside the sheet: x = 45 + 15 x zoom (+ pan).
    for (const Row row : {Row{0.5f, 0.0f, 52}, Row{1.0f, 0.5f, 60}, Row{2.0f, 0.5f, 75}}) {
        PreviewScene scene = smallScene();
        scene.zoom = row.zoom;
        scene.pan = {row.panX, 0.0f};
        const QImage image = render(scene);
        int grey = 0;
        // These 70 rows avoid the horizontal margin lines at all three zooms: the upper one is at
        // y 75 at zoom 2, and the lower one at y 157.5 at zoom 0.5.
        for (int y = 80; y < 150; ++y) {
            // White on both sides shows that the line's width does not grow with the zoom.
            EXPECT_PIXEL(image, row.column - 1, y, kWhite) << "zoom " << row.zoom;
            EXPECT_PIXEL(image, row.column + 1, y, kWhite) << "zoom " << row.zoom;
            if (near(image.pixelColor(row.column, y), QColor(180, 180, 180), 3))
                ++grey;
        }
        EXPECT_GT(grey, 20) << "zoom " << row.zoom << ": the dashes are solid grey";
        EXPECT_LT(grey, 70) << "zoom " << row.zoom << ": the line is dashed";
    }
}

TEST(PreviewPaint, TextsThatAreNoNumbersReadAsTheirDefaults) {
    platform::setDecimalSeparatorOverride('.');
    // The defaults are multiplied by the unit factor like typed numbers: 1220 x 10 = 12200. With a
    // full stop in force "1,5" is no number, so the margin becomes 15 x 10 = 150.
    const PreviewSheet sheet = readPreviewSheet("abc", "", "1,5", 10);
    EXPECT_DOUBLE_EQ(sheet.widthMm, 12200);
    EXPECT_DOUBLE_EQ(sheet.heightMm, 24400);
    EXPECT_DOUBLE_EQ(sheet.marginMm, 150);

    platform::setDecimalSeparatorOverride(',');
    EXPECT_DOUBLE_EQ(readPreviewSheet("122,5", "244", "1,5", 10).marginMm, 15);
    // No fixture cleans up here, so the override has to be cleared by hand or it would carry over
    // into later tests.
    platform::setDecimalSeparatorOverride(std::nullopt);

    PreviewScene bad = standardScene();
    bad.sheetWidthText = "12a";
    bad.sheetHeightText = "";
    bad.marginText = "x";
    EXPECT_EQ(render(bad), render(standardScene()));
}

TEST(PreviewPaint, SheetWithoutAreaPaintsOnlyTheBackground) {
    for (const auto &[width, height] :
         {std::pair{"0", "2440"}, std::pair{"1220", "-5"}, std::pair{"0", "0"}}) {
        PreviewScene scene = smallScene();
        // The outline is asked for on purpose: it must be left out too when either side is zero or
        // negative.
        scene.drawSheetOutline = true;
        scene.sheetWidthText = width;
        scene.sheetHeightText = height;
        QImage expected(scene.boxWidth, scene.boxHeight, QImage::Format_RGB32);
        expected.fill(kBackground);
        EXPECT_EQ(render(scene), expected) << width << " x " << height;
    }
}

TEST(PreviewZoom, WheelAndButtonsClampBetweenATenthAndTwelve) {
    struct Row {
        const char *name;
        int steps;
        int delta;
        float expected;
    };
    // A delta of 120 is one notch, a factor of 1.2, and smaller deltas give a fraction of the
    // power: 60 gives the square root of 1.2. Fourteen notches would reach about 12.84 and
    // thirteen down about 0.093, so both are clamped.
    const Row rows[] = {
        {"twelve notches up", 12, 120, 8.9161004f},
        {"fourteen notches up", 14, 120, 12.0f},
        {"thirteen notches down", 13, -120, 0.1f},
        {"half a notch", 1, 60, 1.0954451f},
    };
    for (const Row &row : rows) {
        float zoom = 1.0f;
        for (int i = 0; i < row.steps; ++i)
            zoom = zoomByWheel(zoom, row.delta);
        EXPECT_NEAR(zoom, row.expected, 1e-5) << row.name;
    }
    EXPECT_FLOAT_EQ(zoomByButton(1.0f, 1), 1.2f);
    EXPECT_FLOAT_EQ(zoomByButton(1.2f, -1), 1.0f);
    EXPECT_FLOAT_EQ(zoomByButton(12.0f, 1), 12.0f);
    EXPECT_FLOAT_EQ(zoomByButton(3.0f, 0), 1.0f) << "tag 0 is the fit";
    // The clamp keeps no memory of the excess, so one notch down starts from 12: 12 / 1.2 = 10.
    EXPECT_FLOAT_EQ(zoomByWheel(12.0f, -120), 10.0f) << "back down from the clamp";
}

TEST(PreviewPan, LeftAndMiddleButtonsDragInScreenPixels) {
    EXPECT_TRUE(startsPanDrag(Qt::LeftButton));
    EXPECT_TRUE(startsPanDrag(Qt::MiddleButton));
    EXPECT_FALSE(startsPanDrag(Qt::RightButton));
    // The pan is its value at the start of the drag plus the distance moved: 3 + (90 - 100) = -7
    // and 4 + (130 - 100) = 34. The zoom plays no part, which fits a pan applied after it.
    const gdiplus::PointF pan = dragPan({3, 4}, QPoint(100, 100), QPoint(90, 130));
    EXPECT_FLOAT_EQ(pan.X, -7);
    EXPECT_FLOAT_EQ(pan.Y, 34);
}

TEST(PreviewNavigation, StopsAtTheFirstAndLastSheet) {
    // Indexes start at zero and an empty result means there is nowhere to go. With 3 sheets index
    // 2 is the last, and with none index 0 has no successor either.
    EXPECT_EQ(previousSheet(0), std::nullopt);
    EXPECT_EQ(previousSheet(2), 1);
    EXPECT_EQ(nextSheet(0, 3), 1);
    EXPECT_EQ(nextSheet(2, 3), std::nullopt);
    EXPECT_EQ(nextSheet(0, 1), std::nullopt);
    EXPECT_EQ(nextSheet(0, 0), std::nullopt);
}

TEST(PaintBox, ForwardsPaintAndMouseEventsToItsCallbacks) {
    // Qt needs the application object before a widget is constructed.
    test::ensureQApplication();
    TPaintBox box;
    box.resize(50, 40);
    std::vector<std::string> log;
    box.OnPaint = [&](QPainter &painter) {
        log.push_back("paint " + std::to_string(painter.device()->width()));
        painter.fillRect(0, 0, 50, 40, Qt::red);
    };
    box.OnMouseDown = [&](Qt::MouseButton b, int x, int y) {
        log.push_back("down " + std::to_string(b) + " " + std::to_string(x) + "," +
                      std::to_string(y));
    };
    box.OnMouseMove = [&](int x, int y) {
        log.push_back("move " + std::to_string(x) + "," + std::to_string(y));
    };
    box.OnMouseUp = [&](Qt::MouseButton b, int, int) { log.push_back("up " + std::to_string(b)); };
    box.OnDblClick = [&] { log.push_back("dblclick"); };

    // grab() paints the box without showing it on screen, which puts the paint entry first in the
    // log.
    const QImage image = box.grab().toImage();
    EXPECT_EQ(image.pixelColor(10, 10), QColor(Qt::red));

    // A device of the test's own: Qt's fallback device would outlive the application.
    const QPointingDevice mouse("test mouse", 1, QInputDevice::DeviceType::Mouse,
                                QPointingDevice::PointerType::Generic,
                                QInputDevice::Capability::Position, 1, 3);
    const auto send = [&](QEvent::Type type, Qt::MouseButton button, QPoint p) {
        // A release reports no button as still held, while the other events report theirs as held.
        QMouseEvent event(type, QPointF(p), QPointF(p), box.mapToGlobal(QPointF(p)), button,
                          type == QEvent::MouseButtonRelease ? Qt::NoButton : button,
                          Qt::NoModifier, &mouse);
        // Delivery is immediate, so the event can be a local and the log keeps the order of the
        // sends.
        QCoreApplication::sendEvent(&box, &event);
    };
    send(QEvent::MouseButtonPress, Qt::LeftButton, {5, 6});
    send(QEvent::MouseMove, Qt::LeftButton, {7, 8});
    send(QEvent::MouseButtonRelease, Qt::LeftButton, {7, 8});
    send(QEvent::MouseButtonDblClick, Qt::LeftButton, {7, 8});
    // One double-click event yields two entries: a press at its position, then the double click.
    // No second release is sent, so none is expected.
    const std::vector<std::string> expected = {"paint 50", "down 1 5,6", "move 7,8",
                                               "up 1",     "down 1 7,8", "dblclick"};
    EXPECT_EQ(log, expected);
}

} // namespace
} // namespace lumbrava::window
