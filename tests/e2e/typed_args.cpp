// Functions that show where each argument typed after their name arrived:
// weighted sums, whose digits tell the arguments apart, the value as it came
// or its high half, a text's length or one of its bytes. One writes to the
// console, so that a run shows whether it was called at all.
#include <windows.h>

#include <stdint.h>

// Ten times the second plus the first: 21 for "1 2", 12 for "2 1".
extern "C" __declspec(dllexport) int32_t weigh2(intptr_t a, intptr_t b) {
    return (int32_t)(a + 10 * b);
}

// Each argument a decimal digit of the result, the first the highest:
// 12345678 for "1 2 3 4 5 6 7 8". One that pops its arguments (stdcall on
// i686) and one that leaves them (cdecl).
#define WEIGH8_BODY                                                                                \
    const intptr_t all[8] = {a, b, c, d, e, f, g, h};                                              \
    int32_t sum = 0;                                                                               \
    for (intptr_t x : all) sum = sum * 10 + (int32_t)x;                                            \
    return sum
extern "C" __declspec(dllexport) int32_t
    __cdecl weigh8(intptr_t a, intptr_t b, intptr_t c, intptr_t d, intptr_t e, intptr_t f,
                   intptr_t g, intptr_t h) {
    WEIGH8_BODY;
}
extern "C" __declspec(dllexport) int32_t
    __stdcall weigh8_stdcall(intptr_t a, intptr_t b, intptr_t c, intptr_t d, intptr_t e, intptr_t f,
                             intptr_t g, intptr_t h) {
    WEIGH8_BODY;
}

// The argument as it came; the tool shows its low 32 bits.
extern "C" __declspec(dllexport) int32_t identity(intptr_t a) {
    return (int32_t)a;
}
// Its high 32 bits on x86-64: -1 for a negative number sign-extended.
extern "C" __declspec(dllexport) int32_t high_half(uint64_t a) {
    return (int32_t)(a >> 32);
}

// A text's length, -1 for a null address; and its byte at `at`.
extern "C" __declspec(dllexport) int32_t text_length(const char* text) {
    if (!text) return -1;
    // Read through a volatile pointer: the loop would become a call of
    // strlen, which a DLL without a C runtime does not have.
    const volatile char* at = text;
    int32_t n = 0;
    while (at[n]) n++;
    return n;
}
extern "C" __declspec(dllexport) int32_t text_byte(const char* text, intptr_t at) {
    return text ? (unsigned char)text[at] : -1;
}

// Writes ten blanks and NOISY at the console's cursor before it returns its
// argument; the tool's result line then comes over the blanks.
extern "C" __declspec(dllexport) int32_t noisy(intptr_t a) {
    DWORD written = 0;
    WriteConsoleA(GetStdHandle(STD_OUTPUT_HANDLE), "          NOISY", 15, &written, nullptr);
    return (int32_t)a;
}

// Two names for "two words" (typed_args.def): the whole line is looked up
// first, so it is called bare, while "two" with an argument is the other.
extern "C" int32_t two_words(void) {
    return 22;
}
extern "C" __declspec(dllexport) int32_t two(intptr_t a) {
    return (int32_t)(1000 + a);
}

// An exported variable: no function, with or without arguments.
extern "C" __declspec(dllexport) int32_t a_variable;
int32_t a_variable = 5;

extern "C" BOOL __stdcall DllEntry(HINSTANCE, DWORD, void*) {
    return TRUE;
}
