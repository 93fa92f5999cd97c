// Device contexts, text metrics and text output.
#include <QApplication>
#include <QFontInfo>
#include <QFontMetrics>
#include <QPainter>
#include <cstring>

#include "platform/ui/records.h"
#include "platform/ui/thread_calls.h"

namespace {

// A live client widget gives the font. A null window, or one whose client widget is gone and has
// cleared its QPointer, falls back to the application's font.
QFont contextFont(const DeviceContext* dc)
{
    const QWidget* client = dc->window != nullptr ? dc->window->client.data() : nullptr;
    if (client != nullptr) return client->font();
    return QApplication::font();
}

}  // namespace

// A context from GetDC answers metrics; it paints nothing, since a widget can
// only be painted inside its paint event.
HDC GetDC(HWND window)
{
    if (!onUiThread()) return nullptr;
    if (window != nullptr && !isLive(window)) return nullptr;
    // The caller owns this context until ReleaseDC deletes it.
    return new DeviceContext{window, nullptr};
}

int ReleaseDC(HWND /*window*/, HDC dc)
{
    // A context that holds a painter is left for EndPaint to delete, so it is not freed twice.
    if (dc == nullptr || dc->painter != nullptr) return 0;
    delete dc;
    return 1;
}

BOOL GetTextMetricsA(HDC dc, TEXTMETRICA* metrics)
{
    if (dc == nullptr || metrics == nullptr) return FALSE;
    const QFont font = dc->painter != nullptr ? dc->painter->font() : contextFont(dc);
    const QFontMetrics fm(font);
    metrics->tmHeight = fm.height();
    metrics->tmAscent = fm.ascent();
    metrics->tmDescent = fm.descent();
    // The part of the height beyond the font's pixel size: height 19 at pixel size 16 gives 3. A
    // font lower than its pixel size gives 0, not a negative value.
    metrics->tmInternalLeading = std::max(0, fm.height() - QFontInfo(font).pixelSize());
    metrics->tmExternalLeading = std::max(0, fm.leading());
    metrics->tmAveCharWidth = fm.averageCharWidth();
    metrics->tmMaxCharWidth = fm.maxWidth();
    return TRUE;
}

HDC BeginPaint(HWND window, PAINTSTRUCT* paint)
{
    const QWidget* client = isLive(window) ? window->client.data() : nullptr;
    if (client == nullptr || paint == nullptr) return nullptr;
    // The window's painter is set only during the client's paintEvent. A context made at another
    // time has none, so it still measures but TextOutA returns FALSE.
    auto* dc = new DeviceContext{window, window->painter};
    paint->hdc = dc;
    paint->fErase = FALSE;  // the background is filled before WM_PAINT
    paint->rcPaint = RECT{0, 0, client->width(), client->height()};
    return dc;
}

BOOL EndPaint(HWND /*window*/, const PAINTSTRUCT* paint)
{
    if (paint == nullptr || paint->hdc == nullptr) return FALSE;
    // Only the context is freed, as the painter is borrowed from the window. Each BeginPaint needs
    // exactly one EndPaint.
    delete paint->hdc;
    return TRUE;
}

// (x, y) is the top left of the text's cell, as Windows has it.
BOOL TextOutA(HDC dc, int x, int y, LPCSTR text, int length)
{
    if (dc == nullptr || dc->painter == nullptr || text == nullptr || length < 0) return FALSE;
    if (length == 0) return TRUE;
    QPainter* painter = dc->painter;
    // The length counts bytes of the local encoding, so the string may hold fewer characters.
    const QString value = QString::fromLocal8Bit(text, length);
    const QFontMetrics metrics(painter->font());
    // drawText wants the baseline: y 10 with ascent 12 draws at 22.
    painter->drawText(x, y + metrics.ascent(), value);
    if (dc->window != nullptr && dc->window->painter == painter)
        dc->window->paintedTexts.push_back(PaintedText{QRect(x, y, metrics.horizontalAdvance(value), metrics.height()), value});
    return TRUE;
}

int lstrlenA(LPCSTR text)
{
    return text != nullptr ? static_cast<int>(std::strlen(text)) : 0;
}
