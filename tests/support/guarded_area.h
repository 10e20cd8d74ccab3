// Test support: a work area of the test's own with guard bytes around it, for
// tests of producers at the end of the work area.
#pragma once

#include <stddef.h>

#include <string>
#include <vector>

// `size` bytes taken as the work area from construction on, with `guard`
// bytes before and behind them. Everything starts filled with GUARD_FILL; no
// producer may touch a guard byte. The destructor gives the work area that
// was in use back, its cursor where it stood.
class GuardedWorkArea {
  public:
    static constexpr char GUARD_FILL = '#';

    explicit GuardedWorkArea(size_t size, size_t guard = 64);
    ~GuardedWorkArea();
    GuardedWorkArea(const GuardedWorkArea&) = delete;
    GuardedWorkArea& operator=(const GuardedWorkArea&) = delete;

    char* start() { return block_.data() + guard_; }
    char* last() { return start() + size_ - 1; }
    size_t size() const { return size_; }
    // Takes the block as the work area again, the cursor on its first byte.
    void reset();
    // Fills the area itself with GUARD_FILL again; the cursor stays.
    void fill();
    // Empty while both guards are whole; else names the first damaged byte.
    std::string damage() const;

  private:
    size_t size_, guard_;
    std::vector<char> block_;
    char* saved_cursor_;
    size_t saved_room_;
};
