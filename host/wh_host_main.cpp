// wh-host: the stand-in host on the command line.
#include <iostream>

#include "commands.h"

namespace {

const wh_host::CommandEntry COMMANDS[] = {
    {"list", "FILE.whm", &wh_host::listCommand},
    {"info", "FILE.whm", &wh_host::infoCommand},
    {"run",
     "FILE.whm ID [--in FILE]... [--out FILE] [--format F] [--pin NAME[@SECONDS]=VALUE]...\n"
     "          [--rate HZ] [--seconds S] [--block FRAMES] [--values last|all] [--voices N]\n"
     "          [--json]",
     &wh_host::runCommand},
#ifndef _WIN32 // drawing needs Cairo, which the Windows build has not
    {"render", "FILE.whm ID --size WxH [--pin NAME=VALUE]... --png OUT.png",
     &wh_host::renderCommand},
#endif
};

} // namespace

int main(int argc, char** argv) {
    std::ios::sync_with_stdio(false);
    const wh_host::CommandArgs args(argv + 1, argv + argc);
    const int code =
        wh_host::runCommandLine(args, COMMANDS, std::size(COMMANDS), std::cout, std::cerr);
    std::cout.flush();
    return code;
}
