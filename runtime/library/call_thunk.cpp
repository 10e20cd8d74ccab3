// call_thunk.cpp: the call into a library function, one variant for each
// target, chosen by the compiler's target macro.
//
// A function called through the tool owes it nothing: it may take
// parameters it was not given, pop more or fewer bytes than were pushed,
// and overwrite every register, the ones its convention tells it to keep
// included. So the thunk keeps the caller's registers in its own frame,
// keeps the stack pointer to that frame in a static slot, where no register
// of the callee leads, and takes everything back from there after the call.
//
// One slot is enough because one call is in flight at a time: the tool has
// one thread and calls one function per run. A callee that calls back into
// the thunk (nothing in the tool hands out such a path, but a test does)
// still works: each call keeps the slot's previous value in its frame and
// puts it back before it returns. Two threads calling at once would not:
// the slot belongs to the tool's one thread.
//
// Above the arguments lies a zeroed pad with room for LIB_THUNK_MAX_ARGS more:
// parameters the callee expects but was not given read as 0, and a callee
// writing to its parameters writes into the pad, not into the tool's frame.
//
// A callee may also fault. The thunk's frame carries a frame handler of its
// own, which the system reaches for an exception that the callee left
// unhandled: it notes the code and resumes the thunk behind the call, where
// the frame comes back from the slot as after a return. Exceptions the callee
// handles itself never get here: its own handlers lie nearer on the stack.
// Neither a vectored handler, which sees every exception first, nor the
// process's unhandled-exception filter, which a callee may set for itself,
// would do the same.
//
// The system's own lookup and load go through a second, plainer thunk
// (lib_system_thunk) with the same kind of frame handler: they keep the
// registers as their convention says, but they read the image they are
// given, and Wine's fault on some damaged ones (an export table claiming
// far more names than it holds, an import name outside the image) with
// nothing of their own to catch it.
#include "runtime/library/call_thunk.h"

#include <windows.h>

#include <malloc.h>

#define CALL_TEXT_(x) #x
#define CALL_TEXT(x) CALL_TEXT_(x)

// The stack pointer of the call in flight, pointing at its saved registers.
// The asm name makes the symbol the same on both targets, whatever prefix
// C names get there.
static uintptr_t call_frame __asm__("dllpeek_call_frame") __attribute__((used));
// The code of the exception that ended the last call to come back; 0 when
// the callee returned. Written by the thunk and its handler only.
static uint32_t call_exception __asm__("dllpeek_call_exception") __attribute__((used));
// Where a call that faulted resumes: inside the thunk, behind the call.
extern "C" char call_resume[] __asm__("dllpeek_call_resume");
// The whole result register after the last call that returned (EAX, RAX).
static uintptr_t call_result __asm__("dllpeek_call_result") __attribute__((used));
// i686: 1 when that call left a value on the x87 stack, where float and
// double results come back, and that value; the thunk empties the stack
// after every call, as the convention wants it at a call.
static uint32_t call_floating_present __asm__("dllpeek_call_floating_present")
    __attribute__((used));
static double call_floating __asm__("dllpeek_call_floating") __attribute__((used));

// Ends an exception that reached a thunk's frame handler: the thunk resumes
// at `resume` on its frame, with a result of 0, and the code is noted. An
// unwind passing through the frame is no exception for the thunk to take.
static EXCEPTION_DISPOSITION lib_resume_thunk(EXCEPTION_RECORD* record, CONTEXT* context,
                                              uintptr_t resume, uintptr_t frame, uint32_t* code) {
    if (record->ExceptionFlags & EXCEPTION_UNWIND) return ExceptionContinueSearch;
    *code = record->ExceptionCode;
    // The system refuses to continue an exception raised as noncontinuable
    // and raises another, which comes back here, until the stack runs out.
    // The faulting code is not continued: the thunk resumes on a frame of
    // its own, so the flag is cleared.
    record->ExceptionFlags &= ~(DWORD)EXCEPTION_NONCONTINUABLE;
#if defined(__i386__)
    context->Eip = resume;
    context->Esp = frame;
    context->Eax = 0;
#else
    context->Rip = resume;
    context->Rsp = frame;
    context->Rax = 0;
#endif
    return ExceptionContinueExecution;
}

