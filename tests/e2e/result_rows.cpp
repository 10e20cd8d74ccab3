// Functions whose results and arguments the rows below the result line
// show: texts of each kind and texts that are none, addresses that must not
// be read, a 64-bit value, floating results, floating arguments that come
// back as integers, and functions that fill buffers and cells.
#include <windows.h>

#include <stdint.h>

#define EXPORT extern "C" __declspec(dllexport)

EXPORT const char* version_text(void) {
    return "rows 1.2.3";
}
EXPORT const char* utf8_text(void) {
    return "caf\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac";
}
EXPORT const wchar_t* wide_text(void) {
    return L"wide";
}
// A text with a control byte, whose bytes are no UTF-16 text either: the
// tab stands at an even offset with the NUL behind it, a unit below U+0020.
EXPORT const char* control_text(void) {
    alignas(2) static const char text[] = "tab here\t";
    return text;
}
// 300 characters: 0123456789 thirty times.
EXPORT const char* long_text(void) {
    static char text[301];
    for (int i = 0; i < 300; i++) text[i] = (char)('0' + i % 10);
    text[300] = 0;
    return text;
}

// A text whose bytes run to the end of a readable page, followed by one
// without access: no NUL can be found where reading is allowed.
EXPORT const char* edge_text(void) {
    char* pages = (char*)VirtualAlloc(nullptr, 8192, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    if (!pages) return nullptr;
    DWORD old;
    VirtualProtect(pages + 4096, 4096, PAGE_NOACCESS, &old);
    for (int i = 4096 - 64; i < 4096; i++) pages[i] = 'x';
    return pages + 4096 - 64;
}
// A text that was given back before its address is returned.
EXPORT const char* freed_text(void) {
    char* page = (char*)VirtualAlloc(nullptr, 4096, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    if (!page) return nullptr;
    lstrcpyA(page, "freed");
    VirtualFree(page, 0, MEM_RELEASE);
    return page;
}
// A text on a guard page: reading it would take the guard.
EXPORT const char* guarded_text(void) {
    char* page = (char*)VirtualAlloc(nullptr, 4096, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    if (!page) return nullptr;
    lstrcpyA(page, "guarded");
    DWORD old;
    VirtualProtect(page, 4096, PAGE_READWRITE | PAGE_GUARD, &old);
    return page;
}

EXPORT int32_t five(void) {
    return 5;
}
EXPORT int32_t minus_one(void) {
    return -1;
}
EXPORT uint64_t wide_value(void) {
    return 0x123456789ABCDEF0ull;
}
EXPORT double three_and_a_half(void) {
    return 3.5;
}
EXPORT double a_tenth(void) {
    return 0.1;
}
EXPORT double small_negative(void) {
    return -2.5e-07;
}
EXPORT float a_float(void) {
    return 0.375f;
}

// Floating arguments, each shown where it arrived by an integer result.
EXPORT int32_t thousand_times(double a) {
    return (int32_t)(a * 1000);
}
EXPORT int32_t two_doubles(double a, double b) {
    return (int32_t)(a * 100) + (int32_t)b;
}
EXPORT int32_t float_thousand_times(float a) {
    return (int32_t)(a * 1000);
}
EXPORT int32_t mixed(int32_t a, double b, int32_t c) {
    return a * 10000 + (int32_t)(b * 100) * 10 + c;
}

// Buffers and cells filled by the callee.
EXPORT int32_t fill_text(char* buffer, int32_t size) {
    const char text[] = "filled in";
    int32_t i = 0;
    for (; i + 1 < size && text[i]; i++) buffer[i] = text[i];
    if (size > 0) buffer[i] = 0;
    return i;
}
EXPORT int32_t fill_bytes(uint8_t* buffer) {
    buffer[0] = 0x00;
    buffer[1] = 0x01;
    buffer[2] = 0xFE;
    buffer[3] = 0xFF;
    return 4;
}
EXPORT int32_t add_to(int32_t* cell, int32_t n) {
    *cell += n;
    return *cell;
}
EXPORT int32_t set_negative(int64_t* cell) {
    *cell = -7;
    return 0;
}
EXPORT int32_t set_wide(uint64_t* cell) {
    *cell = 0x123456789ull;
    return 0;
}
EXPORT int32_t two_buffers_and_a_cell(char* text, uint8_t* bytes, int32_t* length) {
    fill_text(text, 16);
    bytes[0] = 0xAB;
    bytes[1] = 0xCD;
    *length = 42;
    return 3;
}

// Writes into its buffer, then faults: the call ends with the exception's
// line alone.
EXPORT int32_t fill_then_fault(uint8_t* buffer) {
    buffer[0] = 'x';
    static int32_t* volatile nowhere = nullptr; // read at run time: the compiler keeps the store
    *nowhere = 0;
    return 1;
}

extern "C" BOOL __stdcall DllEntry(HINSTANCE, DWORD, void*) {
    return TRUE;
}
