// Two functions, the first named so that it sorts first in the export name
// table: the tests make a copy whose first name is empty (damage_pe.py),
// which no linker writes but the system's lookup finds all the same.
#include <stdint.h>

extern "C" __declspec(dllexport) int32_t aaa_seven(void) {
    return 7;
}
extern "C" __declspec(dllexport) int32_t other(void) {
    return 1;
}
