#include "uFormNestingTestSupport.h"

#include <QApplication>
#include <QImage>
#include <QScrollArea>

#include <filesystem>

namespace lumbrava::window::test {
namespace {

using FormNestingScreenshotTest = FormTest;

// Saves the whole window, with a computed layout, in both themes for a look by eye, and
// checks the colours that each theme must show.
TEST_F(FormNestingScreenshotTest, WindowWithALayoutInBothThemes) {
    openDrawing(example("signs.svg"));
    form().show();
    calculate();
    const std::string folder = std::string(LUMBRAVA_BINARY_DIR) + "/screenshots/";
    std::filesystem::create_directories(folder);

    const auto shoot = [&](const char *name) {
        QApplication::processEvents();
        const QImage shot = form().grab().toImage();
        EXPECT_TRUE(shot.save(QString::fromStdString(folder + name)));
        return shot;
    };
    const QImage light = shoot("window-light.png");
    check("FDarkButton")->click();
    ASSERT_TRUE(form().dark());
    const QImage dark = shoot("window-dark.png");

    // Header in both; the parameter column white in the light theme only; the preview's
    // background from the central panel.
    for (const QImage *shot : {&light, &dark})
        EXPECT_EQ(shot->pixelColor(300, 5), QColor(14, 23, 43));
    EXPECT_EQ(light.pixelColor(1100, 126 + 20), QColor(255, 255, 255));
    EXPECT_EQ(dark.pixelColor(1100, 126 + 20), QColor(24, 32, 46));
    EXPECT_EQ(light.pixelColor(5, 126 + 42 + 5), QColor(232, 238, 245));
    EXPECT_EQ(dark.pixelColor(5, 126 + 42 + 5), QColor(16, 23, 35));
    // Inside the sheet width box, and the toolbar between two buttons.
    EXPECT_EQ(light.pixelColor(1100, 280), QColor(246, 248, 251));
    EXPECT_EQ(dark.pixelColor(1100, 280), QColor(24, 32, 46));
    EXPECT_EQ(light.pixelColor(263, 100), QColor(246, 248, 251));
    EXPECT_EQ(dark.pixelColor(263, 100), QColor(24, 32, 46));
}

// The parameter column scrolled to its options and copies, in every language, for a look by
// eye: every caption and box within the 1180 x 780 window.
TEST_F(FormNestingScreenshotTest, OptionsInEveryLanguage) {
    openDrawing(example("signs.svg"));
    form().show();
    const std::string folder = std::string(LUMBRAVA_BINARY_DIR) + "/screenshots/";
    std::filesystem::create_directories(folder);
    auto *scroll = child<QScrollArea>("PlycadoScrollBox");
    for (int language = 0; language < 4; ++language) {
        choose("FLanguageCombo", language);
        scroll->ensureWidgetVisible(child<QWidget>("FCopiesBox"));
        QApplication::processEvents();
        EXPECT_TRUE(form().grab().toImage().save(QString::fromStdString(
            folder + "window-options-" + std::to_string(language) + ".png")));
        for (const char *name : {"OptionCaption4", "OptionCaption5", "FCopiesBox"}) {
            const QWidget *w = child<QWidget>(name);
            const QPoint corner = w->mapTo(&form(), QPoint(w->width(), w->height()));
            EXPECT_LE(corner.x(), 1180) << name << " " << language;
            EXPECT_LE(corner.y(), 780) << name << " " << language;
        }
    }
}

} // namespace
} // namespace lumbrava::window::test
