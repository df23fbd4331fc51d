// Writes the seed corpus of navi_read_fuzz: every kind in both families from the codec's own
// writer at a fixed time, each prefixed with the selector byte of the fuzz entry.
//   navi_make_corpus <corpus folder>
#include "devsync/exchange/navi_files.h"

#include "platform/framework/clock.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace fs = std::filesystem;
using namespace devsync;

namespace {

// Puts the selector byte ahead of the file's bytes, because the fuzz entry takes its first byte
// for the choice of reader and hands the rest on as the file. The answer is the state of the
// output stream.
bool seed(const fs::path& folder, const fs::path& written, uint8_t selector, const char* name) {
    std::ifstream in(written, std::ios::binary);
    std::vector<char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::ofstream out(folder / name, std::ios::binary);
    out.put(static_cast<char>(selector));
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: navi_make_corpus <corpus folder>\n");
        return 2;
    }
    const fs::path folder = argv[1];
    fs::create_directories(folder);
    const fs::path work = fs::temp_directory_path() / "navi_make_corpus";
    // The container writer leaves a small .CTL file beside a point's picture, so the picture
    // folder has to exist before the points are written.
    fs::create_directories(work / "NAVI_IMG" / "SRAM_IMG");
    setenv("TZ", "UTC", 1);  // the same bytes on every machine
    framework::TestClock clock(framework::timeFromUtc({2000, 2, 26, 10, 20, 30, 0, 0}));

    NaviPointFile points;
    points.groupName = "グループ";
    points.add("自宅", "じたく", "03-1234-5678", 1, 5, kNaviNoSound, 503884800, 128505600);
    points.add("ＡＢ", "えき", "", 12, 0, 3, -1, 2, (work / "NAVI_IMG" / "SRAM_IMG" / "TK000001.jpg").string());
    NaviRouteFile routes;
    for (int r = 0; r < 2; ++r) {
        NaviRoute route;
        route.name = r ? "帰り" : "行き";
        // Two routes of 3 and 5 points; the kind is passed as 0 because insert sets it from the
        // position.
        for (int i = 0; i < 3 + 2 * r; ++i) route.insert(route.points().size(), {"点", 100 * i, -50 * i, 0});
        routes.routes.push_back(route);
    }
    NaviTrackFile track;
    track.name = "走行";
    track.longitudes = {33000000, 33000100, -7};
    track.latitudes = {9000000, 9000050, -8};

    bool ok = true;
    for (int model : {1, 2, 3}) {
        // Only model 3 writes a container. Bit 0 of the selector says so and the bits above pick
        // the reader: 3 >> 1 is 1, routes, and 4 >> 1 is 2, tracks.
        const bool c = model == 3;
        const std::string m = std::to_string(model);
        // The work names need no ending, since a writer goes by the model. After the first failure
        // nothing more is written and the exit code is 1.
        ok = ok && points.Write(model, work / "p") && seed(folder, work / "p", c ? 1 : 0, ("points-model" + m).c_str());
        ok = ok && routes.Write(model, work / "r") && seed(folder, work / "r", c ? 3 : 2, ("routes-model" + m).c_str());
        ok = ok && track.Write(model, work / "t") && seed(folder, work / "t", c ? 5 : 4, ("track-model" + m).c_str());
    }
    fs::remove_all(work);
    return ok ? 0 : 1;
}
