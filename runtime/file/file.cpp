// file.cpp: numbered files and reading from the current file.
// Uses the file table and file_close of objects.h and the work area of
// strings.h; no other module.
#include "runtime/file/file.h"

#include "runtime/objects/objects.h"
#include "runtime/strings/strings.h"

#include <string.h>

struct FileModeFlags {
    DWORD access;
    DWORD share;
    DWORD disposition;
};

// Indexed by mode - 1. Every mode lets others read at most, so of two opens of
// one file only two plain readers can stand side by side.
static const FileModeFlags file_modes[] = {
    {GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING},
    {GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, OPEN_ALWAYS},
    {GENERIC_WRITE, FILE_SHARE_READ, CREATE_ALWAYS},
    {GENERIC_READ | GENERIC_WRITE, 0, OPEN_EXISTING},
};

enum : char { FILE_CR = 13, FILE_LF = 10 };

intptr_t file_open_mode(intptr_t number, const char* file_name, int32_t mode) {
    if (mode < FILE_MODE_READ || mode > FILE_MODE_EXCLUSIVE) return 0;
    const FileModeFlags* flags = &file_modes[mode - 1];
    // The new file is opened while an older one under the number is still
    // open: should the new open fail, the number keeps its file.
    HANDLE handle = CreateFileA(file_name, flags->access, flags->share, nullptr, flags->disposition,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) handle = nullptr;
    current_file = handle;
    if (!handle) return 0;

    HANDLE* slot = table_slot_for_new(table_files(), number);
    if (!slot) {
        // No node, or a table that cannot grow to the number: the handle
        // would belong to nothing and could never be closed.
        CloseHandle(handle);
        current_file = nullptr;
        return 0;
    }
    // The slot's address stays valid here: closing never grows the table.
    file_close(number);
    *slot = handle;
    return number == NUMBER_ANY ? (intptr_t)slot : (intptr_t)handle;
}

intptr_t file_open_read(intptr_t number, const char* file_name) {
    return file_open_mode(number, file_name, FILE_MODE_READ);
}
intptr_t file_open_update(intptr_t number, const char* file_name) {
    return file_open_mode(number, file_name, FILE_MODE_UPDATE);
}
intptr_t file_create(intptr_t number, const char* file_name) {
    return file_open_mode(number, file_name, FILE_MODE_CREATE);
}
intptr_t file_open_exclusive(intptr_t number, const char* file_name) {
    return file_open_mode(number, file_name, FILE_MODE_EXCLUSIVE);
}

HANDLE file_select(intptr_t number) {
    HANDLE* word = table_find(table_files(), number);
    if (word) current_file = *word;
    return current_file;
}

// Reads up to `size` bytes; a failed read counts as the end of the file.
static DWORD file_read(HANDLE handle, void* buffer, DWORD size) {
    DWORD got = 0;
    if (!ReadFile(handle, buffer, size, &got, nullptr)) return 0;
    return got;
}

static void file_step_back(HANDLE handle) {
    SetFilePointer(handle, -1, nullptr, FILE_CURRENT);
}

int32_t file_at_end(intptr_t number) {
    HANDLE* word = table_find(table_files(), number);
    if (!word) return 0;
    unsigned char byte;
    if (file_read(*word, &byte, 1) == 0) return -1;
    file_step_back(*word);
    return 0;
}

void file_seek(int32_t position) {
    if (current_file) SetFilePointer(current_file, position, nullptr, FILE_BEGIN);
}

int32_t file_position(void) {
    if (!current_file) return -1;
    return (int32_t)SetFilePointer(current_file, 0, nullptr, FILE_CURRENT);
}

int32_t file_length(void) {
    if (!current_file) return -1;
    return (int32_t)GetFileSize(current_file, nullptr);
}

uint32_t file_read_block(void* buffer, uint32_t size) {
    if (!current_file) return 0;
    return file_read(current_file, buffer, size);
}

// The next `width` bytes as a little-endian value; bytes that could not be
// read stay 0, so a short read at the end gives the bytes there, zero above.
static uint32_t file_read_value(DWORD width) {
    unsigned char bytes[4] = {0, 0, 0, 0};
    if (current_file) file_read(current_file, bytes, width);
    return (uint32_t)bytes[0] | (uint32_t)bytes[1] << 8 | (uint32_t)bytes[2] << 16 |
           (uint32_t)bytes[3] << 24;
}

int32_t file_read_i8(void) {
    return (int8_t)(uint8_t)file_read_value(1);
}
int32_t file_read_i16(void) {
    return (int16_t)(uint16_t)file_read_value(2);
}
int32_t file_read_i32(void) {
    return (int32_t)file_read_value(4);
}

float file_read_f32(void) {
    uint32_t bits = file_read_value(4);
    float value;
    memcpy(&value, &bits, sizeof value);
    return value;
}

char* file_read_line(void) {
    char* start = str_write("", 0);
    size_t room = str_room();
    if (!current_file || room == 0) return start;
    // At most room - 1 bytes of text: the NUL takes the area's last byte.
    size_t len = 0;
    while (len < room - 1) {
        char byte = 0;
        file_read(current_file, &byte, 1);
        if (byte == 0) break; // a NUL byte, the end of the file or a failed read
        if (byte == FILE_LF) break;
        if (byte == FILE_CR) {
            // CR LF is one line end; any other byte after a lone CR starts
            // the next line and is given back. A CR at the very end has
            // nothing after it to give back.
            char next = 0;
            if (file_read(current_file, &next, 1) == 1 && next != FILE_LF)
                file_step_back(current_file);
            break;
        }
        start[len++] = byte;
    }
    // A line that filled the area stops before its next byte is read: that
    // byte, and the line end after it, are left for the next call.
    start[len] = 0;
    work_cursor = start + len;
    return start;
}
