#include "shell/shell.h"
#include "sequencer/sequencer.h"
#include "shell/settings.h"

#include <array>
#include <string>

#include "platform/midi/midi_out.h"

HINSTANCE instanceHandle = nullptr;

namespace {

constexpr LPCSTR windowClassName = "Velorin";

// The templates the program cannot work without. The toolbar's bitmap and
// the help file are not among them: without either the program still works.
//   type       number
const std::array<NeededResource, 6> neededResources{{
    {RT_MENU, mainMenuResource},
    {RT_DIALOG, styleDialogResource},
    {RT_DIALOG, aboutDialogResource},
    {RT_DIALOG, tempoDialogResource},
    {RT_DIALOG, voicesDialogResource},
    {RT_DIALOG, keyDialogResource},
}};

void registerWindowClass(HINSTANCE instance)
{
    WNDCLASSEXA windowClass{};
    windowClass.cbSize = sizeof(WNDCLASSEXA);
    windowClass.style = CS_HREDRAW | CS_VREDRAW;
    windowClass.lpfnWndProc = mainWindowProc;
    windowClass.cbClsExtra = 0;
    windowClass.cbWndExtra = 0;
    windowClass.hInstance = instance;
    windowClass.hIcon = LoadIconA(nullptr, IDI_APPLICATION);
    windowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    windowClass.lpszMenuName = MAKEINTRESOURCEA(mainMenuResource);
    windowClass.lpszClassName = windowClassName;
    windowClass.hIconSm = LoadIconA(nullptr, IDI_APPLICATION);
    RegisterClassExA(&windowClass);
}

}  // namespace

// The module handle is kept before the window is created, not after: the
// window's WM_CREATE already loads the toolbar's bitmap from this module.
HWND startUp(HINSTANCE instance, int showCommand)
{
    startLoadingSynth();
    registerWindowClass(instance);
    instanceHandle = instance;
    HWND window = CreateWindowExA(0, windowClassName, "Velorin", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                                  CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr,
                                  instance, nullptr);
    ShowWindow(window, showCommand);
    UpdateWindow(window);
    resetCommandStates(GetMenu(window));
    if (window != nullptr) watchOutputFailures(window);
    setPlayWindow(window);
    initSettings();
    return window;
}

int runMessageLoop()
{
    MSG message;
    while (GetMessageA(&message, nullptr, 0, 0)) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
    return static_cast<int>(message.wParam);
}

// Without its window the program could not be used nor closed, and the loop
// would wait for ever: it says so and ends with a failure instead. Without
// its menu or its dialogs it would open a window that cannot work: a broken
// installation is told before any window opens.
int WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int showCommand)
{
    std::array<char, 2048> problem{};
    if (checkModuleResources(instance, neededResources.data(), static_cast<int>(neededResources.size()),
                             problem.data(), static_cast<int>(problem.size())) == FALSE) {
        MessageBoxA(nullptr, problem.data(), "Velorin", MB_ICONERROR);
        return 1;
    }
    if (startUp(instance, showCommand) == nullptr) {
        MessageBoxA(nullptr, "The main window could not be created.", "Velorin", MB_ICONERROR);
        return 1;
    }
    return runMessageLoop();
}

int runWinMain(int showCommand)
{
    std::string commandLine;
    const int result = WinMain(GetModuleHandleA(nullptr), nullptr, commandLine.data(), showCommand);
    endUiThreadCalls();
    return result;
}