// The call thunk's frame handler.
extern "C" EXCEPTION_ROUTINE lib_call_caught __asm__("dllpeek_call_caught") __attribute__((used));
extern "C" EXCEPTION_DISPOSITION NTAPI lib_call_caught(EXCEPTION_RECORD* record, void*,
                                                       CONTEXT* context, void*) {
    return lib_resume_thunk(record, context, (uintptr_t)call_resume, call_frame, &call_exception);
}

// The same three for the guarded system call, which keeps a slot, a code
// and a handler of its own: a lookup or load between calls leaves the code
// of the last call as it was.
static uintptr_t system_frame __asm__("dllpeek_system_frame") __attribute__((used));
static uint32_t system_exception __asm__("dllpeek_system_exception") __attribute__((used));
extern "C" char system_resume[] __asm__("dllpeek_system_resume");

extern "C" EXCEPTION_ROUTINE lib_system_caught __asm__("dllpeek_system_caught")
    __attribute__((used));
extern "C" EXCEPTION_DISPOSITION NTAPI lib_system_caught(EXCEPTION_RECORD* record, void*,
                                                         CONTEXT* context, void*) {
    return lib_resume_thunk(record, context, (uintptr_t)system_resume, system_frame,
                            &system_exception);
}

uint32_t lib_system_exception(void) {
    return system_exception;
}

// The guarded system call's machine code, below: the function called with
// the three arguments, its result, or 0 after a fault.
extern "C" uintptr_t lib_system_thunk(const void* function, uintptr_t arg1, uintptr_t arg2,
                                      uintptr_t arg3);

uint32_t lib_guarded_exception(void) {
    return call_exception;
}

// Written by the thunk's machine code alone: read through volatile, so that
// the compiler, which sees no store to them, keeps no value of its own.
uintptr_t lib_call_result(void) {
    return call_exception ? 0 : *(volatile uintptr_t*)&call_result;
}

bool lib_call_floating(double* value) {
    if (call_exception || !*(volatile uint32_t*)&call_floating_present) return false;
    *value = *(volatile double*)&call_floating;
    return true;
}

// The loader's lock, as the process environment block names it. Wine's
// loader holds it while it looks a name up or loads a file; when either
// faults, nothing below gives it back. The block's address is read from the
// thread's own block (TEB.ProcessEnvironmentBlock) by hand: the compiler's
// intrinsic for it trips its own bounds warning.
static CRITICAL_SECTION* lib_loader_lock(void) {
    const BYTE* peb;
#if defined(__i386__)
    __asm__("movl %%fs:0x30, %0" : "=r"(peb));
    const size_t at = 0xA0; // PEB.LoaderLock
#else
    __asm__("movq %%gs:0x60, %0" : "=r"(peb));
    const size_t at = 0x110;
#endif
    return *(CRITICAL_SECTION* const*)(peb + at);
}

// How many times this thread holds the lock: 0 when another or none does.
static LONG lib_lock_depth(const CRITICAL_SECTION* lock) {
    if (!lock || (DWORD)(uintptr_t)lock->OwningThread != GetCurrentThreadId()) return 0;
    return lock->RecursionCount;
}

// The loader's lock is given back as often as the fault left it taken:
// held, it would stop every thread that starts or ends later (under Wine
// the next thread start waits for ever) and every load on another thread.
// What else the fault left half done stays so; only this thread, which goes
// on, could have met it. A call that returns keeps its result and last
// error as the system set them.
uintptr_t lib_system_call(const void* function, uintptr_t arg1, uintptr_t arg2, uintptr_t arg3) {
    CRITICAL_SECTION* lock = lib_loader_lock();
    LONG held = lib_lock_depth(lock);
    uintptr_t result = lib_system_thunk(function, arg1, arg2, arg3);
    if (!lib_system_exception()) return result;
    while (lib_lock_depth(lock) > held) LeaveCriticalSection(lock);
    SetLastError(ERROR_NOACCESS);
    return 0;
}

