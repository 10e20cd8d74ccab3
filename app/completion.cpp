// completion.cpp: the completion of the typed text over a walk of names.
#include "app/completion.h"

#include <string.h>

void completion_begin(Completion* completion, const char* line, uint32_t typed, uint32_t room,
                      char* block) {
    memset(completion, 0, sizeof *completion);
    completion->line = line;
    completion->block = block;
    completion->room = room;
    completion->typed = typed < room ? typed : room;
    // A line that holds a blank has its name complete and arguments behind
    // it: what follows a blank is no name to look for.
    completion->refused = memchr(line, ' ', completion->typed) != nullptr;
}

static bool completion_begins(const Completion* completion, const char* name, uint32_t size) {
    uint32_t typed = completion->typed;
    return size >= typed && (typed == 0 || memcmp(name, completion->line, typed) == 0);
}

// Whether T stands anywhere in the name. T is not empty here. Each place
// where its first byte stands is compared; no place is read past the name.
static bool completion_holds(const Completion* completion, const char* name, uint32_t size) {
    uint32_t typed = completion->typed;
    if (size < typed) return false;
    const char* last = name + (size - typed); // the last place T can begin
    const char* at = name;
    while (at <= last) {
        at = (const char*)memchr(at, completion->line[0], (size_t)(last - at) + 1);
        if (!at) return false;
        if (memcmp(at, completion->line, typed) == 0) return true;
        at++;
    }
    return false;
}

void completion_take(Completion* completion, const char* name, uint32_t size) {
    if (completion->refused || size == 0) return;
    uint32_t typed = completion->typed;
    if (completion_begins(completion, name, size)) {
        // What the name has behind T, as far as the line's room goes. The
        // first such name takes the block from a name holding T kept before.
        const char* rest = name + typed;
        uint32_t rest_size = size - typed;
        uint32_t space = completion->room - typed;
        if (rest_size > space) rest_size = space;
        char* behind = completion->block;
        if (completion->begin_count == 0) {
            memcpy(behind, rest, rest_size);
            completion->common = rest_size;
        } else {
            uint32_t n = 0;
            while (n < completion->common && n < rest_size && behind[n] == rest[n]) n++;
            completion->common = n;
        }
        if (completion->begin_count < 2) completion->begin_count++;
        return;
    }
    // Names that merely hold T count only while none begins with it; the
    // first is kept, for the case that it stays the only one.
    if (completion->begin_count || typed == 0 || completion->part_count >= 2) return;
    if (!completion_holds(completion, name, size)) return;
    if (completion->part_count == 0) {
        uint32_t n = size < completion->room ? size : completion->room;
        memcpy(completion->block, name, n);
        completion->part_size = n;
    }
    completion->part_count++;
}

const char* completion_addition(const Completion* completion, uint32_t* size, bool* replace) {
    *replace = completion->begin_count == 0 && completion->part_count == 1;
    *size = completion->begin_count ? completion->common : *replace ? completion->part_size : 0;
    return completion->block;
}

bool completion_several(const Completion* completion) {
    return completion->begin_count >= 2 ||
           (completion->begin_count == 0 && completion->part_count >= 2);
}

bool completion_is_candidate(const Completion* completion, const char* name, uint32_t size) {
    if (completion->refused || size == 0) return false;
    if (completion->begin_count) return completion_begins(completion, name, size);
    return completion->typed != 0 && completion_holds(completion, name, size);
}

bool completion_settle(Completion* completion, uint32_t line_size) {
    if (completion->refused) return true;
    if (completion->begin_count) {
        if (line_size != completion->typed + completion->common) return false;
        // Every name that begins with T begins with T and the common part,
        // and no other does: the candidates stay, and nothing more is common
        // to them within the room.
        completion->typed += completion->common;
        completion->common = 0;
        // What was common may have brought a blank into the line.
        if (memchr(completion->line, ' ', completion->typed)) {
            completion->refused = true;
            completion->begin_count = 0;
            completion->part_count = 0;
        }
        return true;
    }
    // A name that replaced the line may hold T only beyond the room, and
    // then names beginning with it need not hold T: the walk decides.
    return completion->part_count != 1;
}
