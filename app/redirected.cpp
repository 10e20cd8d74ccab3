// redirected.cpp: the listing's file or pipe. Uses kernel32 alone.
#include "app/redirected.h"

#include <string.h>

HANDLE redirected_output(void) {
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD type = GetFileType(out); // FILE_TYPE_UNKNOWN for a null or invalid handle
    return type == FILE_TYPE_DISK || type == FILE_TYPE_PIPE ? out : nullptr;
}

void redirected_write(HANDLE out, const char* bytes, size_t size) {
    DWORD done;
    while (size && WriteFile(out, bytes, (DWORD)size, &done, nullptr) && done) {
        bytes += done;
        size -= done;
    }
}

void redirected_error(const char* text) {
    HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
    redirected_write(error, text, strlen(text));
    redirected_write(error, "\r\n", 2);
}
