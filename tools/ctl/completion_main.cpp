// Writes qm47ctl's bash completion script to the file named on the command line; the build runs
// it, so the script always matches the option table.

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "ctl/bash_completion.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: qm47ctl-completion FILE\n", stderr);
        return 2;
    }
    const std::string script = ctl::bashCompletion();
    std::FILE* file = std::fopen(argv[1], "w");
    if (file == nullptr) {
        std::fprintf(stderr, "qm47ctl-completion: %s: %s\n", argv[1], std::strerror(errno));
        return 1;
    }
    const bool written = std::fwrite(script.data(), 1, script.size(), file) == script.size();
    if (std::fclose(file) != 0 || !written) {
        std::fprintf(stderr, "qm47ctl-completion: %s: cannot write it\n", argv[1]);
        return 1;
    }
    return 0;
}
