// The desktop's colours: the program's window under a dark palette (Fusion,
// as qt6ct's "darker" scheme gives it) and back under the light one, the
// palette changed while the window is open. The client area, its text, the
// toolbar's images and separator follow the palette; under the light
// palette the window is, pixel for pixel, what it was before the change.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPalette>
#include <QStyleFactory>
#include <QToolBar>
#include <QToolButton>
#include <algorithm>
#include <cstdlib>

#include "platform/ui/ui_testing.h"
#include "platform/ui/user_interface.h"
#include "shell/shell.h"
#include "tests/support/shell_window.h"

namespace {

// qt6ct's "darker" colour scheme: a face lighter than the window, a shadow
// hardly darker than the face, light text, grey for disabled text.
QPalette darkPalette()
{
    struct Role {
        QPalette::ColorRole role;
        QColor active;
        QColor disabled;
    };
    //   role                     active                 disabled
    const Role roles[] = {
        {QPalette::WindowText, QColor(255, 255, 255), QColor(128, 128, 128)},
        {QPalette::Button, QColor(66, 66, 69), QColor(66, 66, 69)},
        {QPalette::Light, QColor(151, 151, 151), QColor(151, 151, 151)},
        {QPalette::Midlight, QColor(94, 92, 91), QColor(94, 92, 91)},
        {QPalette::Dark, QColor(48, 47, 46), QColor(48, 47, 46)},
        {QPalette::Mid, QColor(74, 73, 71), QColor(74, 73, 71)},
        {QPalette::Text, QColor(255, 255, 255), QColor(128, 128, 128)},
        {QPalette::BrightText, QColor(255, 255, 255), QColor(255, 255, 255)},
        {QPalette::ButtonText, QColor(255, 255, 255), QColor(128, 128, 128)},
        {QPalette::Base, QColor(61, 61, 61), QColor(61, 61, 61)},
        {QPalette::Window, QColor(34, 32, 32), QColor(34, 32, 32)},
        {QPalette::Shadow, QColor(231, 228, 224), QColor(231, 228, 224)},
        {QPalette::Highlight, QColor(18, 96, 138), QColor(18, 96, 138)},
        {QPalette::HighlightedText, QColor(249, 249, 249), QColor(249, 249, 249)},
    };
    QPalette palette;
    for (const Role& role : roles) {
        palette.setColor(QPalette::Active, role.role, role.active);
        palette.setColor(QPalette::Inactive, role.role, role.active);
        palette.setColor(QPalette::Disabled, role.role, role.disabled);
    }
    return palette;
}

int grey(QRgb colour) { return qGray(colour); }

// Pixels of the image equal to the colour, and the box they fill.
struct Found {
    int count = 0;
    QRect box;
};
Found pixelsOf(const QImage& image, const QColor& colour)
{
    Found found;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if ((image.pixel(x, y) & 0xFFFFFFu) == (colour.rgb() & 0xFFFFFFu)) {
                ++found.count;
                found.box = found.box.united(QRect(x, y, 1, 1));
            }
    return found;
}

// The Play triangle of the program's bitmap: 71 pixels in 11 rows.
constexpr int playTrianglePixels = 2 + 4 + 6 + 8 + 10 + 11 + 10 + 8 + 6 + 4 + 2;

class DesktopColours : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        ASSERT_TRUE(startQtApplication());
        QApplication::setStyle(QStyleFactory::create("Fusion"));
        light = new QPalette(QApplication::palette());
    }
    static void TearDownTestSuite()
    {
        QApplication::setPalette(*light);
        delete light;
        light = nullptr;
    }
    void SetUp() override
    {
        window = mainWindow();
        ASSERT_NE(window, nullptr);
        ASSERT_NE(toolbarWindow, nullptr);
    }
    void TearDown() override
    {
        QApplication::setPalette(*light);
        pumpEvents(10);
    }
    static void usePalette(const QPalette& palette)
    {
        QApplication::setPalette(palette);
        pumpEvents(20);
    }

    static QPalette* light;
    HWND window = nullptr;
};

QPalette* DesktopColours::light = nullptr;

TEST_F(DesktopColours, SystemColoursAreThePalettesRoles)
{
    struct Case {
        int index;
        QPalette::ColorGroup group;
        QPalette::ColorRole role;
    };
    const Case cases[] = {
        {COLOR_WINDOW, QPalette::Active, QPalette::Base},
        {COLOR_WINDOWTEXT, QPalette::Active, QPalette::Text},
        {COLOR_BTNFACE, QPalette::Active, QPalette::Button},
        {COLOR_BTNSHADOW, QPalette::Active, QPalette::Dark},
        {COLOR_GRAYTEXT, QPalette::Disabled, QPalette::Text},
        {COLOR_BTNTEXT, QPalette::Active, QPalette::ButtonText},
        {COLOR_BTNHIGHLIGHT, QPalette::Active, QPalette::Light},
    };
    for (const QPalette& palette : {*light, darkPalette()}) {
        usePalette(palette);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.index);
            const QColor colour = palette.color(c.group, c.role);
            const COLORREF expected = static_cast<COLORREF>(colour.red()) |
                                      (static_cast<COLORREF>(colour.green()) << 8) |
                                      (static_cast<COLORREF>(colour.blue()) << 16);
            EXPECT_EQ(GetSysColor(c.index), expected);
        }
    }
    EXPECT_EQ(GetSysColor(9999), 0u);
}

// Under the light palette the white brush is white and the text black, as
// the window has always been drawn.
TEST_F(DesktopColours, LightPaletteKeepsAWhiteClientAreaWithBlackText)
{
    const QImage image = grabImage(clientWidget(window));
    EXPECT_EQ(image.pixelColor(2, image.height() / 2), QColor(255, 255, 255));
    EXPECT_GT(pixelsOf(image, QColor(0, 0, 0)).count, 0);
}

