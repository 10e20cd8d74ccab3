// completion.h: what a Tab at the prompt makes of the text typed so far, T,
// from the listed names handed in one at a time. Pure logic without any
// platform header, so that it also builds natively for tests and fuzzing.
//
// The names are not kept: each Tab walks them again and hands every one to
// completion_take, in the order listed. The candidates are the names that
// begin with T, byte for byte; when none does and T is not empty, the names
// that hold T anywhere. The record keeps two blocks of the caller's, each of
// `room` bytes: the line, which holds T and receives behind it what every
// name beginning with T continues with, and one for the first name that
// holds T. Nothing is written outside them, whatever the names.
#pragma once

#include <stdint.h>

struct Completion {
    char* line;           // T, then what every name beginning with T continues with
    char* part;           // the first name that holds T, as far as `room` allows
    uint32_t typed;       // bytes of T
    uint32_t room;        // bytes the line may hold; as many in `part`
    uint32_t common;      // bytes behind T in `line` that every name beginning with T has
    uint32_t part_size;   // bytes in `part`
    uint32_t begin_count; // names that begin with T, counted up to 2
    uint32_t part_count;  // names that hold T, counted up to 2 while none begins with it
    bool refused;         // T holds a blank: arguments follow the name, nothing completes
};

// Begins a Tab over the line holding `typed` bytes (T) in a block of `room`
// bytes, and `part`, another block of `room` bytes. T is cut to the room.
void completion_begin(Completion* completion, char* line, uint32_t typed, uint32_t room,
                      char* part);
// Takes one listed name of `size` bytes (any bytes, NUL included, count as
// the name's); an empty one is no name and changes nothing.
void completion_take(Completion* completion, const char* name, uint32_t size);
// After the walk: the line the Tab leaves and its size in `*size`. T with
// what every name beginning with T continues with (the whole name when
// there is one, as far as the room holds it); when none begins with T but
// exactly one holds it, that name, in `part`; else T, unchanged.
const char* completion_line(const Completion* completion, uint32_t* size);
// After the walk: true when two or more names are candidates.
bool completion_several(const Completion* completion);
// After the walk: true when the name is one of its candidates (it begins
// with T, or when no name did, it holds T). An empty name never is.
bool completion_is_candidate(const Completion* completion, const char* name, uint32_t size);
// After the walk, once the caller's line is what completion_line gave: makes
// the record what a walk over that line would leave, so that a Tab right
// after it needs no walk to know what it does, and gives true. False where
// only a walk can tell: the line replaced by the one name that holds T.
bool completion_settle(Completion* completion);
