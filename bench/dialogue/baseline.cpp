// Baseline for the start-up benchmark: waits for the driver's go, then opens
// a console and writes as many names with the same console calls per line
// as the tool's console layer, then the prompt.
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

// The calls of the tool's console layer for one text: attribute fill,
// character write, cursor; nothing at all for an empty text.
static void print(const char* text) {
    DWORD n = (DWORD)strlen(text), done;
    if (!n) return;
    FillConsoleOutputAttribute(out, screen.wAttributes, n, cursor, &done);
    WriteConsoleOutputCharacterA(out, text, n, cursor, &done);
    cursor.X = (SHORT)(cursor.X + n);
    SetConsoleCursorPosition(out, cursor);
}

// And for the end of a line: a scroll at the window's bottom, the cursor.
static void new_line() {
    cursor.X = 0;
    if (cursor.Y < screen.srWindow.Bottom)
        cursor.Y++;
    else
        scroll_up();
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
    print("");
    new_line();
    char name[32];
    for (int i = 1; i <= count; i++) {
        snprintf(name, sizeof name, "export_%d", i);
        print(name);
        new_line();
    }
    print("Enter the function to call: ");
    Sleep(INFINITE);
    return 0;
}
