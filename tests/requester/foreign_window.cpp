// A window of another process for the requester tests: shows one window
// titled with the command line, brings it to the front, and ends when it is
// closed or after 30 seconds, whichever comes first.
#include <windows.h>

static LRESULT CALLBACK foreign_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_DESTROY) PostQuitMessage(0);
    return DefWindowProcA(window, message, wparam, lparam);
}

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR command_line, int) {
    WNDCLASSA wc = {};
    wc.lpfnWndProc = foreign_proc;
    wc.hInstance = instance;
    wc.lpszClassName = "dllpeek-foreign";
    RegisterClassA(&wc);
    HWND window =
        CreateWindowExA(0, "dllpeek-foreign", command_line, WS_OVERLAPPEDWINDOW | WS_VISIBLE, 500,
                        10, 200, 100, nullptr, nullptr, instance, nullptr);
    SetForegroundWindow(window);
    SetTimer(nullptr, 0, 30000, nullptr);
    MSG msg;
    while (GetMessageA(&msg, nullptr, 0, 0) > 0 && msg.message != WM_TIMER) DispatchMessageA(&msg);
    return 0;
}
