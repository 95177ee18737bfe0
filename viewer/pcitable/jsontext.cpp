// The JSON text of one function.
#include "jsontext.h"

#include "decode.h"

#include <cstdio>

namespace pcitable {

namespace {

// The length of the valid UTF-8 sequence at `s[i]`, or 0.
size_t utf8Length(std::string_view s, size_t i)
{
    const auto c = static_cast<unsigned char>(s[i]);
    size_t more;
    uint32_t cp;
    if (c < 0x80) return 1;
    if ((c & 0xE0) == 0xC0) { more = 1; cp = c & 0x1Fu; }
    else if ((c & 0xF0) == 0xE0) { more = 2; cp = c & 0x0Fu; }
    else if ((c & 0xF8) == 0xF0) { more = 3; cp = c & 0x07u; }
    else return 0;
    if (s.size() - i <= more)
        return 0;
    for (size_t k = 1; k <= more; ++k) {
        const auto cc = static_cast<unsigned char>(s[i + k]);
        if ((cc & 0xC0) != 0x80)
            return 0;
        cp = cp << 6 | (cc & 0x3Fu);
    }
    static const uint32_t least[] = {0, 0x80, 0x800, 0x10000};
    if (cp < least[more] || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF)
        return 0;
    return more + 1;
}

std::string hex(unsigned value, int digits)
{
    char text[16];
    std::snprintf(text, sizeof text, "\"%0*x\"", digits, value);
    return text;
}

std::string nameOrNull(const std::string &name) { return name.empty() ? "null" : jsonString(name); }

}  // namespace

std::string jsonString(std::string_view text)
{
    std::string out = "\"";
    for (size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        const size_t n = utf8Length(text, i);
        if (n == 0) {
            out += "\\ufffd";
            ++i;
        } else if (c == '"' || c == '\\') {
            out += '\\';
            out += char(c);
            ++i;
        } else if (c < 0x20 || c == 0x7F) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out += escaped;
            ++i;
        } else {
            out.append(text.substr(i, n));
            i += n;
        }
    }
    return out + "\"";
}

namespace {

const char *kindName(viewer::DecodedStructure::Kind k)
{
    switch (k) {
    case viewer::DecodedStructure::Kind::Header: return "header";
    case viewer::DecodedStructure::Kind::Capability: return "capability";
    case viewer::DecodedStructure::Kind::ExtendedCapability: break;
    }
    return "extended_capability";
}

// The field's value alone, shifted down from its place in the register.
uint32_t fieldValue(uint32_t reg, uint32_t mask)
{
    if (!mask) return 0;
    unsigned shift = 0;
    while (!(mask >> shift & 1)) ++shift;
    return (reg & mask) >> shift;
}

// Every structure with its registers and their fields, as the register view lists them.
std::string structuresJson(const viewer::DecodedFunction &decoded)
{
    std::string out = "[";
    for (size_t i = 0; i < decoded.structures.size(); ++i) {
        const viewer::DecodedStructure &s = decoded.structures[i];
        out += std::string(i ? ", " : "") + "{\"kind\": \"" + kindName(s.kind) + "\", \"offset\": " +
               std::to_string(s.offset) + ", \"id\": " + std::to_string(s.id) + ", \"version\": " +
               std::to_string(s.version) + ", \"name\": " + jsonString(s.name) + ", \"note\": " +
               (s.note.empty() ? std::string("null") : jsonString(s.note)) + ", \"registers\": [";
        for (size_t j = 0; j < s.registers.size(); ++j) {
            const viewer::DecodedRegister &r = s.registers[j];
            out += std::string(j ? ", " : "") + "{\"offset\": " + std::to_string(r.offset) + ", \"width\": " +
                   std::to_string(r.width) + ", \"name\": " + jsonString(r.name) + ", \"value\": " +
                   std::to_string(r.value) + ", \"fields\": [";
            for (size_t k = 0; k < r.fields.size(); ++k) {
                const viewer::DecodedField &f = r.fields[k];
                out += std::string(k ? ", " : "") + "{\"name\": " + jsonString(f.name) + ", \"mask\": " +
                       std::to_string(f.mask) + ", \"value\": " + std::to_string(fieldValue(r.value, f.mask)) +
                       ", \"text\": " + jsonString(f.text) + "}";
            }
            out += "]}";
        }
        out += "]}";
    }
    return out + "]";
}

}  // namespace

std::string jsonObject(const Listed &f, const viewer::PciIds &ids, const std::optional<std::string> &dump,
                       bool registers)
{
    const viewer::PciFunction &fn = f.fn;
    std::string className = ids.subClassName(fn.baseClass, fn.subClass);
    if (className.empty())
        className = ids.className(fn.baseClass);
    std::string out = "{\"slot\": \"" + slotText(f, f.domain != 0) + "\", \"domain\": " + std::to_string(f.domain) +
                      ", \"bus\": " + std::to_string(fn.bus) + ", \"device\": " + std::to_string(fn.device) +
                      ", \"function\": " + std::to_string(fn.function) +
                      ", \"vendor_id\": " + hex(fn.vendorId, 4) + ", \"device_id\": " + hex(fn.deviceId, 4) +
                      ", \"class\": " + hex(fn.classCode(), 4) + ", \"prog_if\": " + hex(fn.progIf, 2) +
                      ", \"revision\": " + hex(fn.revision, 2) + ", \"header_type\": " + hex(fn.headerType, 2) +
                      ", \"vendor_name\": " + nameOrNull(ids.vendorName(fn.vendorId)) +
                      ", \"device_name\": " + nameOrNull(ids.deviceName(fn.vendorId, fn.deviceId)) +
                      ", \"class_name\": " + nameOrNull(className) +
                      ", \"dump\": " + (dump ? jsonString(*dump) : std::string("null")) + ", \"bytes\": [";
    for (size_t i = 0; i < 256; ++i) {
        if (i)
            out += ", ";
        out += i < f.bytes.size() ? std::to_string(f.bytes[i]) : "null";
    }
    out += "], \"capabilities\": [";
    const viewer::DecodedFunction decoded = viewer::decodeFunction(f.bytes.data(), f.bytes.size());
    bool first = true;
    for (const viewer::DecodedStructure &s : decoded.structures) {
        if (s.kind == viewer::DecodedStructure::Kind::Header)
            continue;
        out += (first ? "" : ", ") + std::string("{\"offset\": ") + std::to_string(s.offset) + ", \"id\": " +
               std::to_string(s.id) + ", \"name\": " + jsonString(s.name) + ", \"version\": " + std::to_string(s.version) +
               ", \"extended\": " + (s.kind == viewer::DecodedStructure::Kind::ExtendedCapability ? "true" : "false") + "}";
        first = false;
    }
    out += "]";
    if (registers)
        out += ", \"structures\": " + structuresJson(decoded);
    out += ", \"extended_bytes\": ";
    if (f.bytes.size() <= 256)
        return out + "null}";
    out += "[";
    for (size_t i = 256; i < 4096; ++i) {
        if (i > 256)
            out += ", ";
        out += i < f.bytes.size() ? std::to_string(f.bytes[i]) : "null";
    }
    return out + "]}";
}

}  // namespace pcitable