#if defined(__x86_64__)
// A stack overflow is reported with what is left of the stack's guard page
// as the room to report it in. Under Wine 8 that is enough for a 32-bit
// frame handler but not for the 64-bit search, which runs out of room before
// it reaches the thunk's frame; Wine then ends the thread, and the tool would
// sit at the typed name for ever. A vectored handler is asked before any
// frame is searched, with little stack, so for the time of a call one takes
// a stack overflow in flight, and that alone: every other exception goes to
// the frame handlers, the callee's own first. The price is that a callee
// cannot handle an overflow of its own stack itself.
static LONG NTAPI lib_call_overflow(EXCEPTION_POINTERS* pointers) {
    EXCEPTION_RECORD* record = pointers->ExceptionRecord;
    if (record->ExceptionCode != (DWORD)STATUS_STACK_OVERFLOW || !call_frame)
        return EXCEPTION_CONTINUE_SEARCH;
    lib_call_caught(record, nullptr, pointers->ContextRecord, nullptr);
    return EXCEPTION_CONTINUE_EXECUTION;
}
#endif

int32_t lib_call_guarded(const void* address, const uintptr_t* args, uint32_t count) {
#if defined(__x86_64__)
    void* overflow = AddVectoredExceptionHandler(1, lib_call_overflow);
#endif
    int32_t result = lib_call_thunk(address, args, count);
#if defined(__x86_64__)
    if (overflow) RemoveVectoredExceptionHandler(overflow);
#endif
    // A stack overflow used up the stack's guard page. Without a new one the
    // next overflow meets the stack's end unannounced, and the system ends a
    // process that has no room left to be told (Wine with exit code 0).
    if (call_exception == (uint32_t)STATUS_STACK_OVERFLOW) _resetstkoflw();
    return result;
}

#if defined(__i386__)

// Bytes of the zeroed pad: one 4-byte stack slot per argument a call may take.
#define CALL_PAD_SIZE 256
static_assert(CALL_PAD_SIZE == LIB_THUNK_MAX_ARGS * 4, "the pad holds the most arguments");

// The thunk's frame, in bytes from the stack pointer kept in the slot: its
// record in the thread's chain of frame handlers (the chain's previous head
// at %fs:0, then the handler), the slot's previous value, the four registers
// the caller keeps, the return address and the thunk's own three parameters
// (cdecl).
#define FRAME_CHAIN 0
#define FRAME_HANDLER 4
#define FRAME_OUTER 8
#define FRAME_EDI 12
#define FRAME_ESI 16
#define FRAME_EBX 20
#define FRAME_EBP 24
#define FRAME_RETURN 28
#define FRAME_ADDRESS 32
#define FRAME_ARGS 36
#define FRAME_COUNT 40
static_assert(FRAME_RETURN == FRAME_EBP + 4 && FRAME_ADDRESS == FRAME_RETURN + 4 &&
                  FRAME_COUNT == FRAME_ARGS + 4 && FRAME_EBP == FRAME_OUTER + 4 * 4 &&
                  FRAME_OUTER == FRAME_HANDLER + 4,
              "the pushes lay out the frame");

// Both thunks' way in: the registers the caller keeps, the slot's previous
// value and a record in the chain of frame handlers for `handler` pushed,
// the chain's head and `slot` pointed at them, and EBX too (the frame, until
// the call).
// clang-format off
#define THUNK_ENTER(slot, handler) \
    "pushl %ebp\n\t" \
    "pushl %ebx\n\t" \
    "pushl %esi\n\t" \
    "pushl %edi\n\t" \
    "pushl " slot "\n\t" \
    "pushl $" handler "\n\t" \
    "pushl %fs:0\n\t" \
    "movl %esp, %fs:0\n\t" \
    "movl %esp, " slot "\n\t" \
    "movl %esp, %ebx\n\t"
