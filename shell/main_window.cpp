#include "shell/shell.h"

#include <cstring>

#include "sequencer/sequencer.h"

std::int32_t averageCharWidth = 0;
std::int32_t lineHeight = 0;
HWND statusBarWindow = nullptr;
HWND toolbarWindow = nullptr;
std::array<std::array<char, textLineSize>, textLineCount> textLines{};

// The toolbar's buttons, in the platform's button layout.
//   image              command      state            style           data text
std::array<TBBUTTON, 4> toolbarButtons = {{
    {STD_FILESAVE, saveButton, TBSTATE_ENABLED, TBSTYLE_BUTTON, 0, 0},   // save (standard image)
    {0, 0, TBSTATE_ENABLED, TBSTYLE_SEP, 0, 0},                          // separator
    {0, commandPlay, TBSTATE_ENABLED, TBSTYLE_BUTTON, 0, 0},             // Play, own image 0
    {1, commandStop, TBSTATE_ENABLED, TBSTYLE_BUTTON, 0, 0},             // Stop, own image 1
}};
static_assert(std::size(toolbarButtons) == 4);

namespace {

// The only text the window ever shows; lines 2 to 19 stay empty.
constexpr std::array<const char*, 2> windowTexts = {"Velorin", "Version " VELORIN_VERSION};

void readTextMetrics(HWND window)
{
    HDC dc = GetDC(window);
    TEXTMETRICA metrics{};
    GetTextMetricsA(dc, &metrics);
    averageCharWidth = metrics.tmAveCharWidth;
    lineHeight = metrics.tmHeight + metrics.tmExternalLeading;
    ReleaseDC(window, dc);
}

void createStatusBar(HWND window)
{
    statusBarWindow = CreateStatusWindowA(WS_CHILD | WS_VISIBLE | SBARS_SIZEGRIP | CCS_BOTTOM, "",
                                          window, statusBarId);
    if (statusBarWindow == nullptr) MessageBoxA(nullptr, "Status Bar not created!", nullptr, MB_OK);
}

// The toolbar starts with the standard save image and the separator; Play
// and Stop come from the program's own bitmap, whose two images are appended
// after the standard ones, so their image numbers are shifted by the number
// of the first appended image.
void createToolbar(HWND window)
{
    constexpr int standardImageCount = 2, ownImageCount = 2;
    toolbarWindow = CreateToolbarEx(window, WS_CHILD | WS_VISIBLE | WS_BORDER, toolbarId,
                                    standardImageCount, HINST_COMMCTRL, IDB_STD_SMALL_COLOR,
                                    toolbarButtons.data(), 2, 0, 0, 100, 30, sizeof(TBBUTTON));
    if (toolbarWindow == nullptr) return;
    HBITMAP bitmap = CreateMappedBitmap(instanceHandle, toolbarBitmapResource, 0, nullptr, 0);
    TBADDBITMAP added{nullptr, reinterpret_cast<UINT_PTR>(bitmap)};
    auto firstImage = static_cast<int>(
        SendMessageA(toolbarWindow, TB_ADDBITMAP, ownImageCount, reinterpret_cast<LPARAM>(&added)));
    toolbarButtons[2].iBitmap += firstImage;
    toolbarButtons[3].iBitmap += firstImage;
    SendMessageA(toolbarWindow, TB_ADDBUTTONS, 2, reinterpret_cast<LPARAM>(&toolbarButtons[2]));
}

void fillTextLines()
{
    for (std::size_t j = 0; j < textLines.size(); ++j) {
        const char* text = j < windowTexts.size() ? windowTexts[j] : "";
        std::strncpy(textLines[j].data(), text, textLineSize - 1);
        textLines[j][textLineSize - 1] = '\0';
    }
}

LRESULT onCreate(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    readTextMetrics(window);
    InitCommonControls();
    createStatusBar(window);
    createToolbar(window);
    fillTextLines();
    return DefWindowProcA(window, message, wParam, lParam);
}

// Each control fits itself again to its edge of the resized parent.
LRESULT onSize(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (statusBarWindow != nullptr) SendMessageA(statusBarWindow, WM_SIZE, 0, 0);
    if (toolbarWindow != nullptr) SendMessageA(toolbarWindow, WM_SIZE, 0, 0);
    return DefWindowProcA(window, message, wParam, lParam);
}

// A missing toolbar counts as height 0: the text then starts one line
// below the top of the client area.
LRESULT onPaint(HWND window)
{
    RECT toolbarRect{};
    if (toolbarWindow != nullptr) GetClientRect(toolbarWindow, &toolbarRect);
    const int firstTop = toolbarRect.bottom + lineHeight;
    PAINTSTRUCT paint{};
    HDC dc = BeginPaint(window, &paint);
    for (int j = 0; j < textLineCount; ++j) {
        LPCSTR text = textLines[static_cast<std::size_t>(j)].data();
        TextOutA(dc, averageCharWidth, firstTop + j * lineHeight, text, lstrlenA(text));
    }
    EndPaint(window, &paint);
    return 0;
}

}  // namespace

LRESULT mainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_CREATE:
        return onCreate(window, message, wParam, lParam);
    case WM_SIZE:
        return onSize(window, message, wParam, lParam);
    case WM_PAINT:
        return onPaint(window);
    case WM_DESTROY:
        stopWatchingOutputFailures();
        setPlayWindow(nullptr);
        PostQuitMessage(0);
        return 0;
    case outputFailedMessage:
        showOutputFailure(window);
        return 0;
    case WM_COMMAND:
        runCommand(window, LOWORD(wParam));
        return 0;
    default:
        return DefWindowProcA(window, message, wParam, lParam);
    }
}
