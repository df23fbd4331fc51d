// Stands in for a program of the suite: records the name it was started as and its arguments in
// $TORVEK_HOME/launched/<name>, each followed by a zero byte, then ends.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

int main(int argc, char** argv) {
    const char* home = std::getenv("TORVEK_HOME");
    if (!home || argc < 1) return 1;
    namespace fs = std::filesystem;
    const fs::path dir = fs::path(home) / "launched";
    fs::create_directories(dir);
    const std::string name = fs::path(argv[0]).filename().string();
    const fs::path temp = dir / (name + ".partial");
    {
        std::ofstream out(temp, std::ios::binary);
        for (int i = 1; i < argc; ++i) out << argv[i] << '\0';
    }
    fs::rename(temp, dir / name);  // the test sees the record complete or not at all
    return 0;
}