// clang-format on
// And their way out, whatever the callee popped or overwrote: the frame
// comes from the slot, the direction flag is cleared, the chain's head, the
// slot and the kept registers are put back.
// clang-format off
#define THUNK_LEAVE(slot) \
    "movl " slot ", %esp\n\t" \
    "cld\n\t" \
    "popl %fs:0\n\t" \
    "addl $4, %esp\n\t" /* the handler */ \
    "popl " slot "\n\t" \
    "popl %edi\n\t" \
    "popl %esi\n\t" \
    "popl %ebx\n\t" \
    "popl %ebp\n\t"
// clang-format on

// At the call the stack is 16-byte aligned. After it the direction flag is
// cleared again: a callee may return with it set, and compiled code, the
// copies the compiler writes as rep movs included, counts on it being clear.
// The chain's head is put back from the frame whatever the callee left there.
extern "C" __attribute__((naked, used)) int32_t lib_call_thunk(const void*, const uintptr_t*,
                                                               uint32_t) {
    // clang-format off
    __asm__ volatile(
        // The pushes lay out the frame as FRAME_* names it.
        THUNK_ENTER("dllpeek_call_frame", "dllpeek_call_caught")
        "movl " CALL_TEXT(FRAME_COUNT) "(%ebx), %edx\n\t"
        "leal 0(,%edx,4), %eax\n\t"
        "subl %eax, %esp\n\t"
        "subl $" CALL_TEXT(CALL_PAD_SIZE) ", %esp\n\t"
        "andl $-16, %esp\n\t"
        "movl %esp, %edi\n\t"                   // zero from here up to the frame
        "movl %ebx, %ecx\n\t"
        "subl %esp, %ecx\n\t"
        "shrl $2, %ecx\n\t"
        "xorl %eax, %eax\n\t"
        "cld\n\t"
        "rep stosl\n\t"
        "movl %esp, %edi\n\t"                   // the arguments at the bottom
        "movl " CALL_TEXT(FRAME_ARGS) "(%ebx), %esi\n\t"
        "movl %edx, %ecx\n\t"
        "rep movsl\n\t"
        "call *" CALL_TEXT(FRAME_ADDRESS) "(%ebx)\n\t"
        "movl $0, dllpeek_call_exception\n\t"
        "movl %eax, dllpeek_call_result\n\t"
        // A float or double result is on the x87 stack; fxam tells an empty
        // ST(0) by C3 and C0 set, C2 clear.
        "movl $0, dllpeek_call_floating_present\n\t"
        "fxam\n\t"
        "fnstsw %ax\n\t"
        "andl $0x4500, %eax\n\t"
        "cmpl $0x4100, %eax\n\t"
        "je 4f\n\t"
        "fstpl dllpeek_call_floating\n\t"
        "movl $1, dllpeek_call_floating_present\n"
        "4:\n\t"
        "movl dllpeek_call_result, %eax\n"
        // A call that faulted resumes here, with EAX 0 (lib_call_caught).
        "dllpeek_call_resume:\n\t"
        THUNK_LEAVE("dllpeek_call_frame")
        // Whatever the callee left on the x87 stack goes: each register
        // freed and the top rotated back to where it was, the exception
        // flags cleared; EAX is kept.
        "ffree %st(0)\n\tfincstp\n\tffree %st(0)\n\tfincstp\n\t"
        "ffree %st(0)\n\tfincstp\n\tffree %st(0)\n\tfincstp\n\t"
        "ffree %st(0)\n\tfincstp\n\tffree %st(0)\n\tfincstp\n\t"
        "ffree %st(0)\n\tfincstp\n\tffree %st(0)\n\tfincstp\n\t"
        "fnclex\n\t"
        "ret");
    // clang-format on
}

