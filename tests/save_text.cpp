// A process that saves one text as the windows do, for save_killed.sh to kill at each step: save_text PATH TEXTFILE.
#include "savefile_posix.h"

#include <fstream>
#include <iostream>
#include <iterator>

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::cerr << "usage: save_text PATH TEXTFILE\n";
        return 2;
    }
    std::ifstream in(argv[2], std::ios::binary);
    const std::string text(std::istreambuf_iterator<char>(in), {});
    const std::string failure = viewer::saveTextFile(argv[1], text);
    if (failure.empty())
        return 0;
    std::cerr << failure << '\n';
    return 1;
}
