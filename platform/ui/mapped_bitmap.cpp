// Bitmaps of the program's resources, in the system's button colours.
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QJsonObject>
#include <cstdio>
#include <memory>
#include <vector>

#include "platform/ui/application.h"
#include "platform/ui/records.h"
#include "platform/ui/resource_files.h"

namespace {

std::vector<std::unique_ptr<GdiObject>>& bitmaps()
{
    static std::vector<std::unique_ptr<GdiObject>> all;
    return all;
}

QRgb rgbOf(COLORREF colour)
{
    return qRgb(static_cast<int>(colour & 0xFF), static_cast<int>((colour >> 8) & 0xFF),
                static_cast<int>((colour >> 16) & 0xFF));
}

}  // namespace

// The program works without a bitmap (its buttons show no picture), but a
// missing or damaged one is said on stderr: the user sees only its absence.
QImage loadBitmapResource(Module* module, int id)
{
    if (module == nullptr || module->dataDirectory.isEmpty()) return {};
    const QString file = resourceEntry(module->dataDirectory, "bitmaps", id).value("file").toString();
    if (file.isEmpty()) {
        std::fprintf(stderr, "CreateMappedBitmap: resources.json in \"%s\" names no bitmap %d\n",
                     qPrintable(module->dataDirectory), id);
        return {};
    }
    const QString path = dataFile(module->dataDirectory, file);
    QImageReader reader(path, "BMP");
    const QImage image = reader.read();
    if (image.isNull())
        std::fprintf(stderr, "CreateMappedBitmap: bitmap %d, \"%s\", cannot be read: %s\n", id, qPrintable(path),
                     qPrintable(QFileInfo::exists(path) ? reader.errorString() : QStringLiteral("there is no such file")));
    return image;
}

// Black, dark grey, light grey and white of the bitmap become the button
// text, shadow, face and highlight colours of the palette; the face is
// transparent besides, so the images sit on whatever the toolbar shows.
// Entries of `colorMap` are applied on top.
QImage mapToButtonColours(const QImage& source, const COLORMAP* colorMap, int mapCount)
{
    QColor face = systemColour(COLOR_BTNFACE);
    face.setAlpha(0);
    struct Mapping {
        QRgb from;
        QRgb to;
    };
    //  bitmap colour           system colour
    std::vector<Mapping> mappings = {
        {qRgb(0, 0, 0), systemColour(COLOR_BTNTEXT).rgba()},
        {qRgb(128, 128, 128), systemColour(COLOR_BTNSHADOW).rgba()},
        {qRgb(192, 192, 192), face.rgba()},
        {qRgb(255, 255, 255), systemColour(COLOR_BTNHIGHLIGHT).rgba()},
    };
    for (int i = 0; colorMap != nullptr && i < mapCount; ++i)
        mappings.push_back({rgbOf(colorMap[i].from), rgbOf(colorMap[i].to) | 0xFF000000u});
    QImage image = source.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb original = source.pixel(x, y) | 0xFF000000u;
            for (const Mapping& mapping : mappings)
                if (original == mapping.from) line[x] = mapping.to;
        }
    }
    return image;
}

QImage currentBitmapImage(const GdiObject* bitmap)
{
    if (bitmap == nullptr || bitmap->kind != GdiKind::Bitmap) return {};
    return mapToButtonColours(bitmap->source, bitmap->colourMap.data(), static_cast<int>(bitmap->colourMap.size()));
}

HBITMAP CreateMappedBitmap(HINSTANCE instance, INT_PTR bitmapId, UINT /*flags*/, COLORMAP* colorMap, int mapCount)
{
    if (!startQtApplication()) return nullptr;
    const QImage source = loadBitmapResource(instance, static_cast<int>(bitmapId));
    if (source.isNull()) return nullptr;
    auto bitmap = std::make_unique<GdiObject>(GdiObject{GdiKind::Bitmap, {}, -1, {}, source, {}});
    if (colorMap != nullptr && mapCount > 0) bitmap->colourMap.assign(colorMap, colorMap + mapCount);
    bitmap->image = currentBitmapImage(bitmap.get());
    bitmaps().push_back(std::move(bitmap));
    return bitmaps().back().get();
}
