// completion.h: what a Tab at the prompt makes of the text typed so far, T,
// from the listed names handed in one at a time. Pure logic without any
// platform header, so that it also builds natively for tests and fuzzing.
//
// The names are not kept: each Tab walks them again and hands every one to
// completion_take, in the order listed. The candidates are the names that
// begin with T, byte for byte; when none does and T is not empty, the names
// that hold T anywhere. The completion only reads the caller's line, which
// holds T; what the Tab gives it is built in a block of the completion's
// own, `room` bytes: what every name beginning with T continues with, or the
// first name that holds T. Nothing is written outside that block, whatever
// the names.
#pragma once

#include <stdint.h>

struct Completion {
    const char* line;     // the caller's line, which begins with T; only read
    char* block;          // what the Tab gives: behind T, or the one name holding T
    uint32_t typed;       // bytes of T
    uint32_t room;        // bytes the line may hold; as many in `block`
    uint32_t common;      // bytes in `block` that every name beginning with T has behind T
    uint32_t part_size;   // bytes in `block` of the first name that holds T
    uint32_t begin_count; // names that begin with T, counted up to 2
    uint32_t part_count;  // names that hold T, counted up to 2 while none begins with it
    bool refused;         // T holds a blank: arguments follow the name, nothing completes
};

// Begins a Tab over the line holding `typed` bytes (T), which may hold up
// to `room` bytes, with `block`, `room` bytes of the caller's for the
// completion to build in. T is cut to the room.
void completion_begin(Completion* completion, const char* line, uint32_t typed, uint32_t room,
                      char* block);
// Takes one listed name of `size` bytes (any bytes, NUL included, count as
// the name's); an empty one is no name and changes nothing.
void completion_take(Completion* completion, const char* name, uint32_t size);
// After the walk: the bytes the Tab adds to the line, `*size` of them (0 for
// none), and in `*replace` whether they take the place of T. What every
// name beginning with T continues with behind T (the rest of the name when
// there is one), as far as the room holds it; when none begins with T but
// exactly one holds it, that name, which replaces T; else nothing.
const char* completion_addition(const Completion* completion, uint32_t* size, bool* replace);
// After the walk: true when two or more names are candidates.
bool completion_several(const Completion* completion);
// After the walk: true when the name is one of its candidates (it begins
// with T, or when no name did, it holds T). An empty name never is.
bool completion_is_candidate(const Completion* completion, const char* name, uint32_t size);
// After the walk, once the caller's line has taken the addition and holds
// `line_size` bytes: makes the record what a walk over that line would
// leave, so that a Tab right after it needs no walk to know what it does,
// and gives true. False where only a walk can tell: the line replaced by the
// one name that holds T, or one that did not take the whole addition.
bool completion_settle(Completion* completion, uint32_t line_size);
