// The helpers every part of lspci's wording shares.
#include "lspciwords.h"

#include <cstdio>

namespace viewer::lspci {

using namespace facts;


// The fields [first, last) of a table, worded as the register view words
// them ("DLP+ SDES-"): lspci's flags carry the same names.
std::string flags(uint32_t v, const FieldDef *first, const FieldDef *last)
{
    std::string out;
    for (const FieldDef *f = first; f != last; ++f) out += (out.empty() ? "" : " ") + decodeField(*f, v).text;
    return out;
}

// value x 32^scale ns. Scales 6 and 7 are reserved; lspci's figure for 7 is
// value x 8 (its shift by 35 wraps to 3), and the text follows it.
std::string latencyNs(unsigned value, unsigned scale)
{
    return std::to_string(static_cast<unsigned long long>(value) << ((5 * scale) & 31)) + "ns";
}

// The register lines under a capability in -vv where lspci's own lines are
// not given: each register after the structure's header, with its fields.
std::string registerLines(const DecodedStructure &s)
{
    std::string out;
    size_t skip = s.kind == DecodedStructure::Kind::Capability ? 2 : 1;
    for (size_t i = skip; i < s.registers.size(); ++i) {
        const DecodedRegister &r = s.registers[i];
        out += "\t\t" + r.name + format(": %0*x", int(r.width * 2), r.value);
        for (const DecodedField &f : r.fields) out += " " + f.text;
        out += "\n";
    }
    if (!s.note.empty()) out += "\t\t<" + s.note + ">\n";
    return out;
}

}  // namespace viewer::lspci
