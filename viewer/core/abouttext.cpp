// The About box's text.
#include "abouttext.h"

namespace viewer {

std::string aboutText(const std::string &version, const std::string &readMethod, const PciIds &ids,
                      const std::string &idsPath)
{
    std::string database;
    if (ids.loaded())
        database = idsPath + (ids.version().empty() ? std::string() : ", version " + ids.version());
    else
        database = "none found (looked for " + idsPath + "): devices are shown by their numbers";
    return "pciview " + version + "\n"
           "Shows the 256 configuration bytes of a PCI function.\n"
           "Licence: MIT\n\n"
           "Bytes are read: " + readMethod + "\n"
           "PCI ID database: " + database;
}

}  // namespace viewer