// The guarded system call's frame: as the call thunk's up to its return
// address, then its own four parameters (cdecl). The function is WINAPI
// (stdcall): it pops what it takes, and the frame comes back from the slot
// whatever it popped.
#define SYSTEM_FUNCTION 32
#define SYSTEM_ARG1 36
#define SYSTEM_ARG2 40
#define SYSTEM_ARG3 44
static_assert(SYSTEM_FUNCTION == FRAME_RETURN + 4 && SYSTEM_ARG3 == SYSTEM_FUNCTION + 3 * 4,
              "the parameters follow the return address");

extern "C" __attribute__((naked, used)) uintptr_t lib_system_thunk(const void*, uintptr_t,
                                                                   uintptr_t, uintptr_t) {
    // clang-format off
    __asm__ volatile(
        THUNK_ENTER("dllpeek_system_frame", "dllpeek_system_caught")
        "andl $-16, %esp\n\t"                  // aligned at the call, after three pushes
        "subl $4, %esp\n\t"
        "pushl " CALL_TEXT(SYSTEM_ARG3) "(%ebx)\n\t"
        "pushl " CALL_TEXT(SYSTEM_ARG2) "(%ebx)\n\t"
        "pushl " CALL_TEXT(SYSTEM_ARG1) "(%ebx)\n\t"
        "call *" CALL_TEXT(SYSTEM_FUNCTION) "(%ebx)\n\t"
        "movl $0, dllpeek_system_exception\n"
        // A call that faulted resumes here, with EAX 0 (lib_system_caught).
        "dllpeek_system_resume:\n\t"
        THUNK_LEAVE("dllpeek_system_frame")
        "ret");
    // clang-format on
}

#elif defined(__x86_64__)

// The thunk's frame, in bytes from the stack pointer kept in the slot: the
// 32-byte home area, the stack arguments, the zeroed pad, XMM6 to XMM15, the
// slot's previous value, the eight general registers the caller keeps, the
// return address. Its size is fixed, so that unwind codes describe it whole
// (see below).
#define FRAME_HOME 0
#define FRAME_STACK_ARGS 32
#define CALL_ARGS_SIZE 512 // one 8-byte slot per argument a call may take
#define FRAME_PAD 544
#define CALL_PAD_SIZE 512
#define FRAME_XMM 1056
#define FRAME_ZEROED_QWORDS 132 // home area, arguments and pad
#define FRAME_ALLOC 1216        // what the prologue's sub takes: all of the above
#define FRAME_OUTER 1216
#define FRAME_R15 1224
#define FRAME_RBX 1280
#define FRAME_RETURN 1288
// Stack below the frame that is zeroed before the call: where the callee's
// own frame will lie. The system's search passes a callee without unwind
// codes (Wine's stub of a function it does not implement has a frame of 0x28
// bytes and none) as a leaf, taking each slot of its frame in turn for the
// return address until one lies in code. Left stale, a slot may hold the
// address of code in a function with a frame (the tool's earlier calls into
// the system leave such addresses there), and the search would unwind that
// frame instead and miss the thunk's: Wine then ends the process. Less than
// a page, so that the lowest store meets at worst the stack's guard page.
#define STALE_ZEROED_QWORDS 256
static_assert(CALL_ARGS_SIZE == LIB_THUNK_MAX_ARGS * 8 && CALL_PAD_SIZE == LIB_THUNK_MAX_ARGS * 8,
              "the frame holds the most arguments and as many again");
static_assert(FRAME_PAD == FRAME_STACK_ARGS + CALL_ARGS_SIZE &&
                  FRAME_XMM == FRAME_PAD + CALL_PAD_SIZE && FRAME_ALLOC == FRAME_XMM + 160 &&
                  FRAME_OUTER == FRAME_ALLOC && FRAME_R15 == FRAME_OUTER + 8 &&
                  FRAME_RBX == FRAME_R15 + 7 * 8 && FRAME_RETURN == FRAME_RBX + 8 &&
                  FRAME_ZEROED_QWORDS * 8 == FRAME_XMM && FRAME_ALLOC % 16 == 0 &&
                  FRAME_XMM % 16 == 0,
              "the pushes lay out the frame");

