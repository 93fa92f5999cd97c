// The system's colours, read from the running Qt palette: what the desktop's
// theme (light or dark, from qt6ct, the platform theme or the program's own
// setting) gives windows, buttons and text at this moment.
#include <QApplication>
#include <QPalette>
#include <array>

#include "platform/ui/records.h"

namespace {

struct SystemColour {
    int index;
    QPalette::ColorGroup group;
    QPalette::ColorRole role;
};

//   system colour         palette group       palette role
constexpr std::array<SystemColour, 7> systemColours = {{
    {COLOR_WINDOW, QPalette::Active, QPalette::Base},
    {COLOR_WINDOWTEXT, QPalette::Active, QPalette::Text},
    {COLOR_BTNFACE, QPalette::Active, QPalette::Button},
    {COLOR_BTNSHADOW, QPalette::Active, QPalette::Dark},
    {COLOR_GRAYTEXT, QPalette::Disabled, QPalette::Text},
    {COLOR_BTNTEXT, QPalette::Active, QPalette::ButtonText},
    {COLOR_BTNHIGHLIGHT, QPalette::Active, QPalette::Light},
}};
static_assert(std::size(systemColours) == 7);

}  // namespace

QColor systemColour(int index)
{
    const QPalette palette = QApplication::palette();
    for (const SystemColour& colour : systemColours)
        if (colour.index == index) return palette.color(colour.group, colour.role);
    return QColor(0, 0, 0);
}

COLORREF GetSysColor(int index)
{
    const QColor colour = systemColour(index);
    return static_cast<COLORREF>(colour.red()) | (static_cast<COLORREF>(colour.green()) << 8) |
           (static_cast<COLORREF>(colour.blue()) << 16);
}

QColor brushColour(const GdiObject* brush)
{
    if (brush == nullptr || brush->kind != GdiKind::Brush) return systemColour(COLOR_WINDOW);
    return brush->systemColour >= 0 ? systemColour(brush->systemColour) : brush->colour;
}
