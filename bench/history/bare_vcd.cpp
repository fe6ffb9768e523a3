// The baseline of `qm47ctl capture --vcd`: the loop an engineer writes by hand. It reads a
// capture file line by line, takes the mask of each received line that is exactly one input
// report, and writes a VCD line for each input that changed: no decoder, no history, no checks.
#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: bare_vcd CAPTURE\n", stderr);
        return 2;
    }
    std::FILE* in = std::fopen(argv[1], "r");
    if (in == nullptr) {
        return 1;
    }
    std::fputs("$timescale 1 us $end\n$scope module qm47 $end\n", stdout);
    for (int k = 0; k < 8; ++k) {
        std::printf("$var wire 1 %c input%d $end\n", '!' + k, k);
    }
    std::fputs("$upscope $end\n$enddefinitions $end\n", stdout);
    char line[4096];
    long long origin = -1;
    int last = -1;
    while (std::fgets(line, sizeof line, in) != nullptr) {
        // 2026-12-12T14:02:11.260118Z rx 7 ff fa 2c 96 0f ff f0  |..,....|
        if (std::strncmp(line + 27, " rx 7 ff fa 2c 96 ", 18) != 0) {
            continue;
        }
        const int mask = static_cast<int>(std::strtol(line + 45, nullptr, 16));
        const long long seconds = ((line[11] - '0') * 10 + (line[12] - '0')) * 3600LL +
                                  ((line[14] - '0') * 10 + (line[15] - '0')) * 60LL +
                                  (line[17] - '0') * 10 + (line[18] - '0');
        const long long micros = seconds * 1'000'000 + std::atoll(line + 20);
        if (origin < 0) {
            origin = micros;
        }
        if (mask == last) {
            continue;
        }
        std::printf("#%lld\n", micros - origin);
        for (int k = 0; k < 8; ++k) {
            if (last < 0 || ((mask ^ last) >> k & 1) != 0) {
                std::printf("%c%c\n", (mask >> k & 1) != 0 ? '0' : '1', '!' + k);
            }
        }
        last = mask;
    }
    std::fclose(in);
    return std::fflush(stdout) == 0 ? 0 : 1;
}
