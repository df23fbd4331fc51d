// torvek-sample-home --seed <folder> --home <folder>
// Makes or refreshes the sample home (sample_home.h). The build runs it after registering every
// server into the seed.
#include "sample/sample_home.h"

#include <cstdio>
#include <cstring>
#include <string>

int main(int argc, char** argv) {
    std::string seed, home;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--seed") == 0) seed = argv[i + 1];
        else if (std::strcmp(argv[i], "--home") == 0) home = argv[i + 1];
        else seed.clear(), home.clear(), i = argc;
    }
    if (seed.empty() || home.empty() || argc != 5) {
        std::fprintf(stderr, "usage: %s --seed <folder> --home <folder>\n", argv[0]);
        return 2;
    }
    const std::string failed = torvek_sample::makeSampleHome(seed, home);
    if (!failed.empty()) {
        std::fprintf(stderr, "%s: %s\n", argv[0], failed.c_str());
        return 1;
    }
    return 0;
}
