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
// Above the arguments lies a zeroed pad with room for LIB_CALL_MAX_ARGS more:
// parameters the callee expects but was not given read as 0, and a callee
// writing to its parameters writes into the pad, not into the tool's frame.
#include "runtime/library/call_thunk.h"

#include "runtime/library/library.h"

#define CALL_TEXT_(x) #x
#define CALL_TEXT(x) CALL_TEXT_(x)

// The stack pointer of the call in flight, pointing at its saved registers.
// The asm name makes the symbol the same on both targets, whatever prefix
// C names get there.
static uintptr_t call_frame __asm__("dllpeek_call_frame") __attribute__((used));

#if defined(__i386__)

// Bytes of the zeroed pad: one 4-byte stack slot per argument a call may take.
#define CALL_PAD_SIZE 256
static_assert(CALL_PAD_SIZE == LIB_CALL_MAX_ARGS * 4, "the pad holds the most arguments");

// The thunk's frame, in bytes from the stack pointer kept in the slot: the
// slot's previous value, the four registers the caller keeps, the return
// address and the thunk's own three parameters (cdecl).
#define FRAME_OUTER 0
#define FRAME_EDI 4
#define FRAME_ESI 8
#define FRAME_EBX 12
#define FRAME_EBP 16
#define FRAME_RETURN 20
#define FRAME_ADDRESS 24
#define FRAME_ARGS 28
#define FRAME_COUNT 32
static_assert(FRAME_RETURN == FRAME_EBP + 4 && FRAME_ADDRESS == FRAME_RETURN + 4 &&
                  FRAME_COUNT == FRAME_ARGS + 4 && FRAME_EBP == FRAME_OUTER + 4 * 4,
              "the pushes lay out the frame");

// At the call the stack is 16-byte aligned. After it the direction flag is
// cleared again: a callee may return with it set, and compiled code, the
// copies the compiler writes as rep movs included, counts on it being clear.
extern "C" __attribute__((naked, used)) int32_t lib_call_thunk(const void*, const uint32_t*,
                                                               uint32_t) {
    // clang-format off
    __asm__ volatile(
        // The pushes lay out the frame as FRAME_* names it.
        "pushl %ebp\n\t"
        "pushl %ebx\n\t"
        "pushl %esi\n\t"
        "pushl %edi\n\t"
        "pushl dllpeek_call_frame\n\t"
        "movl %esp, dllpeek_call_frame\n\t"
        "movl %esp, %ebx\n\t"                   // the frame, until the call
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
        // Whatever the callee popped or overwrote: the frame comes from the slot.
        "movl dllpeek_call_frame, %esp\n\t"
        "cld\n\t"
        "popl dllpeek_call_frame\n\t"
        "popl %edi\n\t"
        "popl %esi\n\t"
        "popl %ebx\n\t"
        "popl %ebp\n\t"
        "ret");
    // clang-format on
}

#elif defined(__x86_64__)

// Bytes of the zeroed pad above the 32-byte home area: one 8-byte stack slot
// per argument a call may take.
#define CALL_HOME_SIZE 32
#define CALL_PAD_SIZE 512
static_assert(CALL_PAD_SIZE == LIB_CALL_MAX_ARGS * 8, "the pad holds the most arguments");

// The thunk's frame, in bytes from the stack pointer kept in the slot:
// XMM6 to XMM15, the slot's previous value, the eight general registers the
// caller keeps, the return address.
#define FRAME_XMM 0
#define FRAME_XMM_SIZE 160
#define FRAME_OUTER 160
#define FRAME_R15 168
#define FRAME_RBX 224
#define FRAME_RETURN 232
static_assert(FRAME_OUTER == FRAME_XMM + FRAME_XMM_SIZE && FRAME_RETURN == FRAME_RBX + 8 &&
                  FRAME_RBX == FRAME_R15 + 7 * 8,
              "the pushes lay out the frame");

