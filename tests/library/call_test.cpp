// Calls into functions that break the register rules: after each, the
// caller's kept registers and stack pointer must be what they were, the
// direction flag clear, and the result the function's own.
//
// The caller here is a few lines of machine code: it loads a known value into
// every register a caller keeps, calls lib_call_address (or the thunk
// itself), and notes what it finds in them afterwards before it gives its
// own caller's values back. Compiled code could not see a damaged register:
// it would only misbehave later, somewhere else, or not at all.
#include "runtime/library/call_thunk.h"
#include "runtime/library/library.h"

#include "runtime/library/library_testing.h"

#include "tests/support/runtime_fixture.h"

#include <windows.h>

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <string>

namespace {

const uintptr_t DIRECTION_FLAG = 0x400;

#if defined(__i386__)
const int KEPT = 4; // EBX, ESI, EDI, EBP
const char* const kept_names[KEPT] = {"ebx", "esi", "edi", "ebp"};
const uintptr_t kept_values[KEPT] = {0x5E5E0001, 0x5E5E0002, 0x5E5E0003, 0x5E5E0004};
const int XMM_KEPT = 0;
#elif defined(__x86_64__)
const int KEPT = 8; // RBX, RBP, RDI, RSI, R12 to R15
const char* const kept_names[KEPT] = {"rbx", "rbp", "rdi", "rsi", "r12", "r13", "r14", "r15"};
const uintptr_t kept_values[KEPT] = {0x5E5E5E5E00000001, 0x5E5E5E5E00000002, 0x5E5E5E5E00000003,
                                     0x5E5E5E5E00000004, 0x5E5E5E5E00000005, 0x5E5E5E5E00000006,
                                     0x5E5E5E5E00000007, 0x5E5E5E5E00000008};
const int XMM_KEPT = 10;    // XMM6 to XMM15
#endif

// What the checking caller is given and what it notes. The machine code
// below addresses the fields by offset; the static_asserts hold the two
// together.
struct CallCheck {
    uintptr_t target; // lib_call_address or lib_call_thunk
    uintptr_t address;
    uintptr_t args;
    uintptr_t count;
    uintptr_t sp_before; // at the call
    uintptr_t sp_after;  // right after it
    uintptr_t flags;
    uintptr_t result;
    uintptr_t kept[8]; // the kept registers after the call
#if defined(__i386__)
    uintptr_t chain_before; // %fs:0, the head of the frame handler chain, at the call
    uintptr_t chain_after;  // and right after it
#elif defined(__x86_64__)
    uint8_t xmm_in[10][16]; // loaded into XMM6 to XMM15 before the call
    uint8_t xmm_out[10][16];
#endif
};
CallCheck check __asm__("dllpeek_call_check") __attribute__((used));

#if defined(__i386__)
static_assert(offsetof(CallCheck, kept) == 32 && offsetof(CallCheck, chain_before) == 64,
              "offsets as the caller uses them");

// cdecl, no parameters: everything goes through `check`.
extern "C" __attribute__((naked)) void call_checked(void) {
    __asm__ volatile("pushl %ebp\n\t"
                     "pushl %ebx\n\t"
                     "pushl %esi\n\t"
                     "pushl %edi\n\t"
                     "pushl dllpeek_call_check+12\n\t"
                     "pushl dllpeek_call_check+8\n\t"
                     "pushl dllpeek_call_check+4\n\t"
                     "movl $0x5E5E0001, %ebx\n\t"
                     "movl $0x5E5E0002, %esi\n\t"
                     "movl $0x5E5E0003, %edi\n\t"
                     "movl $0x5E5E0004, %ebp\n\t"
                     "movl %fs:0, %eax\n\t"
                     "movl %eax, dllpeek_call_check+64\n\t"
                     "movl %esp, dllpeek_call_check+16\n\t"
                     "call *dllpeek_call_check\n\t"
                     "movl %esp, dllpeek_call_check+20\n\t"
                     "movl %eax, dllpeek_call_check+28\n\t"
                     "movl %ebx, dllpeek_call_check+32\n\t"
                     "movl %esi, dllpeek_call_check+36\n\t"
                     "movl %edi, dllpeek_call_check+40\n\t"
                     "movl %ebp, dllpeek_call_check+44\n\t"
                     "movl %fs:0, %eax\n\t"
                     "movl %eax, dllpeek_call_check+68\n\t"
                     // Our own stack pointer back, whatever came back, so a
                     // damaged one shows as a failure rather than a crash.
                     "movl dllpeek_call_check+16, %esp\n\t"
                     "pushfl\n\t"
                     "popl dllpeek_call_check+24\n\t"
                     "cld\n\t"
                     "addl $12, %esp\n\t"
                     "popl %edi\n\t"
                     "popl %esi\n\t"
                     "popl %ebx\n\t"
                     "popl %ebp\n\t"
                     "ret");
}
#elif defined(__x86_64__)
static_assert(offsetof(CallCheck, kept) == 64 && offsetof(CallCheck, xmm_in) == 128 &&
                  offsetof(CallCheck, xmm_out) == 288,
              "offsets as the caller uses them");

// Windows x64 convention, no parameters: everything goes through `check`.
extern "C" __attribute__((naked)) void call_checked(void) {
    __asm__ volatile("pushq %rbx\n\t"
                     "pushq %rbp\n\t"
                     "pushq %rdi\n\t"
                     "pushq %rsi\n\t"
                     "pushq %r12\n\t"
                     "pushq %r13\n\t"
                     "pushq %r14\n\t"
                     "pushq %r15\n\t"
                     "subq $200, %rsp\n\t" // our caller's XMM6-15, a home area, alignment
                     "movups %xmm6, 40(%rsp)\n\t"
                     "movups %xmm7, 56(%rsp)\n\t"
                     "movups %xmm8, 72(%rsp)\n\t"
                     "movups %xmm9, 88(%rsp)\n\t"
                     "movups %xmm10, 104(%rsp)\n\t"
                     "movups %xmm11, 120(%rsp)\n\t"
                     "movups %xmm12, 136(%rsp)\n\t"
                     "movups %xmm13, 152(%rsp)\n\t"
                     "movups %xmm14, 168(%rsp)\n\t"
                     "movups %xmm15, 184(%rsp)\n\t"
                     "movups dllpeek_call_check+128(%rip), %xmm6\n\t"
                     "movups dllpeek_call_check+144(%rip), %xmm7\n\t"
                     "movups dllpeek_call_check+160(%rip), %xmm8\n\t"
                     "movups dllpeek_call_check+176(%rip), %xmm9\n\t"
                     "movups dllpeek_call_check+192(%rip), %xmm10\n\t"
                     "movups dllpeek_call_check+208(%rip), %xmm11\n\t"
                     "movups dllpeek_call_check+224(%rip), %xmm12\n\t"
                     "movups dllpeek_call_check+240(%rip), %xmm13\n\t"
                     "movups dllpeek_call_check+256(%rip), %xmm14\n\t"
                     "movups dllpeek_call_check+272(%rip), %xmm15\n\t"
                     "movabsq $0x5E5E5E5E00000001, %rbx\n\t"
                     "movabsq $0x5E5E5E5E00000002, %rbp\n\t"
                     "movabsq $0x5E5E5E5E00000003, %rdi\n\t"
                     "movabsq $0x5E5E5E5E00000004, %rsi\n\t"
                     "movabsq $0x5E5E5E5E00000005, %r12\n\t"
                     "movabsq $0x5E5E5E5E00000006, %r13\n\t"
                     "movabsq $0x5E5E5E5E00000007, %r14\n\t"
                     "movabsq $0x5E5E5E5E00000008, %r15\n\t"
                     // Every bit of XMM0 to XMM3 set: the argument
                     // registers the thunk promises to clear.
                     "pcmpeqd %xmm0, %xmm0\n\t"
                     "pcmpeqd %xmm1, %xmm1\n\t"
                     "pcmpeqd %xmm2, %xmm2\n\t"
                     "pcmpeqd %xmm3, %xmm3\n\t"
                     "movq dllpeek_call_check+8(%rip), %rcx\n\t"
                     "movq dllpeek_call_check+16(%rip), %rdx\n\t"
                     "movq dllpeek_call_check+24(%rip), %r8\n\t"
                     "movq %rsp, dllpeek_call_check+32(%rip)\n\t"
                     "call *dllpeek_call_check(%rip)\n\t"
                     "movq %rsp, dllpeek_call_check+40(%rip)\n\t"
                     "movq %rax, dllpeek_call_check+56(%rip)\n\t"
                     "movq %rbx, dllpeek_call_check+64(%rip)\n\t"
                     "movq %rbp, dllpeek_call_check+72(%rip)\n\t"
                     "movq %rdi, dllpeek_call_check+80(%rip)\n\t"
                     "movq %rsi, dllpeek_call_check+88(%rip)\n\t"
                     "movq %r12, dllpeek_call_check+96(%rip)\n\t"
                     "movq %r13, dllpeek_call_check+104(%rip)\n\t"
                     "movq %r14, dllpeek_call_check+112(%rip)\n\t"
                     "movq %r15, dllpeek_call_check+120(%rip)\n\t"
                     "movups %xmm6, dllpeek_call_check+288(%rip)\n\t"
                     "movups %xmm7, dllpeek_call_check+304(%rip)\n\t"
                     "movups %xmm8, dllpeek_call_check+320(%rip)\n\t"
                     "movups %xmm9, dllpeek_call_check+336(%rip)\n\t"
                     "movups %xmm10, dllpeek_call_check+352(%rip)\n\t"
                     "movups %xmm11, dllpeek_call_check+368(%rip)\n\t"
                     "movups %xmm12, dllpeek_call_check+384(%rip)\n\t"
                     "movups %xmm13, dllpeek_call_check+400(%rip)\n\t"
                     "movups %xmm14, dllpeek_call_check+416(%rip)\n\t"
                     "movups %xmm15, dllpeek_call_check+432(%rip)\n\t"
                     // Our own stack pointer back, whatever came back, so a
                     // damaged one shows as a failure rather than a crash.
                     "movq dllpeek_call_check+32(%rip), %rsp\n\t"
                     "pushfq\n\t"
                     "popq dllpeek_call_check+48(%rip)\n\t"
                     "cld\n\t"
                     "movups 40(%rsp), %xmm6\n\t"
                     "movups 56(%rsp), %xmm7\n\t"
                     "movups 72(%rsp), %xmm8\n\t"
                     "movups 88(%rsp), %xmm9\n\t"
                     "movups 104(%rsp), %xmm10\n\t"
                     "movups 120(%rsp), %xmm11\n\t"
                     "movups 136(%rsp), %xmm12\n\t"
                     "movups 152(%rsp), %xmm13\n\t"
                     "movups 168(%rsp), %xmm14\n\t"
                     "movups 184(%rsp), %xmm15\n\t"
                     "addq $200, %rsp\n\t"
                     "popq %r15\n\t"
                     "popq %r14\n\t"
                     "popq %r13\n\t"
                     "popq %r12\n\t"
                     "popq %rsi\n\t"
                     "popq %rdi\n\t"
                     "popq %rbp\n\t"
                     "popq %rbx\n\t"
                     "ret");
}
#endif

// The checking caller's run with `check` filled in: holds every kept
// register, the stack pointer, the direction flag and (on i686) the head of
// the frame handler chain to what they must be; gives the whole result.
uintptr_t run_checked(void) {
#if defined(__x86_64__)
    for (int i = 0; i < XMM_KEPT; i++)
        for (int j = 0; j < 16; j++) check.xmm_in[i][j] = (uint8_t)(0xA0 + i * 16 + j);
#endif
    call_checked();
    EXPECT_EQ(check.sp_after, check.sp_before) << "stack pointer";
    for (int i = 0; i < KEPT; i++) EXPECT_EQ(check.kept[i], kept_values[i]) << kept_names[i];
#if defined(__x86_64__)
    for (int i = 0; i < XMM_KEPT; i++)
        EXPECT_EQ(memcmp(check.xmm_in[i], check.xmm_out[i], 16), 0) << "xmm" << i + 6;
#endif
    EXPECT_EQ(check.flags & DIRECTION_FLAG, 0u) << "direction flag";
#if defined(__i386__)
    // A head left pointing into the thunk's dead frame sends the next
    // exception of the thread through whatever the stack holds there.
    EXPECT_EQ(check.chain_after, check.chain_before) << "fs:0";
#endif
    return check.result;
}

typedef int32_t (*CallRoute)(const void* address, const uint32_t* args, uint32_t count);
typedef int32_t (*WideRoute)(const void* address, const uintptr_t* args, uint32_t count);

// Calls `address` through the route at `target` from the checking caller,
// every kept register held to what it must be; gives the result.
int32_t checked_run(uintptr_t target, const void* address, const void* args, uint32_t count) {
    memset(&check, 0, sizeof check);
    check.target = target;
    check.address = (uintptr_t)address;
    check.args = (uintptr_t)args;
    check.count = count;
    return (int32_t)run_checked();
}
int32_t checked_call(const void* address, const uint32_t* args, uint32_t count,
                     CallRoute route = lib_call_address) {
    return checked_run((uintptr_t)route, address, args, count);
}
int32_t checked_call_wide(const void* address, const uintptr_t* args, uint32_t count,
                          WideRoute route = lib_call_address_wide) {
    return checked_run((uintptr_t)route, address, args, count);
}
// The guarded system call from the checking caller, with two pointer-sized
// arguments (its third is whatever the caller leaves there, which a
// function of two ignores).
uintptr_t checked_system_call(const void* function, uintptr_t arg1, uintptr_t arg2) {
    memset(&check, 0, sizeof check);
    check.target = (uintptr_t)&lib_system_call;
    check.address = (uintptr_t)function;
    check.args = arg1;
    check.count = arg2;
    return run_checked();
}

// A callee that calls again through the thunk while its own call is in
// flight; the outer call must still come back to its caller.
int32_t nested_call(void) {
#if defined(__i386__)
    const char* clobber_all = "clobber_all_ret20";
#elif defined(__x86_64__)
    const char* clobber_all = "clobber_all_ret40";
#endif
    return lib_call(1, clobber_all, nullptr, 0) + lib_call(1, clobber_all, nullptr, 0) + 1;
}

struct HostileCase {
    const char* name; // null: nested_call
    uint32_t count;
    uint32_t args[LIB_CALL_MAX_ARGS];
    int32_t want;
};
const HostileCase hostile_cases[] = {
#if defined(__i386__)
    {"clobber_ebx", 0, {}, 7},
    {"clobber_esi", 0, {}, 7},
    {"clobber_edi", 0, {}, 7},
    {"zero_ebp", 0, {}, 7},
    {"clobber_all_ret20", 0, {}, 7},
    {"clobber_all_ret20", 2, {1, 2}, 7}, // pops more than was pushed, with arguments too
    {"lower_esp", 0, {}, 7},
    // The most arguments a call takes, and the whole room promised above them
    // read as zero and written over: a shorter room puts the thunk's frame,
    // from which it restores its caller, under those writes.
    {"room_above_most_args", LIB_CALL_MAX_ARGS, {}, 7},
#elif defined(__x86_64__)
    {"clobber_rbx", 0, {}, 7},
    {"clobber_rbp", 0, {}, 7},
    {"clobber_rdi", 0, {}, 7},
    {"clobber_rsi", 0, {}, 7},
    {"clobber_r12", 0, {}, 7},
    {"clobber_r13", 0, {}, 7},
    {"clobber_r14", 0, {}, 7},
    {"clobber_r15", 0, {}, 7},
    {"clobber_xmm", 0, {}, 7},
    {"clobber_all_ret40", 0, {}, 7},
    {"misalign_rsp", 0, {}, 7},
    {"home_area_zero", 0, {}, 7},
    {"home_area_zero", 4, {1, 2, 3, 4}, 7}, // register arguments are not spilled there
    {"wide_result", 0, {}, 5},              // the low 32 bits of RAX
    {"xmm_args_zero", 0, {}, 7},            // XMM0 to XMM3 cleared, though the caller set them
#endif
    // The stack pointer at the call is 16-byte aligned whatever the number of
    // stack arguments; three counts of different residues, so that a thunk
    // aligning to 8 bytes misses on at least one, however its own caller's
    // stack lies.
    {"aligned_at_call", 0, {}, 7},
    {"aligned_at_call", 5, {1, 2, 3, 4, 5}, 7},
    {"aligned_at_call", 6, {1, 2, 3, 4, 5, 6}, 7},
    {"leave_df_set", 0, {}, 7},
    // Writing over its parameters writes into the pad, not into the caller.
    {"scribble_params", 0, {}, 7},
    {"scribble_params", 8, {1, 2, 3, 4, 5, 6, 7, 8}, 7},
    // Each argument where the convention puts it; missing ones read as 0;
    // 32-bit arguments zero-extended.
    {"eight_digits", 8, {1, 2, 3, 4, 5, 6, 7, 8}, 12345678},
    {"eight_digits", 5, {1, 2, 3, 4, 5}, 12345000},
    {"eight_digits", 2, {1, 2}, 12000000},
    {"eight_digits", 0, {}, 0},
    {"eight_digits", 8, {~6u, ~6u, ~6u, ~6u, ~6u, ~6u, ~6u, ~6u}, 99999999},
    {nullptr, 0, {}, 15}, // nested: 7 + 7 + 1
};

class CallTest : public RuntimeTest {};

// Through the thunk alone as well: lib_call_address is compiled code, which
// keeps whatever kept register it uses itself, and so would hide one that the
// thunk does not put back. The wide routes get each case's arguments
// zero-extended.
struct RouteCase {
    const char* name;
    CallRoute route; // null: `wide`
    WideRoute wide;
};
const RouteCase routes[] = {{"lib_call_address", lib_call_address, nullptr},
                            {"lib_call_address_wide", nullptr, lib_call_address_wide},
                            {"lib_call_thunk", nullptr, lib_call_thunk}};

TEST_F(CallTest, CallerKeepsItsRegistersWhateverTheCalleeDoes) {
    ASSERT_NE(lib_open(1, fixture_path("lib_hostile_calls.dll").c_str()), 0);
    for (const RouteCase& r : routes)
        for (const HostileCase& c : hostile_cases) {
            SCOPED_TRACE(std::string(c.name ? c.name : "nested") + " with " +
                         std::to_string(c.count) + " arguments through " + r.name);
            const void* address = c.name ? lib_symbol(1, c.name) : (const void*)&nested_call;
            ASSERT_NE(address, nullptr);
            uintptr_t wide[LIB_CALL_MAX_ARGS];
            for (uint32_t i = 0; i < LIB_CALL_MAX_ARGS; i++) wide[i] = c.args[i];
            EXPECT_EQ(r.route ? checked_call(address, c.args, c.count, r.route)
                              : checked_call_wide(address, wide, c.count, r.wide),
                      c.want);
        }
}

// Arguments as wide as an address arrive whole, each in its place, to a
// function that pops them (stdcall on i686) and to one that leaves them
// (cdecl), and the caller's stack comes back sound either way; those not
// given read as 0. Each value has its top bit set and differs from the others
// in every byte, so a half lost, a sign-extension or a swap shows.
TEST_F(CallTest, WideArgumentsArriveWholeInTheirPlaces) {
    ASSERT_NE(lib_open(1, fixture_path("lib_wide_args.dll").c_str()), 0);
    uint64_t* noted = (uint64_t*)lib_symbol(1, "noted");
    ASSERT_NE(noted, nullptr);
    uintptr_t args[16];
    for (int i = 0; i < 16; i++)
        args[i] = (uintptr_t)(0xF0E0D0C0B0A09080ull - 0x0101010101010101ull * (uint64_t)i);
    const WideRoute wide_routes[] = {lib_call_address_wide, lib_call_thunk};
    for (const char* name : {"note_sixteen", "note_sixteen_cdecl"})
        for (WideRoute route : wide_routes)
            for (uint32_t count : {16u, 5u, 4u, 1u, 0u}) {
                SCOPED_TRACE(std::string(name) + " with " + std::to_string(count) +
                             (route == lib_call_thunk ? " through the thunk" : ""));
                memset(noted, 0xEE, 16 * sizeof *noted);
                EXPECT_EQ(checked_call_wide(lib_symbol(1, name), args, count, route), 16);
                for (uint32_t i = 0; i < 16; i++)
                    EXPECT_EQ(noted[i], i < count ? (uint64_t)args[i] : 0u) << "argument " << i + 1;
            }
}

#if defined(__x86_64__)
// The first four arguments come in XMM0 to XMM3 as well, where a function of
// floating-point parameters reads them; those not given read as 0 there too.
TEST_F(CallTest, WideArgumentsAlsoInTheXmmRegisters) {
    ASSERT_NE(lib_open(1, fixture_path("lib_wide_args.dll").c_str()), 0);
    uint64_t* noted = (uint64_t*)lib_symbol(1, "noted");
    const void* address = lib_symbol(1, "note_doubles");
    ASSERT_NE(noted, nullptr);
    ASSERT_NE(address, nullptr);
    // 1.0, -2.0, the smallest denormal, and a normal double of mixed bits.
    const uintptr_t args[4] = {0x3FF0000000000000, 0xC000000000000000, 0x0000000000000001,
                               0x123456789ABCDEF0};
    for (uint32_t count : {4u, 2u}) {
        SCOPED_TRACE(count);
        memset(noted, 0xEE, 4 * sizeof *noted);
        EXPECT_EQ(checked_call_wide(address, args, count), 4);
        for (uint32_t i = 0; i < 4; i++)
            EXPECT_EQ(noted[i], i < count ? (uint64_t)args[i] : 0u) << "xmm" << i;
    }
}
#endif

// An exception the callee leaves unhandled ends the call with result 0 and
// its code noted; the caller's registers and stack pointer come back as
// after a return, and the next call runs as usual. Each case runs twice: a
// first catch must leave nothing behind that breaks a second.
struct ExceptionCase {
    const char* name;
    uint32_t code;
};
const ExceptionCase exception_cases[] = {
    {"read_null", 0xC0000005},
    {"write_null", 0xC0000005},
    {"fault_in_callee", 0xC0000005},
    {"illegal_instruction", 0xC000001D},
    {"divide_by_zero", 0xC0000094},
    {"breakpoint", 0x80000003},
    {"raise_noncontinuable", 0xE0000001},
    {"raise_as_stub", 0x80000100},
    {"overflow_stack", 0xC00000FD},
};

TEST_F(CallTest, UnhandledExceptionEndsOnlyTheCall) {
    ASSERT_NE(lib_open(1, fixture_path("lib_faults.dll").c_str()), 0);
    for (int round = 0; round < 2; round++) {
        for (const ExceptionCase& c : exception_cases) {
            SCOPED_TRACE(std::string(c.name) + " round " + std::to_string(round));
            const void* address = lib_symbol(1, c.name);
            ASSERT_NE(address, nullptr);
            EXPECT_EQ(checked_call(address, nullptr, 0), 0);
            EXPECT_EQ(lib_call_exception(), c.code);
            // One the callee raises and handles itself stays its own, also
            // beside the 64-bit thunk's vectored handler, which is asked first.
            EXPECT_EQ(lib_call(1, "probe_unmapped", nullptr, 0), 1);
            EXPECT_EQ(lib_call_exception(), 0u);
        }
    }
}

#if defined(__x86_64__)
// The system's search passes a callee without unwind codes (Wine's stubs)
// as a leaf: it takes each slot of the callee's frame in turn for a return
// address, until one lies in code. The frame is stack the callee never
// wrote, stale from earlier calls; should a slot there hold an address
// inside a function with a frame of its own, the search unwinds that
// function's frame instead and misses the thunk. Here every stale slot holds
// such an address.
__attribute__((noinline)) void* return_address_here(void) {
    return __builtin_return_address(0);
}
__attribute__((noinline)) void leave_code_addresses_on_the_stack(void) {
    volatile uintptr_t slots[2048];
    uintptr_t address = (uintptr_t)return_address_here();
    for (volatile uintptr_t& slot : slots) slot = address;
}

TEST_F(CallTest, StubOverStaleCodeAddressesEndsOnlyTheCall) {
    ASSERT_NE(lib_open(1, fixture_path("lib_faults.dll").c_str()), 0);
    const void* address = lib_symbol(1, "raise_as_stub");
    ASSERT_NE(address, nullptr);
    leave_code_addresses_on_the_stack();
    EXPECT_EQ(lib_call_address(address, nullptr, 0), 0);
    EXPECT_EQ(lib_call_exception(), 0x80000100u);
}
#endif

// The guarded lookup gives its caller's registers back as a call does, also
// when the system faulted under it (on the name table of lib_many_names,
// which claims 0x7fffffff names), and a lookup that returns gives the
// system's whole result.
TEST_F(CallTest, GuardedLookupKeepsTheCallersRegisters) {
    HMODULE damaged = (HMODULE)lib_open(1, fixture_path("damaged/lib_many_names.dll").c_str());
    HMODULE sound = (HMODULE)lib_open(2, fixture_path("lib_faults.dll").c_str());
    ASSERT_NE(damaged, nullptr);
    ASSERT_NE(sound, nullptr);
    const void* lookup = (const void*)&GetProcAddress;
    for (int round = 0; round < 2; round++) {
        SCOPED_TRACE(round);
        EXPECT_EQ(checked_system_call(lookup, (uintptr_t)damaged, (uintptr_t) "A"), 0u);
        EXPECT_EQ(lib_system_exception(), 0xC0000005u);
        EXPECT_EQ(checked_system_call(lookup, (uintptr_t)sound, (uintptr_t) "read_null"),
                  (uintptr_t)GetProcAddress(sound, "read_null"));
        EXPECT_EQ(lib_system_exception(), 0u);
    }
}

// Callees of the whole-result and x87 cases: machine code, so that what
// each leaves in the result register and on the x87 stack is exact.
extern "C" uintptr_t result_all_bits(void);
extern "C" void x87_one(void);   // 2.5 on the stack, as a double result comes
extern "C" void x87_three(void); // three values, 0 on top
extern "C" void x87_none(void);  // an empty stack, as an integer result leaves it
#if defined(__i386__)
__asm__(".globl _result_all_bits\n_result_all_bits:\n\tmovl $0x89ABCDEF, %eax\n\tret\n"
        ".globl _x87_one\n_x87_one:\n\tpushl $0x40040000\n\tpushl $0\n\tfldl (%esp)\n"
        "\taddl $8, %esp\n\tret\n"
        ".globl _x87_three\n_x87_three:\n\tfld1\n\tfld1\n\tfldz\n\tret\n"
        ".globl _x87_none\n_x87_none:\n\tmovl $4, %eax\n\tret\n");
#else
__asm__(".globl result_all_bits\nresult_all_bits:\n\tmovabsq $0x123456789ABCDEF0, %rax\n\tret\n"
        ".globl x87_one\nx87_one:\n\tmovl $4, %eax\n\tret\n"
        ".globl x87_three\nx87_three:\n\tmovl $4, %eax\n\tret\n"
        ".globl x87_none\nx87_none:\n\tmovl $4, %eax\n\tret\n");
#endif

// The whole result register is kept beside the low 32 bits the call gives.
// On i686 a value left on the x87 stack is read and the stack emptied: a
// call leaving three values shows the top one, and the next call leaving
// none shows none (the two below were not left for it), as does every call
// on x86-64, whose floating results come in XMM0.
TEST_F(CallTest, WholeResultAndX87Stack) {
    const uintptr_t none[1] = {0};
    EXPECT_EQ(lib_call_address_wide((const void*)result_all_bits, none, 0),
              (int32_t)(uint32_t)(sizeof(void*) == 8 ? 0x9ABCDEF0u : 0x89ABCDEFu));
    EXPECT_EQ(lib_call_result(),
              sizeof(void*) == 8 ? (uintptr_t)0x123456789ABCDEF0ull : (uintptr_t)0x89ABCDEFu);
    const bool x87 = sizeof(void*) == 4;
    struct X87Case {
        void (*callee)(void);
        bool floating;
        double value;
    } cases[] = {{x87_one, x87, 2.5},  {x87_none, false, 0}, {x87_three, x87, 0},
                 {x87_none, false, 0}, {x87_one, x87, 2.5},  {x87_none, false, 0}};
    for (const X87Case& c : cases) {
        double value = -1;
        lib_call_address_wide((const void*)c.callee, none, 0);
        EXPECT_EQ(lib_call_floating(&value), c.floating);
        if (c.floating) {
            EXPECT_EQ(value, c.value);
        }
        // And the stack is as the convention wants it for the caller: every
        // register empty (tag word all ones).
        uint16_t env[14];
        __asm__ volatile("fnstenv %0" : "=m"(env));
        __asm__ volatile("fldcw %0" : : "m"(env[0])); // fnstenv masks exceptions
        EXPECT_EQ(env[4], 0xFFFF) << "tag word";
    }
}

} // namespace
