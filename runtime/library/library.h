// library.h: dynamic libraries under object numbers, lookup and calls of
// their functions, the walk over the names a loaded module exports, and the
// walk over the exports it has without a name.
//
// Libraries live in the library table of objects.h. Every operation that
// takes a number, lib_open apart, finds the module handle there first; a
// number under which no library is open gives 0 (and changes nothing).
// There is one walk over names for the whole program, not one per library,
// and one over ordinals beside it.
#pragma once

#include <windows.h>

#include <stdint.h>

// Most arguments a call takes; a call asking for more calls nothing.
// The thunk's zeroed pad above the arguments has room for as many again.
enum : uint32_t { LIB_CALL_MAX_ARGS = 64 };

// Most bytes of a system text that lib_error_text takes: far more than any
// message has, far below the 32 KiB at which Wine refuses the buffer.
enum : uint32_t { LIB_ERROR_TEXT_ROOM = 1024 };

// Bounds of the search through a library's import tree: levels below the
// library itself, and module names looked for in all. The search keeps its
// tables on the stack, within one page: the tool has no stack probe.
// LIB_TREE_ENTRIES bounds the entries read of one import directory, so that
// a damaged directory of millions of repeated names ends soon.
enum : uint32_t { LIB_TREE_DEPTH = 8, LIB_TREE_NAMES = 64, LIB_TREE_ENTRIES = 1024 };

// Loads the file (null gives 0) and puts it under the number, a table number
// or NUMBER_ANY; gives the module handle, the new dynamic object's handle for
// NUMBER_ANY, or 0 when the load fails, leaving the old library in place.
// A file named by its full path has its dependencies looked for in its own
// folder first. A load that faults inside the system is a failed load, with
// ERROR_NOACCESS as the last error. Whatever a failed load leaves in the
// loader's lists, faulted or not (the file itself, the rest of an import
// cycle), is never looked up, loaded to run or freed: a later load of it
// fails with ERROR_NOACCESS.
intptr_t lib_open(intptr_t number, const char* file_name);
// Why the last lib_open failed, where an exception raised on its thread
// during the load explains the load's error (the loader fails a load with
// the code of an exception that leaves a DllMain): that code, else 0 (also
// after a load that succeeded). Warnings and errors alone, the last raised.
uint32_t lib_load_exception(void);
// What the delay-load helper raises when it finds no DLL, or no function in
// the DLL it found.
enum : uint32_t { LIB_DELAY_NO_MODULE = 0xC06D007E, LIB_DELAY_NO_FUNCTION = 0xC06D007F };
// Temporary strings at work_cursor, for a load that failed on a delay-load
// failure (lib_load_exception C06D007E: no such DLL; C06D007F: no such
// function in it): the DLL as the importer names it, and for C06D007F the
// function, "#N" for one imported by ordinal; else empty. Cut to 511 bytes.
// The DLL of a C06D007E is named only when a search as the load makes it
// (lib_missing_import's) finds it nowhere: the exception's record is its
// raiser's word, not the helper's.
char* lib_load_delay_module(void);
char* lib_load_delay_function(void);
// The same for a file mapped as an image without running any of its code:
// a DLL of the other machine kind, one whose dependencies are missing or
// whose DllMain refuses. Its names can be walked; nothing of it is looked up
// or called. The result is the mapping's handle as the system gave it; for
// a module that a failed load left behind, which the mapping hands back as
// the module itself, the file laid out as lib_open_layout lays it out.
intptr_t lib_open_image(intptr_t number, const char* file_name);
// The same for a file that neither loads nor maps (a machine kind the system
// does not run): the library module lays the file out itself, headers and
// sections as the loader places them, into a read-only block (image_layout.h)
// and puts that under the number, for the walk alone. Gives the block's
// handle (its address with LIB_LAYOUT_BIT set), or 0 when the file cannot
// be read or is no image. Nothing of it is ever looked up or called.
intptr_t lib_open_layout(intptr_t number, const char* file_name);
// Temporary string at work_cursor: the name, as its importer writes it, of
// the first module in the import tree of the library under the number that
// is found nowhere a load of `file_name` looks (the file's own folder when
// it is a full path, then the system's search order). The tree is searched
// breadth-first through the import directories of the images the system
// maps for each module found, each name once, at most LIB_TREE_DEPTH deep
// and LIB_TREE_NAMES names in all. Empty when every module was found (or
// the bounds were reached first), and for a number without a library.
char* lib_missing_import(intptr_t number, const char* file_name);
// Temporary string at work_cursor: the system's text for the error number
// as it gives it, line break included, or the empty string when it has none
// (or it does not fit LIB_ERROR_TEXT_ROOM or the work area's room). With
// `insert` null an insert stays as the text writes it; otherwise each %1
// becomes `insert`, so only for a text whose one insert is %1.
char* lib_error_text(uint32_t error, const char* insert);
// The module handle under the number (a mapping's as the system gave it, a
// laid-out block's with LIB_LAYOUT_BIT), or 0.
HMODULE lib_handle(intptr_t number);
// The address of the exported function, or 0; a null name gives 0 at once,
// and so does a mapping or a laid-out block. A lookup that faults inside the
// system (on an export table damaged past what the system checks) gives 0.
void* lib_symbol(intptr_t number, const char* name);
// The same, but any name, null included, goes to the system as it is (a
// mapping still gives 0).
void* lib_symbol_direct(intptr_t number, const char* name);
// The address lib_symbol gives when it lies in committed executable memory,
// else 0: an exported variable is no function to call.
void* lib_function(intptr_t number, const char* name);
// Calls the named function with `count` 32-bit arguments (stdcall on i686,
// zero-extended under the x64 convention on x86-64) and gives the low 32
// bits of its result; 0 when it is not exported or the arguments are refused.
int32_t lib_call(intptr_t number, const char* name, const uint32_t* args, uint32_t count);
// Calls the function at the address in the same way; address 0 gives 0.
// Every call survives a callee that pops more or fewer bytes than were
// pushed or overwrites any register its caller keeps, and refuses (0,
// nothing called) more than LIB_CALL_MAX_ARGS arguments or a null argument
// array with a nonzero count. An exception that the callee leaves unhandled
// ends the call, which then gives 0.
int32_t lib_call_address(const void* address, const uint32_t* args, uint32_t count);
// The same with arguments as wide as an address, each passed whole: on
// x86-64 the first four in RCX, RDX, R8 and R9 and the same bits in XMM0 to
// XMM3, the rest on the stack after the home area.
int32_t lib_call_address_wide(const void* address, const uintptr_t* args, uint32_t count);
// The code of the exception that ended the last call to come back, or 0 when
// its callee returned.
uint32_t lib_call_exception(void);
// The whole result register of the last call when it returned (EAX on i686,
// RAX on x86-64, of which the calls above give the low 32 bits); 0 when it
// faulted.
uintptr_t lib_call_result(void);
// i686: true when the last call returned leaving a value on the x87 stack
// (where the convention returns a float or a double, and which it leaves
// empty otherwise); then *value is that value. The stack is emptied after
// every call. Always false on x86-64, whose floating results come back in
// XMM0, which nothing tells apart from a scratch register.
bool lib_call_floating(double* value);

