// Differential fuzzing of the field conversion and the refresh against the
// model in model.h; fuzz_parse fuzzes the parse alone, much faster.
//
// One input is tried three ways: as bytes (char), as UTF-16 code units
// (char16_t, what the Qt window passes) and as 32-bit units (wchar_t on Linux),
// each in a heap buffer of its exact length. For each, StrToInt and the model
// must agree on accept or reject and on the value; a rejected text must come
// back whole in the error and its display; and the text typed into all three
// fields must either read exactly the function it names or change nothing.
#include "check.h"
#include "fixture.h"
#include "model.h"
#include "text.h"

#include "conversion.h"
#include "portio.h"
#include "registertable.h"
#include "simulated.h"

#include <array>
#include <cstdio>
#include <string>
#include <string_view>

namespace {

// One function per bus value b, at device b & 0x1F, function b & 7, so that a
// text put into all three fields names exactly one of them; its bytes depend
// on both the bus and the offset.
uint8_t imageByte(unsigned bus, unsigned offset) { return uint8_t(bus * 7 ^ offset ^ 0x5A); }

// Mechanism #1's address word for that function: enable bit 31, bus in bits
// 23..16, device 15..11, function 10..8, the register's offset in 7..2.
uint32_t addressWord(uint8_t b, unsigned offset)
{
    return 0x80000000u | uint32_t(b) << 16 | uint32_t(b & 0x1F) << 11 | uint32_t(b & 7) << 8 | (offset & 0xFC);
}

// Two upper-case hexadecimal digits.
std::string hexText(uint8_t byte)
{
    static const char digits[] = "0123456789ABCDEF";
    return {digits[byte >> 4], digits[byte & 0xF]};
}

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

template <class Char>
void check(const uint8_t *data, size_t size)
{
    const ExactText<Char> text(data, size);
    const auto view = text.view();
    const model::Units units = model::units(std::basic_string<Char>(view));
    const std::optional<int32_t> expected = model::convert(units);
    const std::string what = "text '" + model::shown(units) + "' (" + std::to_string(sizeof(Char)) + "-byte units)";

    try {
        int32_t value = viewer::StrToInt(view);
        FUZZ_CHECK(expected && value == *expected, "%s: StrToInt gave %d", what.c_str(), int(value));
    } catch (const viewer::ConversionError<Char> &e) {
        FUZZ_CHECK(!expected, "%s: StrToInt threw on a valid text", what.c_str());
        const model::Units message = model::units(e.message());
        FUZZ_CHECK(message == model::message(units), "%s: message '%s'", what.c_str(), model::shown(message).c_str());
        // The message ends in a letter, so the error display adds the full stop.
        model::Units display = model::units(viewer::errorDisplayText(e.message()));
        model::Units withStop = message;
        withStop.push_back('.');
        FUZZ_CHECK(display == withStop, "%s: shown as '%s'", what.c_str(), model::shown(display).c_str());
    }

    // The same text in BUS, DEV and FUNC.
    static viewer::RegisterTable table;
    fixture::BoundPorts bound(bridge());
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
            FUZZ_CHECK(traffic[2 * offset].value == addressWord(b, offset),
                       "%s: address word %08X at offset %u", what.c_str(), traffic[2 * offset].value, offset);
            FUZZ_CHECK(traffic[2 * offset + 1].port == 0xCFC + offset % 4, "%s: port %X read at offset %u",
                       what.c_str(), traffic[2 * offset + 1].port, offset);
            const std::string &cell = table.cell(int(offset % 16 + 1), int(offset / 16 + 1));
            FUZZ_CHECK(cell == hexText(imageByte(b, offset)), "%s: cell %02X shows '%s'", what.c_str(),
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    check<char>(data, size);
    check<char16_t>(data, size);
    check<wchar_t>(data, size);
    return 0;
}
