// conversions.h: the C library's number conversions that the pure steps
// use (a decimal read as a double, a double written with a given number of
// digits), as one set of names on both builds. Natively they are the C
// library's own. The tool links msvcrt alone, while MinGW's headers send
// strtod and sprintf to C99 versions in a library of MinGW's: here they
// are bound to msvcrt's exports by their link names instead, whose
// conversions round correctly both ways.
#pragma once

#if defined(__MINGW32__)
#define CONV_TEXT_(x) #x
#define CONV_TEXT(x) CONV_TEXT_(x)
#define CONV_LINK_NAME(name) CONV_TEXT(__USER_LABEL_PREFIX__) #name
extern "C" double conv_strtod(const char* text, char** end) __asm__(CONV_LINK_NAME(strtod));
extern "C" long conv_strtol(const char* text, char** end, int base) __asm__(CONV_LINK_NAME(strtol));
extern "C" int conv_sprintf(char* out, const char* format, ...) __asm__(CONV_LINK_NAME(sprintf));
#else
#include <stdio.h>
#include <stdlib.h>
#define conv_strtod strtod
#define conv_strtol strtol
#define conv_sprintf sprintf
#endif
