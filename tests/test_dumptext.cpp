// The dump text's heading and list lines, with lspci's fallbacks where no name is known.
#include "dumptext.h"
#include "fixture.h"
#include "pciids.h"

#include <gtest/gtest.h>

namespace {

using fixture::SmallIds;
using fixture::TempFile;

// lspci's fallbacks where the database has no name (checked against lspci -F -nn).
TEST(DumpText, FallsBackAsLspciDoes)
{
    TempFile file(SmallIds);
    const viewer::PciIds ids = viewer::PciIds::load(file.path);
    struct Case {
        uint16_t vendor, device;
        uint8_t base, sub, revision;
        const char *heading, *list;
    } cases[] = {
        {0x1af4, 0x1041, 0x02, 0x00, 1, "00:03.0 Ethernet controller: Red Hat, Inc. Virtio 1.0 network device (rev 01)",
         "00:03.0 Ethernet controller [0200]: Red Hat, Inc. Virtio 1.0 network device [1af4:1041] (rev 01)"},
        {0x8086, 0xfffe, 0x02, 0x77, 0, "00:03.0 Network controller [0277]: Intel Corporation Device fffe",
         "00:03.0 Network controller [0277]: Intel Corporation Device [8086:fffe]"},
        {0x1234, 0x5678, 0x2a, 0x01, 0, "00:03.0 Class 2a01: Device 1234:5678",
         "00:03.0 Class [2a01]: Device [1234:5678]"},
    };
    for (const Case &c : cases) {
        viewer::PciFunction fn;
        fn.device = 3;
        fn.vendorId = c.vendor, fn.deviceId = c.device, fn.baseClass = c.base, fn.subClass = c.sub;
        fn.revision = c.revision;
        EXPECT_EQ(viewer::headingLine(fn, ids), c.heading);
        EXPECT_EQ(viewer::listLine(fn, ids), c.list);
    }
}

}  // namespace
