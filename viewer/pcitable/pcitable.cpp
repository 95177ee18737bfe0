// pcitable: the viewer's register table for one function, printed as text.
#include "kernel.h"
#include "registertable.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

namespace {

void printTable(const viewer::RegisterTable &table)
{
    std::string out;
    for (int row = 0; row < viewer::RegisterTable::Size; ++row) {
        for (int col = 0; col < viewer::RegisterTable::Size; ++col) {
            const std::string &text = table.cell(col, row);
            if (col > 0)
                out += ' ';
            out += text.empty() ? "  " : text;
        }
        out += '\n';
    }
    std::fwrite(out.data(), 1, out.size(), stdout);
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc == 2 && std::string_view(argv[1]) == "--version") {
        std::printf("pcitable %s\n", PCIVIEW_VERSION);
        return 0;
    }
    if (argc != 4) {
        std::fprintf(stderr, "usage: pcitable BUS DEV FUNC\n");
        return 2;
    }
    try {
        // Where this user's own reads are cut short, pciview-helper reads through
        // pkexec and polkit, which ask for an administrator's password.
        static portio::KernelBackend kernel(portio::KernelBackend::DefaultDevices, portio::startHelper);
        portio::bind(kernel);
    } catch (const portio::AccessRefused &e) {
        std::fprintf(stderr, "pcitable: %s\n", e.what());
        return 2;
    }
    viewer::RegisterTable table;
    table.writeLabels();
    try {
        table.refresh(std::string_view(argv[1]), std::string_view(argv[2]), std::string_view(argv[3]));
    } catch (const viewer::ConversionError<char> &e) {
        std::string text = viewer::errorDisplayText(e.message()) + "\n";
        std::fwrite(text.data(), 1, text.size(), stderr);
        return 1;
    }
    errno = 0;
    printTable(table);
    // A table that never reached its reader (a full disk, a closed output) is
    // no success: a script would take the missing lines for the answer.
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fprintf(stderr, "pcitable: cannot write the table: %s\n",
                     errno ? std::strerror(errno) : "output error");
        return 3;
    }
    return 0;
}
