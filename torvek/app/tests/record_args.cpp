// A program the extension tests start: writes its arguments after the first, one a line, into the
// file the first names (whole or not at all, so a reader never sees half of it).
#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    const std::string target = argv[1];
    const std::string temporary = target + ".part";
    FILE* f = std::fopen(temporary.c_str(), "w");
    if (!f) return 1;
    for (int i = 2; i < argc; ++i) std::fprintf(f, "%s\n", argv[i]);
    if (std::fclose(f) != 0) return 1;
    return std::rename(temporary.c_str(), target.c_str()) == 0 ? 0 : 1;
}
