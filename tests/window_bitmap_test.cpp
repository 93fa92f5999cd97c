// Bitmap 104: the BMP file's exact pixels, and the bitmap mapped into the
// system's button colours.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QPalette>

#include "platform/ui/ui_testing.h"
#include "platform/ui/user_interface.h"

namespace {

// Black where the Play triangle or the Stop rectangle is, light grey elsewhere.
bool inked(int x, int y)
{
    // Entry y - 2 is the number of black pixels in row y, counted from x 3: row 2 has two, x 3 and
    // 4, and row 7, at index 5, has eleven, x 3 to 13.
    constexpr int playWidths[] = {2, 4, 6, 8, 10, 11, 10, 8, 6, 4, 2};  // rows 2..12
    // The row test below lets y run from 2 to 12, so the index runs from 0 to 10 and a shorter
    // table would be read past its end.
    static_assert(std::size(playWidths) == 11);
    if (x < 16) return y >= 2 && y <= 12 && x >= 3 && x < 3 + playWidths[y - 2];
    // The right-hand 16 pixels have their own origin, so the rectangle lies at x 21 to 26 of the
    // whole image, rows 4 to 10.
    return x - 16 >= 5 && x - 16 <= 10 && y >= 4 && y <= 10;
}

TEST(ToolbarBitmap, FileIsA4BitBmpWithTheStandardPalette)
{
    ASSERT_TRUE(startQtApplication());
    QFile file(qtDataDirectory() + "/toolbar_104.bmp");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // Two BMP headers, 14 and 40 bytes, come before the palette; the check also keeps the reads
    // below, up to byte 29, inside the array.
    ASSERT_GE(bytes.size(), 54);
    EXPECT_EQ(bytes.left(2), "BM");
    // BMP numbers are little-endian. The casts keep a byte above 127 from turning negative and
    // spoiling the OR.
    const auto word = [&](int at) { return static_cast<unsigned char>(bytes[at]) | (static_cast<unsigned char>(bytes[at + 1]) << 8); };
    EXPECT_EQ(word(18), 32);  // width
    EXPECT_EQ(word(22), 15);  // height
    EXPECT_EQ(word(28), 4);   // bits per pixel
    const QImage image(file.fileName(), "BMP");
    ASSERT_FALSE(image.isNull());
    // QImage has no 4-bit format and widens the pixels to 8 bits, which is why the depth is read
    // from the raw header above.
    EXPECT_EQ(image.format(), QImage::Format_Indexed8);
    ASSERT_EQ(image.colorCount(), 16);
    EXPECT_EQ(image.color(0), qRgb(0, 0, 0));
    EXPECT_EQ(image.color(7), qRgb(192, 192, 192));
    EXPECT_EQ(image.color(8), qRgb(128, 128, 128));
    EXPECT_EQ(image.color(15), qRgb(255, 255, 255));
}

TEST(ToolbarBitmap, EveryPixelIsThePlayTriangleOrStopRectangleOnLightGrey)
{
    ASSERT_TRUE(startQtApplication());
    const QImage image(qtDataDirectory() + "/toolbar_104.bmp", "BMP");
    ASSERT_EQ(image.size(), QSize(32, 15));
    for (int y = 0; y < 15; ++y)
        for (int x = 0; x < 32; ++x) {
            SCOPED_TRACE(testing::Message() << "x " << x << " y " << y);
            EXPECT_EQ(image.pixel(x, y), inked(x, y) ? qRgb(0, 0, 0) : qRgb(192, 192, 192));
        }
}

TEST(ToolbarBitmap, MappedIntoTheButtonColours)
{
    ASSERT_TRUE(startQtApplication());
    HBITMAP bitmap = CreateMappedBitmap(GetModuleHandleA(nullptr), 104, 0, nullptr, 0);
    ASSERT_NE(bitmap, nullptr);
    const QImage image = qtImageOf(bitmap);
    ASSERT_EQ(image.size(), QSize(32, 15));
    const QPalette palette = QApplication::palette();
    const QRgb text = palette.color(QPalette::Active, QPalette::ButtonText).rgba();
    for (int y = 0; y < 15; ++y)
        for (int x = 0; x < 32; ++x) {
            SCOPED_TRACE(testing::Message() << "x " << x << " y " << y);
            // Ink is compared with its alpha included, the background by alpha alone, since the
            // colour under a transparent pixel does not show.
            if (inked(x, y))
                EXPECT_EQ(image.pixel(x, y), text);
            else
                EXPECT_EQ(qAlpha(image.pixel(x, y)), 0);  // the face shows through
        }
    EXPECT_EQ(CreateMappedBitmap(GetModuleHandleA(nullptr), 999, 0, nullptr, 0), nullptr);
}

// All four colours the mapping knows, and one it leaves alone.
TEST(ToolbarBitmap, EachButtonColourHasItsPaletteRole)
{
    ASSERT_TRUE(startQtApplication());
    QImage source(5, 1, QImage::Format_RGB32);
    // The index is the pixel's x in the source, so the checks below read pixels 0 to 4 in this
    // order.
    const QRgb colours[] = {qRgb(0, 0, 0), qRgb(128, 128, 128), qRgb(192, 192, 192), qRgb(255, 255, 255),
                            qRgb(0, 0, 128)};
    for (int x = 0; x < 5; ++x) source.setPixel(x, 0, colours[x]);
    const QImage mapped = mapToButtonColours(source, nullptr, 0);
    const QPalette palette = QApplication::palette();
    EXPECT_EQ(mapped.pixel(0, 0), palette.color(QPalette::Active, QPalette::ButtonText).rgba());
    EXPECT_EQ(mapped.pixel(1, 0), palette.color(QPalette::Active, QPalette::Dark).rgba());
    EXPECT_EQ(qAlpha(mapped.pixel(2, 0)), 0);
    EXPECT_EQ(mapped.pixel(3, 0), palette.color(QPalette::Active, QPalette::Light).rgba());
    EXPECT_EQ(mapped.pixel(4, 0), qRgb(0, 0, 128));
}

TEST(ToolbarBitmap, AColourMapOfTheCallerAppliesOnTop)
{
    ASSERT_TRUE(startQtApplication());
    COLORMAP map[] = {{0x000000, 0x0000FF}};  // black to red (COLORREF is 0x00BBGGRR)
    HBITMAP bitmap = CreateMappedBitmap(GetModuleHandleA(nullptr), 104, 0, map, 1);
    ASSERT_NE(bitmap, nullptr);
    // Row 2 of the triangle starts at x 3, so this pixel is black in the file; 0xFF in the low
    // byte of the COLORREF must come out as red 255.
    EXPECT_EQ(qtImageOf(bitmap).pixel(3, 2), qRgb(255, 0, 0));
}

}  // namespace