TEST_F(DesktopColours, DarkPaletteDarkensTheClientAreaAndLightensTheText)
{
    usePalette(darkPalette());
    const QPalette dark = darkPalette();
    QWidget* client = clientWidget(window);
    const QImage image = grabImage(client);
    saveArtefact(frameWidget(window), "main_window_dark");
    EXPECT_EQ(image.pixelColor(2, image.height() / 2).rgb(), dark.color(QPalette::Base).rgb());
    // The two lines: ink in the text colour, and nothing as dark as the
    // old black text anywhere in the client area below the toolbar.
    RECT toolbarRect{};
    GetClientRect(toolbarWindow, &toolbarRect);
    const QImage text = image.copy(0, toolbarRect.bottom + 2, image.width(), 3 * lineHeight);
    const Found ink = pixelsOf(text, dark.color(QPalette::Text));
    EXPECT_GT(ink.count, 20);
    const QRect lines(averageCharWidth - 2, lineHeight - 2, image.width() / 2, 2 * lineHeight + 2);
    EXPECT_TRUE(lines.contains(ink.box)) << "text colour at " << ink.box.x() << "," << ink.box.y() << " size "
                                         << ink.box.width() << "x" << ink.box.height();
    int darkest = 255;
    for (int y = 0; y < text.height(); ++y)
        for (int x = 0; x < text.width(); ++x) darkest = std::min(darkest, grey(text.pixel(x, y)));
    EXPECT_GE(darkest, grey(dark.color(QPalette::Base).rgb()) - 2);
}

// Play is disabled at the start: its triangle, etched, is drawn in a grey
// that stands out from the dark face (the shadow, nearly the face's colour,
// would hide it), over the highlight one pixel down and right.
TEST_F(DesktopColours, DisabledImagesStayVisibleOnADarkFace)
{
    usePalette(darkPalette());
    const QPalette dark = darkPalette();
    QToolButton* play = qtToolbarButtonOf(toolbarWindow, static_cast<int>(commandPlay));
    ASSERT_NE(play, nullptr);
    ASSERT_FALSE(play->isEnabled());
    const QImage image = grabImage(play);
    saveArtefact(qtWidgetOf(toolbarWindow), "toolbar_dark");
    const QColor shape = dark.color(QPalette::Disabled, QPalette::Text);
    const Found triangle = pixelsOf(image, shape);
    EXPECT_EQ(triangle.count, playTrianglePixels);
    EXPECT_EQ(triangle.box.size(), QSize(11, 11));
    EXPECT_GE(std::abs(grey(shape.rgb()) - grey(dark.color(QPalette::Button).rgb())), 48);
    EXPECT_GT(pixelsOf(image, dark.color(QPalette::Light)).count, 0);
    EXPECT_EQ(pixelsOf(image, dark.color(QPalette::Dark)).count, 0);
}

// The images of enabled buttons map black to the palette's button text.
TEST_F(DesktopColours, EnabledImagesTakeTheButtonTextColour)
{
    usePalette(darkPalette());
    const QPalette dark = darkPalette();
    QToolButton* play = qtToolbarButtonOf(toolbarWindow, static_cast<int>(commandPlay));
    ASSERT_NE(play, nullptr);
    const QImage normal = play->icon().pixmap(16, 15, QIcon::Normal).toImage();
    EXPECT_EQ(pixelsOf(normal, dark.color(QPalette::ButtonText)).count, playTrianglePixels);
    // A bitmap made under the dark palette is mapped into it from the start.
    HBITMAP bitmap = CreateMappedBitmap(GetModuleHandleA(nullptr), toolbarBitmapResource, 0, nullptr, 0);
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(pixelsOf(qtImageOf(bitmap).copy(0, 0, 16, 15), dark.color(QPalette::ButtonText)).count,
              playTrianglePixels);
}

// The separator is drawn from the toolbar's inherited window colour: under
// a dark palette it is a dark line, never the bright bar of a white one.
TEST_F(DesktopColours, SeparatorIsDrawnInThePalettesColours)
{
    usePalette(darkPalette());
    const QPalette dark = darkPalette();
    auto* bar = static_cast<QToolBar*>(qtWidgetOf(toolbarWindow));
    QWidget* save = qtToolbarButtonOf(toolbarWindow, static_cast<int>(saveButton));
    QWidget* play = qtToolbarButtonOf(toolbarWindow, static_cast<int>(commandPlay));
    ASSERT_NE(save, nullptr);
    ASSERT_NE(play, nullptr);
    const QImage image = grabImage(bar);
    const int left = save->geometry().right() + 1;
    const int right = play->geometry().left();
    ASSERT_GT(right, left);
    const int brightest = std::max(grey(dark.color(QPalette::Base).lighter(110).rgb()),
                                   grey(dark.color(QPalette::Button).rgb()));
    for (int y = 2; y < image.height() - 2; ++y)
        for (int x = left; x < right; ++x) {
            SCOPED_TRACE(testing::Message() << "x " << x << " y " << y);
            ASSERT_LE(grey(image.pixel(x, y)), brightest + 2);
        }
}

// Dark and back: the window under the light palette is what it was, and
// under the dark one what it was the first time.
TEST_F(DesktopColours, APaletteChangeAtRunTimeIsFollowedBothWays)
{
    QWidget* frame = frameWidget(window);
    const QImage before = grabImage(frame);
    usePalette(darkPalette());
    const QImage darkOnce = grabImage(frame);
    EXPECT_NE(darkOnce, before);
    usePalette(*light);
    EXPECT_EQ(grabImage(frame), before);
    usePalette(darkPalette());
    EXPECT_EQ(grabImage(frame), darkOnce);
}

}  // namespace
