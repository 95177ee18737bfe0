// The About box's text, one for both windows.
#pragma once

#include "pciids.h"

#include <string>

namespace viewer {

// The program with its version and licence, how bytes are read now
// (`readMethod`, a phrase such as the port backend's description), and the
// PCI ID database looked for at `idsPath`: its version, or that there is none.
// UTF-8 throughout.
std::string aboutText(const std::string &version, const std::string &readMethod, const PciIds &ids,
                      const std::string &idsPath);

}  // namespace viewer
