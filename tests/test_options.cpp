// pcitable's command line: options taken as getopt takes them, and refusals with their messages.
#include "options.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

namespace {

TEST(CommandLine, TakesOptionsAsGetoptDoes)
{
    using pcitable::Options;
    using Mode = Options::Mode;
    // mode, then -n, -x, -v, -m and -D as counted (-n 2 is pcitable's own default list)
    const struct {
        std::vector<std::string> args;
        Mode mode;
        int numeric, hex, verbose, machine, domains;
    } accepted[] = {
        {{}, Mode::Records, 2, 0, 0, 0, 0},
        {{"-l"}, Mode::Records, 2, 0, 0, 0, 0},
        {{"-s", "3", "-F", "dump"}, Mode::Records, 2, 0, 0, 0, 0},
        {{"-n"}, Mode::Records, 1, 0, 0, 0, 0},
        {{"-nnk"}, Mode::Records, 2, 0, 0, 0, 0},
        {{"-D"}, Mode::Records, 0, 0, 0, 0, 1},
        {{"-vmm"}, Mode::Records, 0, 0, 1, 2, 0},
        {{"-x", "-x"}, Mode::Records, 0, 2, 0, 0, 0},
        {{"-xv"}, Mode::Records, 0, 1, 1, 0, 0},     // lspci prints both
        {{"-nnx"}, Mode::Records, 2, 1, 0, 0, 0},
        {{"-xxxx"}, Mode::Records, 0, 4, 0, 0, 0},
        {{"-xs", "00:03.0"}, Mode::Records, 0, 1, 0, 0, 0},
        {{"-s00:03.0", "-vv"}, Mode::Records, 0, 0, 2, 0, 0},
        {{"-F", "dump", "-x"}, Mode::Records, 0, 1, 0, 0, 0},   // options after arguments
        {{"-tv"}, Mode::Tree, 0, 0, 1, 0, 0},
        {{"--json", "-F", "-x"}, Mode::Json, 0, 0, 0, 0, 0},     // a value may look like an option
        {{"0", "3", "zz"}, Mode::Table, 0, 0, 0, 0, 0},          // converted later, with the window's message
        {{"-1", "-$1F", "+3"}, Mode::Table, 0, 0, 0, 0, 0},
        {{"0", "-q", "0"}, Mode::Table, 0, 0, 0, 0, 0},
        {{"-F", "dump", "-1", "3", "0"}, Mode::Table, 0, 0, 0, 0, 0},
        {{"--", "-1", "3", "0"}, Mode::Table, 0, 0, 0, 0, 0},
        {{"-s", "zz", "--help"}, Mode::Help, 0, 0, 0, 0, 0},
        {{"--version", "-q"}, Mode::Version, 0, 0, 0, 0, 0},
    };
    for (const auto &c : accepted) {
        const Options o = pcitable::parseCommandLine(c.args);
        EXPECT_EQ(std::make_tuple(o.mode, o.numeric, o.hex, o.verbose, o.machine, o.domains),
                  std::make_tuple(c.mode, c.numeric, c.hex, c.verbose, c.machine, c.domains))
            << ::testing::PrintToString(c.args);
    }
    const Options bundled = pcitable::parseCommandLine({"-ki", "ids", "-xs", "1:"});
    EXPECT_TRUE(bundled.kernel && bundled.idsFile == std::string("ids") && bundled.slot && bundled.slot->bus == 1);
    EXPECT_EQ(pcitable::parseCommandLine({"0", "3", "zz"}).numbers[2], "zz");
    EXPECT_EQ(pcitable::parseCommandLine({"-x"}).hexBytes(0x02), 128u);   // CardBus: its 128-byte header
    EXPECT_EQ(pcitable::parseCommandLine({"-xx"}).hexBytes(0x80), 64u);

    const struct {
        std::vector<std::string> args;
        const char *message;
    } rejected[] = {
        {{"-q"}, "unknown option '-q'"},
        {{"-xq"}, "unknown option '-q' (in '-xq')"},
        {{"--jason"}, "unknown option '--jason'"},
        {{"-s"}, "option -s needs a value"},
        {{"-xs"}, "option -s (in '-xs') needs a value"},
        {{"-nnkF"}, "option -F (in '-nnkF') needs a value"},
        {{"-s", "3", "-s", "4"}, "option -s given twice"},
        {{"-F", "a", "-F", "b"}, "option -F given twice"},
        {{"-l", "-x"}, "options -l and -x exclude each other"},
        {{"-nnl"}, "options -n and -l exclude each other"},
        {{"-x", "--json"}, "options -x and --json exclude each other"},
        {{"-tx"}, "options -t and -x exclude each other"},
        {{"-xxxxx"}, "option -x given 5 times"},
        {{"0", "3"}, "three numbers; 2 were given"},
        {{"-x", "0", "3", "0"}, "it takes no -x"},
        {{"-s", "3", "0", "3", "0"}, "it takes no -s"},
        {{"0", "1", "2", "3"}, "4 were given"},
        {{"-s", "20"}, "device number '20' out of range"},
        {{"--", "--json"}, "1 was given"},
        {{"-d", "8086"}, "':' expected"},
    };
    for (const auto &c : rejected) {
        try {
            pcitable::parseCommandLine(c.args);
            ADD_FAILURE() << "accepted: " << ::testing::PrintToString(c.args);
        } catch (const pcitable::UsageError &e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what() << "\nwanted: " << c.message;
        }
    }
}

}  // namespace
