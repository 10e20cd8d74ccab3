// file.h: files opened under object numbers in four modes, the current file,
// and reading from it: values, blocks and text lines. Nothing here writes to a
// file.
//
// Every open sets current_file (objects.h): to the new handle, or to 0 when the
// open fails. The reading operations act on current_file and behave as without
// a file once it is 0; file_close clears it when it closes the file it holds.
//
// Long lines. A line is built in the work area and keeps the work-area rule: a
// line longer than the room left comes back in pieces. When a result filled
// the work area (work_cursor stands on the area's last byte, str_room() == 1
// after the call), the line's end was not reached and the next file_read_line
// continues the same line, its rest possibly empty; otherwise the line end, if
// any, has been consumed. No byte of the file is dropped at a cut.
#pragma once

#include <windows.h>

#include <stdint.h>

// The open modes: what the file is opened for and who else may open it.
enum : int32_t {
    FILE_MODE_READ = 1,      // an existing file, reading; others may read
    FILE_MODE_UPDATE = 2,    // reading and writing, created if missing; others may read
    FILE_MODE_CREATE = 3,    // writing, created or emptied; others may read
    FILE_MODE_EXCLUSIVE = 4, // an existing file, reading and writing; shared with nobody
};

// Opens `file_name` under a table number or NUMBER_ANY in mode 1 to 4. The file
// handle for a table number, the new dynamic object's handle for NUMBER_ANY, 0
// on failure. An older file under the number is closed only once the new one is
// open; after a failure it stays open under the number, but no file is current.
// Another mode opens nothing and changes nothing.
intptr_t file_open_mode(intptr_t number, const char* file_name, int32_t mode);
// file_open_mode in mode 1, 2, 3 and 4.
intptr_t file_open_read(intptr_t number, const char* file_name);
intptr_t file_open_update(intptr_t number, const char* file_name);
intptr_t file_create(intptr_t number, const char* file_name);
intptr_t file_open_exclusive(intptr_t number, const char* file_name);

// Makes the file under the number current if one is open there; gives
// current_file after the call (unchanged, maybe 0, for a number without a file).
HANDLE file_select(intptr_t number);
// -1 when the file under the number has no byte left or cannot be read, else
// 0 (also for a number without a file). Its position is left where it was.
int32_t file_at_end(intptr_t number);

// Sets the current file's position to `position` bytes from its start.
void file_seek(int32_t position);
// The current file's position / size in bytes; -1 without a current file.
int32_t file_position(void);
int32_t file_length(void);

// Reads up to `size` bytes of the current file into the caller's buffer;
// gives the number read, 0 at the end, on a failed read and without a file.
uint32_t file_read_block(void* buffer, uint32_t size);
// The next 1, 2, 4, 4 bytes, little-endian, sign-extended from 8 / 16 bits,
// as they are, as a single-precision float. Bytes missing at the end of the
// file count as 0, so without a file or at its end the value is 0.
int32_t file_read_i8(void);
int32_t file_read_i16(void);
int32_t file_read_i32(void);
float file_read_f32(void);
// Temporary string at work_cursor: the next line without its line end (CR LF,
// a lone CR, LF, a NUL byte or the end of the file). Empty without a file.
// A line cut at the end of the work area continues on the next call (above).
char* file_read_line(void);
