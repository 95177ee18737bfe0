// pcitable's changes: the core's comparison worded, and the watch's loop.
#include "changes.h"

#include "dumptext.h"
#include "jsontext.h"

#include <cerrno>
#include <csignal>
#include <ctime>
#include <sys/time.h>

namespace pcitable {

namespace {

std::string slotOf(const viewer::FunctionRead &f, bool withDomain)
{
    return (withDomain || f.domain ? viewer::lowerHex(f.domain, 4) + ":" : std::string()) + f.fn.slot();
}

// The heading lspci gives the function, without its slot.
std::string headingOf(const viewer::FunctionRead &f, const viewer::PciIds &ids)
{
    const std::string line = viewer::headingLine(f.fn, ids);
    const size_t space = line.find(' ');
    return space == std::string::npos ? line : line.substr(space + 1);
}

const viewer::FunctionRead &sideOf(const viewer::ReadChange &c) { return c.after ? *c.after : *c.before; }

std::string jsonValue(const std::optional<uint32_t> &v) { return v ? std::to_string(*v) : "null"; }
std::string jsonText(const std::string &t) { return t.empty() ? "null" : jsonString(t); }

std::string registerJson(const viewer::RegisterChange &r)
{
    std::string out = "{\"structure\": " + jsonText(r.structure) + ", \"offset\": " + std::to_string(r.offset) +
                      ", \"width\": " + std::to_string(r.width) + ", \"register\": " + jsonText(r.name) +
                      ", \"before\": " + jsonValue(r.before) + ", \"after\": " + jsonValue(r.after) + ", \"only\": " +
                      (r.only == viewer::RegisterChange::Only::Before  ? "\"before\""
                       : r.only == viewer::RegisterChange::Only::After ? "\"after\""
                                                                       : "null") +
                      ", \"fields\": [";
    for (size_t i = 0; i < r.fields.size(); ++i) {
        const viewer::FieldChange &f = r.fields[i];
        out += std::string(i ? ", " : "") + "{\"name\": " + jsonString(f.name) + ", \"mask\": " + std::to_string(f.mask) +
               ", \"before\": " + jsonText(f.before) + ", \"after\": " + jsonText(f.after) + "}";
    }
    return out + "]}";
}

const char *kindName(viewer::ReadChange::Kind k)
{
    switch (k) {
    case viewer::ReadChange::Kind::Gone: return "gone";
    case viewer::ReadChange::Kind::Appeared: return "appeared";
    case viewer::ReadChange::Kind::Changed: break;
    }
    return "changed";
}

// The function's object without its closing brace, for both forms.
std::string functionJson(const viewer::ReadChange &c, const viewer::PciIds &ids)
{
    const viewer::FunctionRead &f = sideOf(c);
    std::string out = "{\"slot\": " + jsonString(slotOf(f, false)) + ", \"domain\": " + std::to_string(f.domain) +
                      ", \"bus\": " + std::to_string(f.fn.bus) + ", \"device\": " + std::to_string(f.fn.device) +
                      ", \"function\": " + std::to_string(f.fn.function) + ", \"heading\": " +
                      jsonString(headingOf(f, ids)) + ", \"status\": \"" + kindName(c.kind) + "\", \"changes\": [";
    for (size_t i = 0; i < c.changes.registers.size(); ++i)
        out += std::string(i ? ", " : "") + registerJson(c.changes.registers[i]);
    out += "], \"not_compared\": " + jsonText(viewer::notComparedText(c.changes));
    return out;
}

volatile std::sig_atomic_t stopWatch = 0;
extern "C" void onStopSignal(int) { stopWatch = 1; }

std::string timeStamp()
{
    timeval now{};
    gettimeofday(&now, nullptr);
    tm local{};
    localtime_r(&now.tv_sec, &local);
    char text[40];
    const size_t n = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
    std::snprintf(text + n, sizeof text - n, ".%03ld", long(now.tv_usec / 1000));
    return text;
}

}  // namespace

viewer::FunctionRead readOf(const Listed &f) { return {f.domain, f.fn, f.bytes}; }

std::string compareText(const std::vector<viewer::ReadChange> &changes, const viewer::PciIds &ids, bool withDomain)
{
    std::string out;
    for (const viewer::ReadChange &c : changes) {
        const viewer::FunctionRead &f = sideOf(c);
        out += slotOf(f, withDomain) + " " + headingOf(f, ids);
        if (c.kind == viewer::ReadChange::Kind::Gone) {
            out += "\n\tonly in the old read\n\n";
            continue;
        }
        if (c.kind == viewer::ReadChange::Kind::Appeared) {
            out += "\n\tonly in the new read\n\n";
            continue;
        }
        out += "\n";
        for (const viewer::RegisterChange &r : c.changes.registers) out += "\t" + viewer::changeLine(r) + "\n";
        const std::string left = viewer::notComparedText(c.changes);
        if (!left.empty()) out += "\t" + left + "\n";
        out += "\n";
    }
    return out;
}

std::string compareJson(const std::vector<viewer::ReadChange> &changes, const viewer::PciIds &ids)
{
    std::string out = "[";
    for (size_t i = 0; i < changes.size(); ++i) out += (i ? ",\n" : "\n") + functionJson(changes[i], ids) + "}";
    return out + (changes.empty() ? "]\n" : "\n]\n");
}

bool watch(double seconds, const ReadAll &read, const viewer::PciIds &ids, bool json, bool withDomain,
           const std::function<bool(const std::string &)> &write)
{
    stopWatch = 0;
    struct sigaction action {};
    action.sa_handler = onStopSignal;   // no SA_RESTART: the wait ends at once
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);

    std::vector<viewer::FunctionRead> previous, now;
    if (!read(previous)) return false;
    const long long period = static_cast<long long>(seconds * 1e9);
    timespec next{};
    clock_gettime(CLOCK_MONOTONIC, &next);
    while (!stopWatch) {
        // Ticks keep their pace however long a read takes.
        next.tv_sec += time_t(period / 1000000000), next.tv_nsec += long(period % 1000000000);
        if (next.tv_nsec >= 1000000000) next.tv_sec += 1, next.tv_nsec -= 1000000000;
        while (!stopWatch && clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr) == EINTR) {}
        if (stopWatch) break;
        now.clear();
        if (!read(now)) return false;
        const std::vector<viewer::ReadChange> changes = viewer::compareReads(previous, now);
        if (!changes.empty()) {
            const std::string when = timeStamp();
            std::string out;
            for (const viewer::ReadChange &c : changes) {
                if (json) {
                    out += functionJson(c, ids) + ", \"time\": " + jsonString(when) + "}\n";
                    continue;
                }
                const std::string head = when + " " + slotOf(sideOf(c), withDomain) + " ";
                if (c.kind == viewer::ReadChange::Kind::Gone) out += head + "gone\n";
                else if (c.kind == viewer::ReadChange::Kind::Appeared) out += head + "appeared: " + headingOf(sideOf(c), ids) + "\n";
                else
                    for (const viewer::RegisterChange &r : c.changes.registers) out += head + viewer::changeLine(r) + "\n";
            }
            if (!write(out)) return false;
        }
        previous.swap(now);
    }
    return true;
}

}  // namespace pcitable
