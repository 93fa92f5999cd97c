// Bitmaps of the program's resources, in the system's button colours.
#include <QApplication>
#include <QImage>
#include <QJsonObject>
#include <QPalette>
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

QImage loadBitmapResource(Module* module, int id)
{
    if (module == nullptr) return {};
    const QString file = resourceEntry(module->dataDirectory, "bitmaps", id).value("file").toString();
    if (file.isEmpty()) return {};
    return QImage(dataFile(module->dataDirectory, file), "BMP");
}

// Black, dark grey, light grey and white of the bitmap become the button
// text, shadow, face and highlight colours of the palette; the face is
// transparent besides, so the images sit on whatever the toolbar shows.
// Entries of `colorMap` are applied on top.
QImage mapToButtonColours(const QImage& source, const COLORMAP* colorMap, int mapCount)
{
    const QPalette palette = QApplication::palette();
    QColor face = palette.color(QPalette::Active, QPalette::Button);
    face.setAlpha(0);
    struct Mapping {
        QRgb from;
        QRgb to;
    };
    std::vector<Mapping> mappings = {
        {qRgb(0, 0, 0), palette.color(QPalette::Active, QPalette::ButtonText).rgba()},
        {qRgb(128, 128, 128), palette.color(QPalette::Active, QPalette::Dark).rgba()},
        {qRgb(192, 192, 192), face.rgba()},
        {qRgb(255, 255, 255), palette.color(QPalette::Active, QPalette::Light).rgba()},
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

HBITMAP CreateMappedBitmap(HINSTANCE instance, INT_PTR bitmapId, UINT /*flags*/, COLORMAP* colorMap, int mapCount)
{
    if (!startQtApplication()) return nullptr;
    const QImage source = loadBitmapResource(instance, static_cast<int>(bitmapId));
    if (source.isNull()) return nullptr;
    const QImage image = mapToButtonColours(source, colorMap, mapCount);
    bitmaps().push_back(std::make_unique<GdiObject>(GdiObject{GdiKind::Bitmap, {}, image}));
    return bitmaps().back().get();
}
