// The registered window classes. Private to platform/.
#pragma once

#include <string>

#include "platform/ui/user_interface.h"

struct WindowClass {
    std::string name;
    WNDPROC procedure = nullptr;
    HINSTANCE module = nullptr;
    HICON icon = nullptr;
    HCURSOR cursor = nullptr;
    HBRUSH background = nullptr;
    int menuNumber = 0;  // 0: no menu
};

const WindowClass* findWindowClass(LPCSTR name);
