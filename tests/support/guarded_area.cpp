#include "tests/support/guarded_area.h"

#include "runtime/strings/strings.h"

#include <string.h>

GuardedWorkArea::GuardedWorkArea(size_t size, size_t guard)
    : size_(size), guard_(guard), block_(guard + size + guard, GUARD_FILL),
      saved_cursor_(work_cursor), saved_room_(str_room()) {
    reset();
}

GuardedWorkArea::~GuardedWorkArea() {
    // The old area is known only from its cursor on: the bytes before it are
    // not needed again by the test that lent the area.
    str_work_area(saved_cursor_, saved_room_);
}

void GuardedWorkArea::reset() {
    str_work_area(start(), size_);
}

void GuardedWorkArea::fill() {
    memset(start(), GUARD_FILL, size_);
}

std::string GuardedWorkArea::damage() const {
    for (size_t i = 0; i < guard_; i++)
        if (block_[i] != GUARD_FILL)
            return "byte " + std::to_string(guard_ - i) + " before the area";
    for (size_t i = 0; i < guard_; i++)
        if (block_[guard_ + size_ + i] != GUARD_FILL)
            return "byte " + std::to_string(i) + " behind the area";
    return "";
}
