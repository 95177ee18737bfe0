// The change log's entries, in pcitable --watch's words.
#include "changelog.h"

#include <cstdio>

namespace viewer {

void ChangeLog::follow(const std::string &slot)
{
    if (slot != slot_)
        clear();
    slot_ = slot;
}

void ChangeLog::add(const std::string &time, const FunctionChanges &changes)
{
    for (const RegisterChange &c : changes.registers) {
        if (c.fields.empty()) {
            push(time + " " + changeLine(c));
            continue;
        }
        for (const FieldChange &f : c.fields) {
            RegisterChange one = c;
            one.fields = {f};
            push(time + " " + changeLine(one));
        }
    }
}

void ChangeLog::push(std::string entry)
{
    entries_.push_front(std::move(entry));
    if (entries_.size() > limit_) {
        entries_.pop_back();
        ++dropped_;
    }
}

void ChangeLog::clear()
{
    entries_.clear();
    dropped_ = 0;
}

std::vector<std::string> ChangeLog::lines() const
{
    std::vector<std::string> out(entries_.begin(), entries_.end());
    if (dropped_)
        out.push_back("(" + std::to_string(dropped_) + (dropped_ == 1 ? " older change" : " older changes") +
                      " dropped: the log keeps the last " + std::to_string(limit_) + ")");
    return out;
}

std::string ChangeLog::text() const
{
    std::string out;
    for (const std::string &line : lines())
        out += line + "\n";
    return out;
}

std::string ChangeLog::timeText(std::time_t when)
{
    // One thread reads the clock: localtime's shared buffer is safe here.
    const std::tm *t = std::localtime(&when);
    char text[16] = "??:??:??";
    if (t)
        std::snprintf(text, sizeof text, "%02d:%02d:%02d", t->tm_hour, t->tm_min, t->tm_sec);
    return text;
}

}  // namespace viewer
