// call_thunk.h: the machine code that calls into a library, and the guarded
// call into the system's loader. library.cpp checks the address, the count
// and the array; the thunk does the call itself and hides from the caller
// whatever the callee does to the registers the caller keeps and to the
// stack pointer.
#pragma once

#include <stdint.h>

// Most arguments the thunk's frame holds; the zeroed pad above them has
// room for as many again. The library module lets no call through with
// more (LIB_CALL_MAX_ARGS, held to this number).
enum : uint32_t { LIB_THUNK_MAX_ARGS = 64 };

// Calls `address` with `count` address-wide arguments, args[0] first
// (stdcall or cdecl order on i686; on x86-64 the four argument registers,
// each copied to its XMM register too, and then the stack), and gives back
// the low 32 bits of the result register. The whole register stays for
// lib_call_result, and on i686 a value the callee left on the x87 stack for
// lib_call_floating; that stack is empty again afterwards. Needs count <=
// LIB_THUNK_MAX_ARGS and args valid for count entries.
extern "C" int32_t lib_call_thunk(const void* address, const uintptr_t* args, uint32_t count);
// The thunk with what a call needs around it: an exception the callee leaves
// unhandled, a stack overflow included, ends the call with result 0 and its
// code for lib_guarded_exception, and the stack gets its guard page back.
int32_t lib_call_guarded(const void* address, const uintptr_t* args, uint32_t count);
// The code of the exception that ended the last lib_call_guarded to come
// back, or 0 when its callee returned.
uint32_t lib_guarded_exception(void);

// Calls a system function (WINAPI) that takes up to three pointer-sized
// arguments, unused ones 0, and gives its whole result; an exception raised
// under the call that nothing below handles ends it with result 0 instead,
// ERROR_NOACCESS as the last error and its code kept for
// lib_system_exception. For the system's lookup and load, which fault on
// some damaged images. Needs `function` to be one.
uintptr_t lib_system_call(const void* function, uintptr_t arg1, uintptr_t arg2, uintptr_t arg3);
// The code of the exception that ended the last lib_system_call, or 0
// when its function returned.
uint32_t lib_system_exception(void);
