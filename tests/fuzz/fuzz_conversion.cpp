// Differential fuzzing of the field conversion against the model in model.h.
//
// One input is tried three ways: as bytes (char), as UTF-16 code units
// (char16_t, what the Qt window passes) and as 32-bit units (wchar_t on Linux).
// For each, the conversion and the model must agree on accept or reject and on
// the value; a rejected text must come back whole in the message; and the text
// typed into all three fields must either read exactly the function it names
// or change nothing at all.
#include "check.h"
#include "model.h"

#include "conversion.h"
#include "pci.h"
#include "portio.h"
#include "registertable.h"
#include "simulated.h"

#include <array>
#include <cstring>
#include <string>
#include <string_view>

namespace {

// One function per bus value b, at device b & 0x1F, function b & 7, so that a
// text put into all three fields names exactly one of them; its bytes depend
// on both the bus and the offset.
uint8_t imageByte(unsigned bus, unsigned offset) { return uint8_t(bus * 7 ^ offset ^ 0x5A); }

portio::SimulatedBridge &bridge()
{
    static portio::SimulatedBridge b = [] {
        std::map<portio::FunctionAddress, portio::ConfigImage> images;
        for (unsigned bus = 0; bus < 256; ++bus) {
            portio::ConfigImage image;
            for (unsigned i = 0; i < 256; ++i)
                image[i] = imageByte(bus, i);
            images[{uint8_t(bus), uint8_t(bus & 0x1F), uint8_t(bus & 7)}] = image;
        }
        return portio::SimulatedBridge(std::move(images));
    }();
    return b;
}

std::string shown(const model::Units &text)
{
    std::string s;
    char buf[16];
    for (uint32_t u : text) {
        if (u >= 0x20 && u < 0x7F && u != '\\') {
            s += char(u);
        } else {
            std::snprintf(buf, sizeof buf, "\\x{%X}", u);
            s += buf;
        }
    }
    return s;
}

template <class Char>
void check(const std::basic_string<Char> &text)
{
    using View = std::basic_string_view<Char>;
    const View view(text);
    const model::Units units = model::units(text);
    const std::optional<int32_t> expected = model::convert(units);
    const std::string what = "text '" + shown(units) + "' (" + std::to_string(sizeof(Char)) + "-byte units)";

    const std::optional<int32_t> got = viewer::parseInteger(view);
    FUZZ_CHECK(got.has_value() == expected.has_value(), "%s: %s by the conversion, %s by the model", what.c_str(),
               got ? "accepted" : "rejected", expected ? "accepted" : "rejected");
    if (expected)
        FUZZ_CHECK(*got == *expected, "%s: %d, the model says %d", what.c_str(), int(*got), int(*expected));

    try {
        int32_t value = viewer::StrToInt(view);
        FUZZ_CHECK(expected && value == *expected, "%s: StrToInt gave %d", what.c_str(), int(value));
    } catch (const viewer::ConversionError<Char> &e) {
        FUZZ_CHECK(!expected, "%s: StrToInt threw on a valid text", what.c_str());
        const model::Units message = model::units(e.message());
        FUZZ_CHECK(message == model::message(units), "%s: message '%s'", what.c_str(), shown(message).c_str());
        // The message ends in a letter, so the error display adds the full stop.
        model::Units display = model::units(viewer::errorDisplayText(e.message()));
        model::Units withStop = message;
        withStop.push_back('.');
        FUZZ_CHECK(display == withStop, "%s: shown as '%s'", what.c_str(), shown(display).c_str());
    }

    // The same text in BUS, DEV and FUNC.
    static viewer::RegisterTable table;
    portio::bind(bridge());
    bridge().clearTraffic();
    const auto before = table;
    try {
        table.refresh(view, view, view);
        FUZZ_CHECK(expected, "%s: refresh accepted it", what.c_str());
        const uint8_t b = uint8_t(*expected);
        FUZZ_CHECK(table.Bus == b && table.Dev == b && table.Func == b, "%s: stored %u %u %u", what.c_str(),
                   table.Bus, table.Dev, table.Func);
        const auto &traffic = bridge().traffic();
        FUZZ_CHECK(traffic.size() == 512, "%s: %zu port accesses", what.c_str(), traffic.size());
        for (unsigned offset = 0; offset < 256; ++offset) {
            FUZZ_CHECK(traffic[2 * offset].value == configAddressWord(b, b, b, int(offset)),
                       "%s: address word %08X at offset %u", what.c_str(), traffic[2 * offset].value, offset);
            const std::string &cell = table.cell(int(offset % 16 + 1), int(offset / 16 + 1));
            FUZZ_CHECK(cell == viewer::IntToHex(imageByte(b, offset), 2), "%s: cell %02X shows '%s'", what.c_str(),
                       offset, cell.c_str());
        }
    } catch (const viewer::ConversionError<Char> &) {
        FUZZ_CHECK(!expected, "%s: refresh rejected it", what.c_str());
        FUZZ_CHECK(bridge().traffic().empty(), "%s: a rejected text reached the ports", what.c_str());
        for (int r = 0; r < viewer::RegisterTable::Size; ++r)
            for (int c = 0; c < viewer::RegisterTable::Size; ++c)
                FUZZ_CHECK(table.cell(c, r) == before.cell(c, r), "%s: cell (%d, %d) changed", what.c_str(), c, r);
        FUZZ_CHECK(table.Bus == before.Bus && table.Dev == before.Dev && table.Func == before.Func,
                   "%s: a rejected BUS text changed the stored numbers", what.c_str());
    }
}

template <class Char>
std::basic_string<Char> unitsOf(const uint8_t *data, size_t size)
{
    std::basic_string<Char> text(size / sizeof(Char), Char(0));
    if (!text.empty())
        std::memcpy(&text[0], data, text.size() * sizeof(Char));
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    check(unitsOf<char>(data, size));
    check(unitsOf<char16_t>(data, size));
    check(unitsOf<wchar_t>(data, size));
    return 0;
}