// Both thunks' way in, the prologue with its unwind codes: the eight
// general registers the caller keeps, the previous value of `slot`, an
// allocation of `alloc` bytes with XMM6 to XMM15 saved at `xmm` in it, then
// `handler` as the frame handler and `slot` pointed at the frame.
// clang-format off
#define THUNK_ENTER(slot, alloc, xmm, handler) \
    "pushq %rbx\n\t" \
    ".seh_pushreg %rbx\n\t" \
    "pushq %rbp\n\t" \
    ".seh_pushreg %rbp\n\t" \
    "pushq %rdi\n\t" \
    ".seh_pushreg %rdi\n\t" \
    "pushq %rsi\n\t" \
    ".seh_pushreg %rsi\n\t" \
    "pushq %r12\n\t" \
    ".seh_pushreg %r12\n\t" \
    "pushq %r13\n\t" \
    ".seh_pushreg %r13\n\t" \
    "pushq %r14\n\t" \
    ".seh_pushreg %r14\n\t" \
    "pushq %r15\n\t" \
    ".seh_pushreg %r15\n\t" \
    "pushq " slot "(%rip)\n\t" \
    ".seh_stackalloc 8\n\t" \
    "subq $" CALL_TEXT(alloc) ", %rsp\n\t" \
    ".seh_stackalloc " CALL_TEXT(alloc) "\n\t" \
    "movups %xmm6, " CALL_TEXT(xmm) "(%rsp)\n\t" \
    ".seh_savexmm %xmm6, " CALL_TEXT(xmm) "\n\t" \
    "movups %xmm7, " CALL_TEXT(xmm) "+16(%rsp)\n\t" \
    ".seh_savexmm %xmm7, " CALL_TEXT(xmm) "+16\n\t" \
    "movups %xmm8, " CALL_TEXT(xmm) "+32(%rsp)\n\t" \
    ".seh_savexmm %xmm8, " CALL_TEXT(xmm) "+32\n\t" \
    "movups %xmm9, " CALL_TEXT(xmm) "+48(%rsp)\n\t" \
    ".seh_savexmm %xmm9, " CALL_TEXT(xmm) "+48\n\t" \
    "movups %xmm10, " CALL_TEXT(xmm) "+64(%rsp)\n\t" \
    ".seh_savexmm %xmm10, " CALL_TEXT(xmm) "+64\n\t" \
    "movups %xmm11, " CALL_TEXT(xmm) "+80(%rsp)\n\t" \
    ".seh_savexmm %xmm11, " CALL_TEXT(xmm) "+80\n\t" \
    "movups %xmm12, " CALL_TEXT(xmm) "+96(%rsp)\n\t" \
    ".seh_savexmm %xmm12, " CALL_TEXT(xmm) "+96\n\t" \
    "movups %xmm13, " CALL_TEXT(xmm) "+112(%rsp)\n\t" \
    ".seh_savexmm %xmm13, " CALL_TEXT(xmm) "+112\n\t" \
    "movups %xmm14, " CALL_TEXT(xmm) "+128(%rsp)\n\t" \
    ".seh_savexmm %xmm14, " CALL_TEXT(xmm) "+128\n\t" \
    "movups %xmm15, " CALL_TEXT(xmm) "+144(%rsp)\n\t" \
    ".seh_savexmm %xmm15, " CALL_TEXT(xmm) "+144\n\t" \
    ".seh_handler " handler ", @except\n\t" \
    ".seh_endprologue\n\t" \
    "movq %rsp, " slot "(%rip)\n\t"
