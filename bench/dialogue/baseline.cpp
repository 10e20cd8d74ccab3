// Baseline for the start-up benchmark: waits for the driver's go, then opens
// a console and writes the same names with the same console calls per line
// as the tool's console layer (attribute fill, character write, cursor; a
// scroll of the whole buffer per line at the window's bottom), then the prompt.
#include <windows.h>

#include <stdio.h>
#include <string.h>

static HANDLE out;
static CONSOLE_SCREEN_BUFFER_INFO screen;
static COORD cursor;

static void scroll_up() {
    SMALL_RECT rect = {0, 1, (SHORT)(screen.dwSize.X - 1), (SHORT)(screen.dwSize.Y - 1)};
    CHAR_INFO fill;
    fill.Char.AsciiChar = ' ';
    fill.Attributes = screen.wAttributes;
    ScrollConsoleScreenBufferA(out, &rect, nullptr, {0, 0}, &fill);
}

static void print(const char* text, bool new_line) {
    DWORD n = (DWORD)strlen(text), done;
    if (n) {
        FillConsoleOutputAttribute(out, screen.wAttributes, n, cursor, &done);
        WriteConsoleOutputCharacterA(out, text, n, cursor, &done);
        cursor.X = (SHORT)(cursor.X + n);
    }
    if (new_line) {
        cursor.X = 0;
        if (cursor.Y < screen.srWindow.Bottom)
            cursor.Y++;
        else
            scroll_up();
    }
    SetConsoleCursorPosition(out, cursor);
}

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    int count = atoi(argv[2]);
    HANDLE go = OpenEventA(SYNCHRONIZE, FALSE, argv[1]);
    if (!go || WaitForSingleObject(go, 60000) != WAIT_OBJECT_0) return 3;
    FreeConsole();
    AllocConsole();
    out = GetStdHandle(STD_OUTPUT_HANDLE);
    GetConsoleScreenBufferInfo(out, &screen);
    cursor = screen.dwCursorPosition;
    print("", true);
    char name[32];
    for (int i = 1; i <= count; i++) {
        snprintf(name, sizeof name, "export_%d", i);
        print(name, true);
    }
    print("Enter the function to call: ", false);
    Sleep(INFINITE);
    return 0;
}