// NumberOfNames of the module's export directory, or 0; the walk is left alone.
uint32_t lib_export_count(intptr_t number);
// -1 when a walk over the module's names has begun; 0 for a number without a
// library, which leaves a walk under way alone. The current export stays.
int32_t lib_exports_begin(intptr_t number);
// -1 when the next export has become current; 0 when the walk has ended or
// the step met an unreadable entry (the walk then stays under way).
int32_t lib_exports_next(void);
// Temporary string at work_cursor: the current export's name, cut to the
// work area's room, or the empty string when there is none or it is unreadable.
char* lib_export_name(void);
// The current export's address, or 0 when there is none or it is unreadable.
void* lib_export_address(void);

// The walk over the exports that have no name, in ascending order of their
// ordinals (export_reader.h: which slots count, and the bounds on a damaged
// table). It is a walk of its own: the walk over names is left alone.
// -1 when a walk has begun; 0 for a number without a library, which leaves
// a walk under way alone. The current export stays.
int32_t lib_ordinals_begin(intptr_t number);
// -1 when the next nameless export has become current; 0 when the walk has
// ended (it is then idle).
int32_t lib_ordinals_next(void);
// The current nameless export's ordinal, or 0 while there has been none.
uint32_t lib_ordinal(void);
// The current nameless export's address, or 0 when there is none or it is
// unreadable.
void* lib_ordinal_address(void);
// What lib_function is for a name, for an ordinal (named or not): the
// address the system's lookup by ordinal gives, when the export table holds
// an export under the ordinal within the walk's bounds and the address lies
// in committed executable memory; else 0 (ordinal 0 and ordinals above
// EXPORT_ORDINAL_MAX too, and a mapping or a laid-out block). A forwarded
// export is found by the system in the module it forwards to.
void* lib_ordinal_function(intptr_t number, uint32_t ordinal);