// clang-format on
// And their way out, whatever the callee popped or overwrote: the frame
// comes from the slot, the direction flag is cleared, and all that the
// prologue saved is put back.
// clang-format off
#define THUNK_LEAVE(slot, alloc, xmm) \
    "movq " slot "(%rip), %rsp\n\t" \
    "cld\n\t" \
    "movups " CALL_TEXT(xmm) "(%rsp), %xmm6\n\t" \
    "movups " CALL_TEXT(xmm) "+16(%rsp), %xmm7\n\t" \
    "movups " CALL_TEXT(xmm) "+32(%rsp), %xmm8\n\t" \
    "movups " CALL_TEXT(xmm) "+48(%rsp), %xmm9\n\t" \
    "movups " CALL_TEXT(xmm) "+64(%rsp), %xmm10\n\t" \
    "movups " CALL_TEXT(xmm) "+80(%rsp), %xmm11\n\t" \
    "movups " CALL_TEXT(xmm) "+96(%rsp), %xmm12\n\t" \
    "movups " CALL_TEXT(xmm) "+112(%rsp), %xmm13\n\t" \
    "movups " CALL_TEXT(xmm) "+128(%rsp), %xmm14\n\t" \
    "movups " CALL_TEXT(xmm) "+144(%rsp), %xmm15\n\t" \
    "addq $" CALL_TEXT(alloc) ", %rsp\n\t" \
    "popq " slot "(%rip)\n\t" \
    "popq %r15\n\t" \
    "popq %r14\n\t" \
    "popq %r13\n\t" \
    "popq %r12\n\t" \
    "popq %rsi\n\t" \
    "popq %rdi\n\t" \
    "popq %rbp\n\t" \
    "popq %rbx\n\t"
// clang-format on

// The arguments are 64 bits each: the first four in RCX, RDX, R8 and R9, and
// the same bits in XMM0 to XMM3, where a callee taking a floating-point or
// vector argument in that place reads it (and a variadic one may read
// either); the rest on the stack after the home area. Argument registers not
// used are zero, XMM0 to XMM3 included, so a callee that expects more reads
// 0 there as on the stack. At the call RSP is 16-byte aligned. After it the
// direction flag is cleared again (see the i686 variant).
//
// On x86-64 the system finds frame handlers through the unwind codes of the
// functions on the stack, not through a chain. The tool is built without
// unwind tables, so the thunk writes its own (the .seh_ lines): the prologue
// and its handler. The system unwinds the callee (a function without unwind
// codes counts as a leaf with its return address on top) to the thunk, whose
// handler then ends the search; nothing above the thunk needs unwinding.
extern "C" __attribute__((naked, used)) int32_t lib_call_thunk(const void*, const uintptr_t*,
                                                               uint32_t) {
    // clang-format off
    __asm__ volatile(
        // The pushes lay out the frame as FRAME_* names it. On entry RSP is
        // 8 off a multiple of 16; after nine pushes and the allocation it is
        // aligned.
        ".seh_proc lib_call_thunk\n\t"
        THUNK_ENTER("dllpeek_call_frame", FRAME_ALLOC, FRAME_XMM, "dllpeek_call_caught")
        "movq %rcx, %r11\n\t"                   // the address
        "movq %rdx, %rsi\n\t"                   // the arguments
        "movl %r8d, %r10d\n\t"                  // their count, zero-extended
        "movq %rsp, %rdi\n\t"                   // zero the home area, the arguments, the pad
        "movl $" CALL_TEXT(FRAME_ZEROED_QWORDS) ", %ecx\n\t"
        "xorl %eax, %eax\n\t"
        "cld\n\t"
        "rep stosq\n\t"
        "leaq -" CALL_TEXT(STALE_ZEROED_QWORDS) "*8(%rsp), %rdi\n\t" // and the stack below
        "movl $" CALL_TEXT(STALE_ZEROED_QWORDS) ", %ecx\n\t"
        "rep stosq\n\t"
        // args[4] on go to the stack slots after the home area.
        "leaq " CALL_TEXT(FRAME_STACK_ARGS) "(%rsp), %rdi\n\t"
        "leaq 32(%rsi), %rdx\n\t"
        "movl %r10d, %ecx\n\t"
        "subl $4, %ecx\n\t"
        "jbe 2f\n"
        "1:\n\t"
        "movq (%rdx), %rax\n\t"
        "movq %rax, (%rdi)\n\t"
        "addq $8, %rdx\n\t"
        "addq $8, %rdi\n\t"
        "decl %ecx\n\t"
        "jnz 1b\n"
        "2:\n\t"
        // args[0] to args[3] to the registers, each only if it was given.
        "xorl %ecx, %ecx\n\t"
        "xorl %edx, %edx\n\t"
        "xorl %r8d, %r8d\n\t"
        "xorl %r9d, %r9d\n\t"
        "cmpl $1, %r10d\n\t"
        "jb 3f\n\t"
        "movq 0(%rsi), %rcx\n\t"
        "cmpl $2, %r10d\n\t"
        "jb 3f\n\t"
        "movq 8(%rsi), %rdx\n\t"
        "cmpl $3, %r10d\n\t"
        "jb 3f\n\t"
        "movq 16(%rsi), %r8\n\t"
        "cmpl $4, %r10d\n\t"
        "jb 3f\n\t"
        "movq 24(%rsi), %r9\n"
        "3:\n\t"
        // movq clears the upper half of each XMM register.
        "movq %rcx, %xmm0\n\t"
        "movq %rdx, %xmm1\n\t"
        "movq %r8, %xmm2\n\t"
        "movq %r9, %xmm3\n\t"
        "call *%r11\n\t"
        "movl $0, dllpeek_call_exception(%rip)\n\t"
        "movq %rax, dllpeek_call_result(%rip)\n"
        // A call that faulted resumes here, with RAX 0 (lib_call_caught).
        "dllpeek_call_resume:\n\t"
        THUNK_LEAVE("dllpeek_call_frame", FRAME_ALLOC, FRAME_XMM)
        "ret\n\t"
        ".seh_endproc");
    // clang-format on
}

