// Differential fuzzing of the field conversion's parse against the model in
// model.h, fast enough for millions of inputs a run; fuzz_conversion checks
// the error and the refresh at a lower rate.
//
// One input is tried as bytes (char), as UTF-16 code units (char16_t, what the
// Qt window passes) and as 32-bit units (wchar_t on Linux), each in a heap
// buffer of its exact length. For each, parseInteger and the model agree on
// accept or reject and on the value, the message for a rejected text holds it
// whole, and the error display, given the text itself as a message, adds a
// full stop exactly when it is not empty and its last unit is above '.'.
#include "check.h"
#include "model.h"
#include "text.h"

#include "conversion.h"

#include <cstdio>
#include <string>

namespace {

template <class Char>
void check(const uint8_t *data, size_t size)
{
    const ExactText<Char> text(data, size);
    const auto view = text.view();
    const model::Units units = model::units(std::basic_string<Char>(view));
    const std::optional<int32_t> expected = model::convert(units);

    const std::optional<int32_t> got = viewer::parseInteger(view);
    if (got.has_value() != expected.has_value() || (expected && *got != *expected))
        FUZZ_CHECK(false, "text '%s' (%zu-byte units): %s, the model says %s", model::shown(units).c_str(), sizeof(Char),
                   got ? std::to_string(*got).c_str() : "rejected",
                   expected ? std::to_string(*expected).c_str() : "rejected");
    if (!expected) {
        const model::Units message = model::units(viewer::invalidIntegerMessage(view));
        FUZZ_CHECK(message == model::message(units), "text '%s' (%zu-byte units): message '%s'",
                   model::shown(units).c_str(), sizeof(Char), model::shown(message).c_str());
    }

    model::Units display = model::units(viewer::errorDisplayText(std::basic_string<Char>(view)));
    model::Units want = units;
    if (!units.empty() && units.back() > '.')
        want.push_back('.');
    FUZZ_CHECK(display == want, "message '%s' (%zu-byte units) shown as '%s'", model::shown(units).c_str(), sizeof(Char),
               model::shown(display).c_str());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    check<char>(data, size);
    check<char16_t>(data, size);
    check<wchar_t>(data, size);
    return 0;
}
