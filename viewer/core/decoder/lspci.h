// What pcitable -v and -vv print for a function, in lspci's words; the
// register view's Ctrl+C copies the same text.
#pragma once

#include "busscan.h"
#include "pciids.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace viewer {

// The indented detail lines that pcitable -v (verbosity 1) or -vv (2) prints
// under a function's heading line, each ending in '\n'. `bytes` holds `size`
// bytes as for decodeFunction.
std::string verboseDetail(const PciFunction &fn, const uint8_t *bytes, size_t size, const PciIds &ids, int verbosity);

// What pcitable -v or -vv prints for one function of domain 0: headingLine
// with progIfText, the detail lines and a blank line.
std::string verboseText(const PciFunction &fn, const uint8_t *bytes, size_t size, const PciIds &ids, int verbosity);

// What Ctrl+C in the register view copies: pcitable -vv's text of the function.
std::string registerViewCopyText(const PciFunction &fn, const uint8_t *bytes, size_t size, const PciIds &ids);

}  // namespace viewer
