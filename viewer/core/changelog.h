// The register view's change log during auto refresh: what each tick changed, field by field, newest first, bounded.
#pragma once

#include "compare.h"

#include <cstddef>
#include <ctime>
#include <deque>
#include <string>
#include <vector>

namespace viewer {

class ChangeLog {
public:
    // A log that runs for hours keeps the last this many changes.
    static constexpr size_t DefaultLimit = 1000;
    explicit ChangeLog(size_t limit = DefaultLimit) : limit_(limit) {}

    // The log is of one function: another one's read starts it anew.
    void follow(const std::string &slot);
    // One entry per changed field ("12:04:05 [70] Express: 82-83 LnkSta:
    // 1011 -> 1013: Speed 2.5GT/s -> 8GT/s"), or per changed register where
    // no field's text changed, stamped `time`; the oldest are dropped past the limit.
    void add(const std::string &time, const FunctionChanges &changes);
    void clear();

    // Newest first; then, where older ones were dropped, one line that says so.
    std::vector<std::string> lines() const;
    // What Copy puts on the clipboard: the lines, each ending in '\n'.
    std::string text() const;
    size_t size() const { return entries_.size(); }
    size_t dropped() const { return dropped_; }

    // "12:04:05", the local time of day, as the entries are stamped.
    static std::string timeText(std::time_t when);

private:
    void push(std::string entry);

    size_t limit_;
    std::deque<std::string> entries_;   // newest first
    size_t dropped_ = 0;
    std::string slot_;
};

}  // namespace viewer
