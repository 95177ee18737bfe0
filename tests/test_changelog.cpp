// The change log of auto refresh: entries field by field, newest first, bounded, and started anew for another function.
#include "changelog.h"
#include "fixture.h"

#include <gtest/gtest.h>

namespace {

// 00:03.0 of the qemu fixture with `change` applied, compared with itself as it was.
template <class Change>
viewer::FunctionChanges changed(portio::ConfigImage &image, Change change)
{
    const portio::ConfigImage before = image;
    change(image);
    return viewer::compareFunction(before.data(), before.size(), image.data(), image.size());
}

TEST(ChangeLog, EachFieldAnEntryNewestFirstAndBounded)
{
    portio::ConfigImage image = fixture::images("qemu-virtio.lspci").at({0, 3, 0});
    viewer::ChangeLog log(3);
    log.follow("00:03.0");
    // Two fields of one register in one tick: two entries, the register's values in each.
    log.add("10:00:01", changed(image, [](portio::ConfigImage &b) { b[0x04] ^= 0x03; }));
    ASSERT_EQ(log.size(), 2u);
    const std::vector<std::string> first = log.lines();
    EXPECT_EQ(first[1].rfind("10:00:01 ", 0), 0u) << first[1];
    EXPECT_NE(first[1].find(" 04-05 Command: 0406 -> 0405: "), std::string::npos) << first[1];
    EXPECT_NE(first[1].find(": I/O- -> I/O+"), std::string::npos) << first[1];
    EXPECT_NE(first[0].find(": Mem+ -> Mem-"), std::string::npos) << first[0];

    // A byte in no register, a tick later: first in the log.
    log.add("10:00:02", changed(image, [](portio::ConfigImage &b) { b[0xF0] ^= 0xFF; }));
    EXPECT_EQ(log.lines().front(), "10:00:02 f0 (no register): 00 -> ff");
    EXPECT_EQ(log.dropped(), 0u);
    EXPECT_EQ(log.lines().size(), 3u);

    // Past the limit the oldest go, and the log says how many.
    log.add("10:00:03", changed(image, [](portio::ConfigImage &b) { b[0xF0] ^= 0xFF; }));
    log.add("10:00:04", changed(image, [](portio::ConfigImage &b) { b[0xF0] ^= 0xFF; }));
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"10:00:04 f0 (no register): 00 -> ff", "10:00:03 f0 (no register): ff -> 00",
                                                     "10:00:02 f0 (no register): 00 -> ff",
                                                     "(2 older changes dropped: the log keeps the last 3)"}));
    EXPECT_EQ(log.text(), "10:00:04 f0 (no register): 00 -> ff\n10:00:03 f0 (no register): ff -> 00\n10:00:02 f0 (no register): 00 -> ff\n"
                          "(2 older changes dropped: the log keeps the last 3)\n");

    log.follow("00:03.0");   // the same function read again: kept
    EXPECT_EQ(log.size(), 3u);
    log.follow("00:04.0");   // another function: its own log
    EXPECT_EQ(log.size(), 0u);
    EXPECT_EQ(log.dropped(), 0u);
    EXPECT_TRUE(log.lines().empty());
}

TEST(ChangeLog, KeepsTheLastThousandByDefault)
{
    portio::ConfigImage image = fixture::images("qemu-virtio.lspci").at({0, 3, 0});
    viewer::ChangeLog log;
    for (int i = 0; i < 1001; ++i)
        log.add("t", changed(image, [](portio::ConfigImage &b) { b[0xF0] ^= 0xFF; }));
    EXPECT_EQ(log.size(), 1000u);
    EXPECT_EQ(log.lines().back(), "(1 older change dropped: the log keeps the last 1000)");
    EXPECT_EQ(viewer::ChangeLog::timeText(0).size(), 8u);
}

}  // namespace