// The arguments are zero-extended to 64 bits: the first four in RCX, RDX, R8
// and R9, the rest on the stack after the home area. Argument registers not
// used are zero, XMM0 to XMM3 included, so a callee that expects more reads
// 0 there as on the stack. At the call RSP is 16-byte aligned. After it the
// direction flag is cleared again (see the i686 variant).
extern "C" __attribute__((naked, used)) int32_t lib_call_thunk(const void*, const uint32_t*,
                                                               uint32_t) {
    // clang-format off
    __asm__ volatile(
        // The pushes lay out the frame as FRAME_* names it. On entry RSP is
        // 8 off a multiple of 16; after nine pushes and the XMM area it is
        // aligned, though the stores do not depend on it.
        "pushq %rbx\n\t"
        "pushq %rbp\n\t"
        "pushq %rdi\n\t"
        "pushq %rsi\n\t"
        "pushq %r12\n\t"
        "pushq %r13\n\t"
        "pushq %r14\n\t"
        "pushq %r15\n\t"
        "pushq dllpeek_call_frame(%rip)\n\t"
        "subq $" CALL_TEXT(FRAME_XMM_SIZE) ", %rsp\n\t"
        "movups %xmm6, 0(%rsp)\n\t"
        "movups %xmm7, 16(%rsp)\n\t"
        "movups %xmm8, 32(%rsp)\n\t"
        "movups %xmm9, 48(%rsp)\n\t"
        "movups %xmm10, 64(%rsp)\n\t"
        "movups %xmm11, 80(%rsp)\n\t"
        "movups %xmm12, 96(%rsp)\n\t"
        "movups %xmm13, 112(%rsp)\n\t"
        "movups %xmm14, 128(%rsp)\n\t"
        "movups %xmm15, 144(%rsp)\n\t"
        "movq %rsp, dllpeek_call_frame(%rip)\n\t"
        "movq %rcx, %r11\n\t"                   // the address
        "movq %rdx, %rsi\n\t"                   // the arguments
        "movl %r8d, %r10d\n\t"                  // their count, zero-extended
        "leaq 0(,%r10,8), %rax\n\t"
        "subq %rax, %rsp\n\t"
        "subq $" CALL_TEXT(CALL_HOME_SIZE + CALL_PAD_SIZE) ", %rsp\n\t"
        "andq $-16, %rsp\n\t"
        "movq %rsp, %rdi\n\t"                   // zero from here up to the frame
        "movq dllpeek_call_frame(%rip), %rcx\n\t"
        "subq %rsp, %rcx\n\t"
        "shrq $3, %rcx\n\t"
        "xorl %eax, %eax\n\t"
        "cld\n\t"
        "rep stosq\n\t"
        // args[4] on go to the stack slots after the home area.
        "leaq " CALL_TEXT(CALL_HOME_SIZE) "(%rsp), %rdi\n\t"
        "leaq 16(%rsi), %rdx\n\t"
        "movl %r10d, %ecx\n\t"
        "subl $4, %ecx\n\t"
        "jbe 2f\n"
        "1:\n\t"
        "movl (%rdx), %eax\n\t"
        "movq %rax, (%rdi)\n\t"
        "addq $4, %rdx\n\t"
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
        "movl 0(%rsi), %ecx\n\t"
        "cmpl $2, %r10d\n\t"
        "jb 3f\n\t"
        "movl 4(%rsi), %edx\n\t"
        "cmpl $3, %r10d\n\t"
        "jb 3f\n\t"
        "movl 8(%rsi), %r8d\n\t"
        "cmpl $4, %r10d\n\t"
        "jb 3f\n\t"
        "movl 12(%rsi), %r9d\n"
        "3:\n\t"
        "xorps %xmm0, %xmm0\n\t"
        "xorps %xmm1, %xmm1\n\t"
        "xorps %xmm2, %xmm2\n\t"
        "xorps %xmm3, %xmm3\n\t"
        "call *%r11\n\t"
        // Whatever the callee popped or overwrote: the frame comes from the slot.
        "movq dllpeek_call_frame(%rip), %rsp\n\t"
        "cld\n\t"
        "movups 0(%rsp), %xmm6\n\t"
        "movups 16(%rsp), %xmm7\n\t"
        "movups 32(%rsp), %xmm8\n\t"
        "movups 48(%rsp), %xmm9\n\t"
        "movups 64(%rsp), %xmm10\n\t"
        "movups 80(%rsp), %xmm11\n\t"
        "movups 96(%rsp), %xmm12\n\t"
        "movups 112(%rsp), %xmm13\n\t"
        "movups 128(%rsp), %xmm14\n\t"
        "movups 144(%rsp), %xmm15\n\t"
        "addq $" CALL_TEXT(FRAME_XMM_SIZE) ", %rsp\n\t"
        "popq dllpeek_call_frame(%rip)\n\t"
        "popq %r15\n\t"
        "popq %r14\n\t"
        "popq %r13\n\t"
        "popq %r12\n\t"
        "popq %rsi\n\t"
        "popq %rdi\n\t"
        "popq %rbp\n\t"
        "popq %rbx\n\t"
        "ret");
    // clang-format on
}

#else
#error "the call thunk is written for i686 and x86-64"
#endif