// The guarded system call's frame, in bytes from the stack pointer kept in
// the slot: the 32-byte home area, XMM6 to XMM15, the slot's previous value,
// the eight general registers the caller keeps, the return address. A fault
// resumes the thunk with the registers as the faulting code left them, so
// all that the caller keeps comes back from here.
#define SYSTEM_XMM 32
#define SYSTEM_ALLOC 192 // what the prologue's sub takes: the home area and XMM6 to XMM15
static_assert(SYSTEM_ALLOC == SYSTEM_XMM + 160 && SYSTEM_ALLOC % 16 == 0 && SYSTEM_XMM % 16 == 0,
              "the pushes lay out the frame");

// The function's arguments move up one register (RCX is the function), R9
// is zero; unwind codes and handler as for the call thunk.
extern "C" __attribute__((naked, used)) uintptr_t lib_system_thunk(const void*, uintptr_t,
                                                                   uintptr_t, uintptr_t) {
    // clang-format off
    __asm__ volatile(
        // On entry RSP is 8 off a multiple of 16; after nine pushes and the
        // allocation it is aligned.
        ".seh_proc lib_system_thunk\n\t"
        THUNK_ENTER("dllpeek_system_frame", SYSTEM_ALLOC, SYSTEM_XMM, "dllpeek_system_caught")
        "movq %rcx, %rax\n\t"
        "movq %rdx, %rcx\n\t"
        "movq %r8, %rdx\n\t"
        "movq %r9, %r8\n\t"
        "xorl %r9d, %r9d\n\t"
        "call *%rax\n\t"
        "movl $0, dllpeek_system_exception(%rip)\n"
        // A call that faulted resumes here, with RAX 0 (lib_system_caught).
        "dllpeek_system_resume:\n\t"
        THUNK_LEAVE("dllpeek_system_frame", SYSTEM_ALLOC, SYSTEM_XMM)
        "ret\n\t"
        ".seh_endproc");
    // clang-format on
}

#else
#error "the call thunk is written for i686 and x86-64"
#endif
