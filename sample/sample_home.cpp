#include "sample/sample_home.h"

#include "appservices/folders.h"
#include "appservices/registry_values.h"
#include "devsync/camera/camera_pictures.h"
#include "devsync/olepicture/ole_picture_field.h"
#include "geofetch/tkcontrol/map_tag.h"
#include "geostore/byte_order.h"
#include "geostore/unit_code.h"
#include "platform/art/art.h"
#include "platform/com/class_registry.h"
#include "platform/com/guid.h"
#include "platform/com/safearray.h"
#include "platform/com/variant.h"
#include "platform/dao/database.h"
#include "platform/dao/value.h"
#include "platform/framework/byte_stream.h"
#include "platform/paths/data_root.h"
#include "platform/paths/stored_path.h"
#include "platform/registry/registry.h"
#include "platform/text/cp932.h"
#include "positioning/common/nmea_capture.h"
#include "positioning/common/receiver_port.h"
#include "positioning/positioning_ids.h"
#include "programkit/directory_path.h"
#include "sample/japan_land.h"
#include "sample/overview_map.h"
#include "sample/prefectures.h"
#include "sample/shift_jis.h"
#include "spotdirs/common/folder_browsing.h"
#include "testing/installed_maps.h"
#include "testing/mapfolder/map_folder_builder.h"
#include "testing/mapfolder/map_tables.h"
#include "testing/mapfolder/road_network.h"
#include "testing/navreplay/drive_generator.h"
#include "testing/spotdata/spot_data.h"
#include "testing/spotdb/spot_db.h"
#include "torvek/app/shipped/default_forms.h"

#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QString>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string_view>
#include <tuple>
#include <utility>

namespace torvek_sample {
namespace {

namespace fs = std::filesystem;
using namespace torvek_testing;

// Tokyo Station, in 1/256 arc-second.
const CTKPoint256 kStation(128810982, 32883827);
// A unit of the fine level, in 1/256 arc-second; the sample is kSide x kSide of them.
constexpr int32_t kUnitWidth = 14400;
constexpr int32_t kUnitHeight = 9600;
constexpr int kSide = 3;
// Extent of the wards' relative positions.
constexpr int16_t kAreaExtent = 4096;
// Where the coarse level reaches: Tokyo Bay, from this south-west corner (degrees on the Tokyo
// datum) over so many of its units (1/16 by 1/24 degree).
constexpr double kBayWest = 139.5, kBaySouth = 35.25;
constexpr int kBayColumns = 10, kBayRows = 15;
// The note blocks' unit size (the grid of a note's own point).
constexpr uint16_t kNoteWidth = 640;
constexpr uint16_t kNoteHeight = 480;
constexpr uint16_t kLand = kLandCode;
constexpr uint16_t kWater = kWaterCode;
constexpr uint16_t kPark = kParkCode;
// Wards: prefecture 13 (Tokyo), the code's thousands.
constexpr uint16_t kChiyoda = 13101;
constexpr uint16_t kChuo = 13102;

// The south-west corner of the sample: that of the coarse unit holding the station.
CTKPoint256 origin() { return CTKUnitCode(kStation, kCoarseLevel).opGetCorner(); }
// A point given as an offset from the origin.
CTKPoint256 at(int32_t x, int32_t y) {
    const CTKPoint256 o = origin();
    return CTKPoint256(o.x + x, o.y + y);
}

// The roads, drawn after the real ones and simplified. Roads meet only where they share a point
// (the expressway passes over the streets); no road ends on, runs along or meets on a unit
// border. Offsets from the origin; units are 14,400 x 9,600.
struct SampleRoad {
    const char* name;  // UTF-8, double-byte characters only (one note position each)
    int roadClass;     // 2 national, 4 prefectural, 6 ordinary, 7 narrow, 9 city expressway
    int widthClass;
    int topLevel;      // 1: also on the coarse level
    std::vector<std::pair<int32_t, int32_t>> points;
    int labelSegment;  // the name runs along this segment from labelStart of its length
    double labelStart;
    // The detailed scales (1:3,125 and finer) name the road once more, along this segment from
    // detailStart of its length: there a single name stands far from most of its road. -1: once.
    int detailSegment = -1;
    double detailStart = 0;
};

// clang-format off
const std::vector<SampleRoad>& sampleRoads() {
    static const std::vector<SampleRoad> roads = {
        {"首都高速都心環状線", 9, 3, 1,
         {{2000, 9000}, {10000, 3000}, {22000, 2500}, {30000, 8000}, {31000, 20000}, {22000, 27000}, {8000, 26000}},
         1, 0.4},
        {"晴海通り", 4, 2, 1, {{3000, 6500}, {13500, 6500}, {24000, 5000}, {36000, 3500}, {41000, 3000}}, 1, 0.2},
        {"内堀通り", 4, 2, 0, {{13500, 2000}, {13500, 6500}, {13500, 13000}, {13500, 17000}, {13500, 26000}}, 2, 0.55},
        {"中央通り", 2, 2, 1, {{19000, 27000}, {19000, 24500}, {21000, 18000}, {23000, 12700}, {24000, 5000}, {26000, 1500}},
         3, 0.1},
        {"永代通り", 2, 2, 1, {{6000, 17500}, {13500, 17000}, {15750, 17300}, {21000, 18000}, {30000, 16500}, {41500, 15500}},
         3, 0.1},
        {"八重洲通り", 4, 1, 0, {{18000, 13500}, {23000, 12700}, {33000, 11500}}, 0, 0.15},
        {"行幸通り", 6, 1, 0, {{13500, 13000}, {15600, 13240}, {17000, 13400}, {18000, 13500}}, 0, 0.5, 2, 0.1},
        {"丸の内仲通り", 7, 0, 0, {{15500, 7000}, {15600, 13240}, {15750, 17300}}, 1, 0.3},
    };
    return roads;
}
// clang-format on

struct NamedNode {
    const char* name;
    int32_t x, y;
};
const std::vector<NamedNode> kCrossings = {
    {"日比谷", 13500, 6500}, {"大手町", 13500, 17000}, {"日本橋", 21000, 18000},
    {"銀座四丁目", 24000, 5000}, {"東京駅前", 18000, 13500}, {"通三丁目", 23000, 12700},
};

// The made-up areas over the real ground, as rectangles {x0, y0, x1, y1} of offsets.
struct Area {
    uint16_t code;
    int32_t x0, y0, x1, y1;
};
constexpr int32_t kRiverWest = 38000, kRiverEast = 40500;
const std::vector<Area> kAreas = {
    {kPark, 5000, 10500, 12500, 22500},    // the palace gardens
    {kWater, 4500, 10000, 13000, 10500},   // their moat
    {kWater, 4500, 22500, 13000, 23000},
    {kWater, 4500, 10500, 5000, 22500},
    {kWater, 12500, 10500, 13000, 22500},
};

// Where the river meets the sea, as offsets from the origin: it runs south from the sample until
// the shore lies within kRiverReach to one side, then turns along the parallel into the sea. It
// ends a little past the shore, so that it opens into the bay at every level's thinning of it.
struct RiverMouth {
    int32_t y;     // where it turns
    int32_t seaX;  // where its last reach ends (its own line when the shore is ahead)
};
RiverMouth riverMouth() {
    constexpr int32_t kStep = 200;
    constexpr int32_t kFarthest = 200000;
    constexpr int32_t kRiverReach = 20000;
    constexpr int32_t kPastShore = 6 * kStep;
    const int32_t middle = (kRiverWest + kRiverEast) / 2;
    for (int32_t y = 0; y > -kFarthest; y -= kStep) {
        // Where the land's rings cross this parallel, west to east: land between each pair.
        const CTKPoint256 p = at(middle, y);
        std::vector<double> crossings;
        for (const Ring& ring : japanLand()) {
            for (size_t i = 0, j = ring.size() - 1; i < ring.size(); j = i++) {
                const CTKPoint256& a = ring[i];
                const CTKPoint256& b = ring[j];
                if ((a.y > p.y) != (b.y > p.y))
                    crossings.push_back(a.x + (double(b.x) - a.x) * (double(p.y) - a.y) / (double(b.y) - a.y));
            }
        }
        std::sort(crossings.begin(), crossings.end());
        const auto east = std::upper_bound(crossings.begin(), crossings.end(), double(p.x));
        if ((east - crossings.begin()) % 2 == 0) return {y - kPastShore, middle};
        const double toWest = p.x - *(east - 1), toEast = *east - p.x;
        if (std::min(toWest, toEast) > kRiverReach) continue;
        const int32_t shore = static_cast<int32_t>(toWest < toEast ? *(east - 1) : *east) - origin().x;
        return {y, toWest < toEast ? shore - kPastShore : shore + kPastShore};
    }
    throw std::logic_error("the sample river finds no sea");
}

// The made-up areas: the gardens and their moat, and the river from the sample's north edge down
// to the sea.
std::vector<MapArea> madeUpAreas() {
    std::vector<Area> areas = kAreas;
    const RiverMouth mouth = riverMouth();
    const int32_t width = kRiverEast - kRiverWest;
    areas.push_back({kWater, kRiverWest, mouth.y, kRiverEast, kSide * kUnitHeight});
    if (mouth.seaX < kRiverWest) areas.push_back({kWater, mouth.seaX, mouth.y, kRiverEast, mouth.y + width});
    if (mouth.seaX > kRiverEast) areas.push_back({kWater, kRiverWest, mouth.y, mouth.seaX, mouth.y + width});
    std::vector<MapArea> out;
    for (const Area& a : areas)
        out.push_back({a.code, {at(a.x0, a.y0), at(a.x1, a.y0), at(a.x1, a.y1), at(a.x0, a.y1)}});
    return out;
}

// The real ground of the units of `level` from `first` on, `columns` by `rows` of them, with the
// made-up areas over it.
void addSampleGround(MapFolderBuilder& builder, const CTKUnitCode& first, int columns, int rows) {
    const CTKPoint256 south = first.opGetCorner();
    const CTKPoint256 north = first.opGetMovedCode(columns, rows).opGetCorner();
    std::vector<MapArea> areas = groundOf(first.mask, south.x, south.y, north.x, north.y);
    for (MapArea& a : madeUpAreas()) areas.push_back(std::move(a));
    addAreas(builder, first.mask, geostore::tagBE("DPBD"), areas);
}

RoadNetworkDescription roadNetwork() {
    RoadNetworkDescription d;
    d.levels = {kFineLevel, kCoarseLevel};
    for (const SampleRoad& r : sampleRoads()) {
        RoadDescription road;
        for (auto [x, y] : r.points) road.points.push_back(at(x, y));
        road.roadClass = r.roadClass;
        road.widthClass = r.widthClass;
        road.topLevel = r.topLevel;
        d.roads.push_back(std::move(road));
    }
    for (const NamedNode& n : kCrossings) d.nodes.push_back({at(n.x, n.y), 0, sjis(n.name)});
    return d;
}

// The road names of one fine unit: each name along its label segment, one position per character,
// for the part of the note block that serves the unit drawn `fineness` times its scale (1: the
// unit's own; 4: four times and more detailed, the characters that much closer together, on a grid
// that much finer, and the roads named a second time where they have a detail label).
std::vector<Note> namesIn(const CTKUnitCode& unit, int fineness = 1) {
    const CTKPoint256 corner = unit.opGetCorner();
    const CTKPoint256 size = unit.opGetUnitSize(900, 600);
    // Between characters, 1/256 arc-second.
    const double spacing = 600.0 / fineness;
    const int gridWidth = kNoteGridWidth * fineness, gridHeight = kNoteGridHeight * fineness;
    std::vector<Note> notes;
    const auto label = [&](const SampleRoad& r, int segment, double start) {
        const CTKPoint256 a = at(r.points[segment].first, r.points[segment].second);
        const CTKPoint256 b = at(r.points[segment + 1].first, r.points[segment + 1].second);
        const double dx = b.x - a.x, dy = b.y - a.y, length = std::hypot(dx, dy);
        const double startX = a.x + dx * start, startY = a.y + dy * start;
        if (CTKUnitCode(CTKPoint256(static_cast<int32_t>(startX), static_cast<int32_t>(startY)), unit.mask) != unit)
            return;
        Note note;
        note.kind = 0;
        note.name = sjis(r.name);
        note.fontSize = 10;
        for (size_t k = 0; k < note.name.size() / 2; ++k) {
            const double x = startX + dx / length * spacing * static_cast<double>(k) - corner.x;
            const double y = startY + dy / length * spacing * static_cast<double>(k) - corner.y;
            if (x < 0 || y < 0 || x >= size.x || y >= size.y)
                throw std::logic_error(std::string("the name of ") + r.name + " leaves its unit");
            note.positions.push_back(
                {static_cast<int16_t>(x * gridWidth / size.x), static_cast<int16_t>(y * gridHeight / size.y)});
        }
        // A name reads left to right, or down along a road that runs more north than east: a
        // segment drawn the other way gets its characters from the far end.
        if (std::abs(dx) >= std::abs(dy) ? dx < 0 : dy > 0) std::reverse(note.positions.begin(), note.positions.end());
        const double x = startX - corner.x, y = startY - corner.y;
        note.x = static_cast<int16_t>(x * kNoteWidth / size.x);
        note.y = static_cast<int16_t>(y * kNoteHeight / size.y);
        notes.push_back(std::move(note));
    };
    for (const SampleRoad& r : sampleRoads()) {
        label(r, r.labelSegment, r.labelStart);
        if (fineness == 4 && r.detailSegment >= 0) label(r, r.detailSegment, r.detailStart);
    }
    return notes;
}

void copyMachineStore(const fs::path& seed, const fs::path& home) {
    const fs::path store = registry::storePath(registry::HKEY_LOCAL_MACHINE);
    const fs::path fromSeed = seed / fs::relative(store, home);
    fs::create_directories(store.parent_path());
    if (!fs::is_regular_file(fromSeed)) {
        // Nothing is registered yet: an empty machine store.
        // write-check remove: the sample home, made at build time into the build folder
        fs::remove(store);
        return;
    }
    // Replaced whole, never seen half copied.
    const fs::path part = store.string() + ".sample";
    // write-check rename: the sample home, made at build time into the build folder
    fs::copy_file(fromSeed, part, fs::copy_options::overwrite_existing);
    // write-check rename: the sample home, made at build time into the build folder
    fs::rename(part, store);
}

// Writes a number under a key of the user store unless the store already holds it.
std::string keepOrWrite(const std::string& path, const char* name, int32_t value) {
    registry::Key key;
    if (registry::createKey(registry::HKEY_CURRENT_USER, path, registry::KEY_ALL_ACCESS, key) != registry::ERROR_SUCCESS)
        return "cannot make the user key " + path;
    if (key.queryValue(name, nullptr, nullptr, nullptr) == registry::ERROR_SUCCESS) return {};
    if (key.setDword(name, static_cast<uint32_t>(value)) != registry::ERROR_SUCCESS)
        return std::string("cannot write ") + name;
    return {};
}

// A file of the home, as keepOrWrite; a path the user store holds already is kept but stored
// again in the home-relative form, where a home an older build made still has it absolute.
std::string keepOrWritePath(const std::string& path, const char* name, const fs::path& file) {
    registry::Key key;
    if (registry::createKey(registry::HKEY_CURRENT_USER, path, registry::KEY_ALL_ACCESS, key) != registry::ERROR_SUCCESS)
        return "cannot make the user key " + path;
    std::string wanted = paths::storablePath(file.string());
    if (key.queryValue(name, nullptr, nullptr, nullptr) == registry::ERROR_SUCCESS) {
        std::string stored;
        if (key.getString(name, stored) != registry::ERROR_SUCCESS) return {};
        wanted = paths::storablePath(paths::resolveStoredPath(stored));
        if (wanted == stored) return {};
    }
    if (key.setString(name, wanted) != registry::ERROR_SUCCESS) return std::string("cannot write ") + name;
    return {};
}

// The start page, the two error pages and the programs' help pages of the web folder; pages the
// user changed are kept.
std::string writeWebPages(const std::string& folder) {
    if (folder.empty()) return "no web folder";
    // The start page's blue band is what the program's screenshot test looks for.
    const std::pair<const char*, const char*> pages[] = {
        {"start.html",
         "<!DOCTYPE html>\n<html lang=\"ja\"><head><meta charset=\"utf-8\"><title>Torvek</title></head>\n"
         "<body style=\"margin:0;font-family:sans-serif\">\n"
         "<div style=\"background:#1f6fb4;color:#ffffff;height:120px;padding:16px\"><h1>Torvek</h1></div>\n"
         "<p style=\"margin:16px\"><a href=\"tk://torvek/map/pos\">地図を表示する</a></p>\n"
         "<p style=\"margin:16px;font-size:small\">見本地図の陸地と海岸線: Natural Earth (パブリックドメイン)</p>"
         "</body></html>\n"},
        {"notfound.html",
         "<!DOCTYPE html>\n<html lang=\"ja\"><head><meta charset=\"utf-8\"><title>見つかりません</title></head>\n"
         "<body><h1>ページが見つかりません</h1>\n<p><a href=\"tk://torvek/map/pos\">地図に戻る</a></p>\n"
         "<p><a href=\"tk://torvek/start/\">スタートページ</a></p></body></html>\n"},
        {"error.html",
         "<!DOCTYPE html>\n<html lang=\"ja\"><head><meta charset=\"utf-8\"><title>エラー</title></head>\n"
         "<body><h1>表示できません</h1>\n<p><a href=\"tk://torvek/map/pos\">地図に戻る</a></p>\n"
         "<p><a href=\"tk://torvek/start/\">スタートページ</a></p></body></html>\n"},
        // The help pages the programs' Help commands open (the launcher names a page after the
        // program: help/<program>.html).
        {"help/Torvek.html",
         "<!DOCTYPE html>\n<html lang=\"ja\"><head><meta charset=\"utf-8\"><title>Torvek ヘルプ</title></head>\n"
         "<body><h1>Torvek</h1>\n<p>日本の道路地図を表示し、スポット (お店や施設などの地点) を登録して"
         "ユーザーデータベースに保存するプログラムです。</p>\n<h2>地図</h2>\n"
         "<p>地図はドラッグで動かし、マウスホイールまたは縮尺スライダーで拡大・縮小します。"
         "右クリックのメニューの「スポットの登録」で、その地点をスポットとして登録できます。</p>\n"
         "<h2>データベース</h2>\n<p>データベースの欄でスポットを種類ごとに一覧し、"
         "選んだスポットを地図に表示します。プロパティで名前や住所を変更できます。"
         "削除や変更は 編集 › 元に戻す で取り消せます。</p>\n"
         "<h2>ルートと印刷</h2>\n<p>出発地と目的地を決めてルートを探索できます。"
         "ファイル › 印刷 で、表示中の地図を縮尺を保ったまま印刷します。</p></body></html>\n"},
        {"help/DevSync.html",
         "<!DOCTYPE html>\n<html lang=\"ja\"><head><meta charset=\"utf-8\"><title>DevSync ヘルプ</title></head>\n"
         "<body><h1>デバイスシンク</h1>\n<p>カーナビゲーションやデジタルカメラのカードと、"
         "ユーザーデータベースの間でスポット、ルート、軌跡、画像をやり取りします。</p>\n"
         "<h2>カーナビゲーション</h2>\n<p>「書き出す」でデータベースのスポットをカードへ書き出し、"
         "「読み込む」でカードの地点をデータベースへ取り込みます。"
         "「オープニング作成」でナビの起動画面の画像を作ります。</p>\n"
         "<h2>デジタルカメラ</h2>\n<p>「書き出す」でカメラ用の地図をカードへ書き出し、"
         "「読み込む」で撮影した写真を撮影地点のスポットとして取り込みます。"
         "「マップデータ削除」でカードの地図を削除します。</p></body></html>\n"},
        {"help/Glance.html",
         "<!DOCTYPE html>\n<html lang=\"ja\"><head><meta charset=\"utf-8\"><title>Glance ヘルプ</title></head>\n"
         "<body><h1>Glance</h1>\n<p>画面の端に置くバーから、地図のプログラムを起動したり、"
         "スポットをすばやく検索したりできます。</p>\n"
         "<h2>START ボタン</h2>\n<p>プログラムの起動、設定、バーの位置の変更、終了を選べます。</p>\n"
         "<h2>クイック起動</h2>\n<p>プログラムの絵をクリックすると、そのプログラムが起動します。</p>\n"
         "<h2>クイック検索</h2>\n<p>左の欄で検索の対象 (名称、住所、電話番号など) を選び、"
         "右の欄に文字を入れて Enter キーを押すと、見つかったスポットが一覧に表示されます。"
         "一覧のスポットをダブルクリックすると Torvek の地図でその位置を表示します。"
         "ホットキーを設定すると、ほかのプログラムで選んだ文字をそのまま検索できます。</p></body></html>\n"},
        {"help/NavPilot.html",
         "<!DOCTYPE html>\n<html lang=\"ja\"><head><meta charset=\"utf-8\"><title>NavPilot ヘルプ</title></head>\n"
         "<body><h1>Nav Pilot</h1>\n<p>GPS 受信機をつないで、車の現在地を地図に表示し、"
         "ルートに沿って案内する車載用のプログラムです。</p>\n"
         "<h2>ルート</h2>\n<p>保存したルートを選ぶか、目的地を決めてルートを探索し、案内を始めます。</p>\n"
         "<h2>ナビゲーション</h2>\n<p>現在地に合わせて地図が動き、ルートに沿って進む道を示します。</p>\n"
         "<h2>記録</h2>\n<p>走った道を軌跡として記録し、後でユーザーデータベースへ保存できます。</p>\n"
         "<h2>環境設定</h2>\n<p>GPS 受信機をつなぐポートや、表示と案内の設定を変えます。</p></body></html>\n"},
        {"help/ContentSetup.html",
         "<!DOCTYPE html>\n<html lang=\"ja\"><head><meta charset=\"utf-8\"><title>ContentSetup ヘルプ</title></head>\n"
         "<body><h1>コンテンツセットアップ</h1>\n<p>データディスクの住所データと施設ガイドのデータを"
         "ハードディスクへコピーして、検索を速くするプログラムです。</p>\n"
         "<h2>住所データ</h2>\n<p>標準データか詳細データかを選び、インストール元とインストール先を確かめて"
         "「適用」を押します。</p>\n"
         "<h2>施設ガイド</h2>\n<p>未インストールのジャンルを選んで「&gt;&gt;」でインストールし、"
         "インストール済みのジャンルを選んで「&lt;&lt;」で削除します。</p></body></html>\n"},
        {"help/ChartSetup.html",
         "<!DOCTYPE html>\n<html lang=\"ja\"><head><meta charset=\"utf-8\"><title>ChartSetup ヘルプ</title></head>\n"
         "<body><h1>チャートセットアップ</h1>\n<p>プログラムが使う地図データの参照先を管理します。</p>\n"
         "<h2>参照先の追加</h2>\n<p>「参照先を追加」で地図データのあるフォルダを選ぶと、一覧に加わります。"
         "地図ディスクからは、すべての地図または選んだ都道府県の地図をハードディスクへインストールできます。</p>\n"
         "<h2>順序と削除</h2>\n<p>一覧の上にある地図から先に使われます。「上へ」「下へ」で順序を変え、"
         "「参照先を削除」で一覧から外します。</p></body></html>\n"},
        {"help/ChartSetupCE.html",
         "<!DOCTYPE html>\n<html lang=\"ja\"><head><meta charset=\"utf-8\"><title>ChartSetupCE ヘルプ</title></head>\n"
         "<body><h1>チャートセットアップ デジカメ＆CE</h1>\n<p>地図の一部を切り出して、"
         "携帯機器用の地図パッケージやデジタルカメラ用の地図を作るプログラムです。</p>\n"
         "<h2>範囲と縮尺</h2>\n<p>地図の上で切り出す範囲を決め、入れる縮尺とカラーまたは白黒を選びます。</p>\n"
         "<h2>保存と書き出し</h2>\n<p>ファイルとして保存するほか、携帯機器へ送ったり、"
         "カメラのカードへ地図として書き出したりできます。</p></body></html>\n"},
    };
    for (const auto& [name, text] : pages) {
        const fs::path file = fs::path(folder) / name;
        if (fs::exists(file)) continue;
        fs::create_directories(file.parent_path());
        // write-check stream: the sample home, made at build time into the build folder
        std::ofstream out(file, std::ios::binary);
        out << text;
        if (!out.flush()) return "cannot write " + file.string();
    }
    return {};
}

// The about addresses of the start and not-found pages, as the main program's registration writes them
// on an installed machine: relative to the home, so that a copy shows its own pages.
std::string writeAboutPages(const std::string& webFolder) {
    registry::Key key;
    const char* path = "SOFTWARE\\Microsoft\\Internet Explorer\\AboutURLs";
    if (registry::createKey(registry::HKEY_LOCAL_MACHINE, path, registry::KEY_ALL_ACCESS, key) != registry::ERROR_SUCCESS)
        return std::string("cannot make the machine key ") + path;
    for (const auto& [name, page] : {std::pair{"Torvek.StartPage", "/start.html"}, {"Torvek.NavigateFailure", "/notfound.html"}}) {
        if (key.setString(name, paths::storablePath(webFolder + page)) != registry::ERROR_SUCCESS)
            return std::string("cannot write ") + name;
    }
    return {};
}

// The local folders, as the suite's installer lists them: the local root's entries for the
// favourites and history folders (made when missing), and the file patterns the file directory
// lists in them.
// NavPilot's route and track folders, owner-only as the program makes them (they say where the
// user has been): its record pages export there from the first run on.
std::string writeRouteAndTrackFolders() {
    for (const std::string& folder : {appservices::GetRouteFolder(false), appservices::GetTrackFolder(false)})
        if (folder.empty() || !torvek::CreateDirectoryPath(folder, framework::kOwnerOnlyFolderMode))
            return "cannot make the route or track folder " + folder;
    return {};
}

std::string writeLocalFolders() {
    const std::string favourites = appservices::GetFavoritesFolder(true);
    const std::string history = appservices::GetHistoryFolder(true);
    if (favourites.empty() || history.empty()) return "no favourites or history folder";
    constexpr uint32_t kFolderAttribute = 5;
    const std::string root = "SOFTWARE\\Quarrow Corporation\\DirectoryServices\\";
    const std::string fileDirectory = "SpotDirectoryService.DiskDirectory.1\t1\t";
    // Kept relative to the home, so that a copy of the home lists its own folders.
    const std::pair<const char*, std::string> entries[] = {
        {"お気に入り", spotdirs::storableFolderId(fileDirectory + favourites)},
        {"履歴", spotdirs::storableFolderId(fileDirectory + history)}};
    const char* const patterns[] = {"*.lls", "*.url", "*.jpg", "*.jpeg"};
    const registry::Status written = registry::transact(registry::HKEY_LOCAL_MACHINE, [&]() -> registry::Status {
        registry::Key key;
        registry::Status r =
            registry::createKey(registry::HKEY_LOCAL_MACHINE, root + "DeskDirectory", registry::KEY_ALL_ACCESS, key);
        if (r == registry::ERROR_SUCCESS) r = key.setDword("Attrib", kFolderAttribute);
        if (r == registry::ERROR_SUCCESS) r = key.setString("Name", "ローカル");
        if (r == registry::ERROR_SUCCESS) r = key.setDword("Count", static_cast<uint32_t>(std::size(entries)));
        for (size_t i = 0; i < std::size(entries) && r == registry::ERROR_SUCCESS; ++i) {
            registry::Key entry;
            r = registry::createKey(registry::HKEY_LOCAL_MACHINE, root + "DeskDirectory\\#" + std::to_string(i),
                                    registry::KEY_ALL_ACCESS, entry);
            if (r == registry::ERROR_SUCCESS) r = entry.setDword("Attrib", kFolderAttribute);
            if (r == registry::ERROR_SUCCESS) r = entry.setString("Name", entries[i].first);
            if (r == registry::ERROR_SUCCESS) r = entry.setString("ID", entries[i].second);
        }
        registry::Key files;
        if (r == registry::ERROR_SUCCESS)
            r = registry::createKey(registry::HKEY_LOCAL_MACHINE, root + "DiskDirectory", registry::KEY_ALL_ACCESS,
                                    files);
        if (r == registry::ERROR_SUCCESS) r = files.setDword("Extensions", static_cast<uint32_t>(std::size(patterns)));
        for (size_t i = 0; i < std::size(patterns) && r == registry::ERROR_SUCCESS; ++i)
            r = files.setString("Extension#" + std::to_string(i), patterns[i]);
        return r;
    });
    return written == registry::ERROR_SUCCESS ? std::string() : "cannot write the local folders";
}

}  // namespace

const char* const kMapTitle = "東京駅周辺 見本地図";
const char* const kMapDiscTitle = "見本地図ディスク";

const std::vector<Place>& samplePlaces() {
    static const std::vector<Place> places = {
        {"東京駅", kStation, "とうきょうえき", "駅,", true},   // photographed: the station front
        {"日比谷", at(13600, 6400), "ひびや", "公園,", true},  // photographed: the park
        {"大手町", at(13600, 17100), "おおてまち", "オフィス街,"}, {"日本橋", at(21100, 18100), "にほんばし", "買物,"},
        {"銀座", at(24100, 4900), "ぎんざ", "買物,食事,"},         {"神田", at(19100, 24500), "かんだ", "食事,"},
    };
    return places;
}

CTKPoint256 homePosition() { return kStation; }

QImage samplePlacePicture(const std::string& name) {
    const bool station = name == "東京駅";
    if (!station && name != "日比谷") return {};
    QImage picture(kSamplePictureWidth, kSamplePictureHeight, QImage::Format_RGB32);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, 150);
    sky.setColorAt(0, QColor(90, 150, 220));
    sky.setColorAt(1, QColor(200, 225, 245));
    p.fillRect(0, 0, 320, 150, sky);
    p.setPen(Qt::NoPen);
    if (station) {
        // The brick front, its white bands, a dome at either end and the square before it.
        p.fillRect(0, 150, 320, 90, QColor(150, 150, 145));
        p.setBrush(QColor(170, 70, 50));
        p.drawRect(20, 80, 280, 75);
        for (const int x : {20, 250}) {
            p.drawRect(x, 60, 50, 95);
            p.setBrush(QColor(60, 70, 70));
            p.drawChord(x - 4, 36, 58, 48, 0, 180 * 16);
            p.setBrush(QColor(170, 70, 50));
        }
        p.setBrush(QColor(235, 230, 220));
        for (const int y : {100, 125}) p.drawRect(20, y, 280, 4);
        p.setBrush(QColor(230, 235, 240));
        for (int x = 34; x < 300; x += 22) p.drawRect(x, 108, 8, 13);
    } else {
        // Lawn, the pond and the trees around it.
        p.fillRect(0, 150, 320, 90, QColor(90, 160, 70));
        p.setBrush(QColor(70, 120, 190));
        p.drawEllipse(110, 175, 140, 40);
        for (const auto& [x, y, r] : {std::tuple{40, 120, 38}, {110, 110, 30}, {200, 118, 42}, {280, 112, 34}}) {
            p.setBrush(QColor(110, 80, 50));
            p.drawRect(x - 4, y + r - 10, 8, 40);
            p.setBrush(QColor(40, 110 + r, 50));
            p.drawEllipse(QPoint(x, y), r, r);
        }
    }
    return picture;
}

namespace {

// The photographed places' spots get their photograph where their first picture field is empty,
// as the exchange tool stores a picture: a packed bitmap in the picture field's wrapping.
std::string addSamplePictures(const fs::path& path) {
    try {
        const std::unique_ptr<dao::Database> database = dao::Database::open(path);
        for (const Place& place : samplePlaces()) {
            if (!place.photographed) continue;
            com::Variant field;
            devsync::COlePictureField().BitmapToField(devsync::PackedDib24(samplePlacePicture(place.name)), field);
            database->execute(
                "UPDATE spot SET ole_object1 = ? WHERE name = ? AND ole_object1 IS NULL", 0,
                {dao::Value::blob(com::SafeArray::copyOf(field.parray).bytes()), dao::Value::text(place.name)});
        }
        database->close();
    } catch (const std::exception& e) {
        return std::string("cannot give the sample spots their pictures: ") + e.what();
    }
    return {};
}

}  // namespace

std::string writeSampleDatabase(const fs::path& path) {
    SpotDbSpec spec;
    spec.figures = false;
    spec.spotCount = static_cast<int>(samplePlaces().size());
    for (const Place& p : samplePlaces()) {
        spec.positions.emplace_back(p.at.x, p.at.y);
        spec.names.push_back(p.name);
        spec.readings.push_back(p.reading);
        spec.keywords.push_back(p.keyword);
        spec.prefCodes.push_back(kSamplePrefCode);
    }
    spec.spotQuery = "東京駅の近く";
    spec.spotQueryText = "東京";
    try {
        makeSpotDb(path.string(), spec);
    } catch (const std::exception& e) {
        std::error_code ec;
        // write-check remove: the sample home, made at build time into the build folder
        fs::remove(path, ec);
        return std::string("cannot write the sample database: ") + e.what();
    }
    return addSamplePictures(path);
}

std::vector<SampleRoadLine> sampleRoadLines() {
    std::vector<SampleRoadLine> lines;
    for (const SampleRoad& r : sampleRoads()) {
        SampleRoadLine& line = lines.emplace_back();
        line.name = r.name;
        for (auto [x, y] : r.points) line.points.push_back(at(x, y));
        const CTKPoint256 a = line.points[static_cast<size_t>(r.labelSegment)];
        const CTKPoint256 b = line.points[static_cast<size_t>(r.labelSegment) + 1];
        line.nameStart = CTKPoint256(static_cast<int32_t>(a.x + (b.x - a.x) * r.labelStart),
                                     static_cast<int32_t>(a.y + (b.y - a.y) * r.labelStart));
        if (r.detailSegment >= 0) {
            const CTKPoint256 c = line.points[static_cast<size_t>(r.detailSegment)];
            const CTKPoint256 d = line.points[static_cast<size_t>(r.detailSegment) + 1];
            line.detailNameStart = CTKPoint256(static_cast<int32_t>(c.x + (d.x - c.x) * r.detailStart),
                                               static_cast<int32_t>(c.y + (d.y - c.y) * r.detailStart));
        }
    }
    return lines;
}

CTKPoint256 sampleCrossing(const std::string& name) {
    for (const NamedNode& n : kCrossings)
        if (name == n.name) return at(n.x, n.y);
    throw std::invalid_argument("no sample crossing " + name);
}

namespace {

// The sample map's contents, on a builder of the caller's settings.
void describeSampleMap(MapFolderBuilder& builder) {
    builder.discTitle = sjis(kMapTitle);
    // The header holds 31 bytes: the land's source, as its public-domain licence asks nothing more.
    builder.copyright = "Land: Natural Earth; Torvek";
    builder.dataName = "sample";
    builder.bmlMask = 0;  // the road levels only
    const RoadNetworkDescription network = roadNetwork();
    // The road network's road blocks are listed for the drawing too (after the areas, so the
    // roads lie over them): the drawing reads the same chains as the route search.
    writeRoadNetwork(builder, network);

    // Object and notation colours by data code: land, water (named in water's colour) and green.
    builder.addTable(geostore::tagBE("CCMT"), colourTable({{0, 0}, {kLand, 0x00}, {0xFF, 0xFF}, {kWater, kWater},
                                                            {0xFF, 0xFF}, {kPark, 0x00}}));
    std::vector<std::string> prefectureNames;
    for (const Prefecture& p : prefectures()) prefectureNames.push_back(sjis(p.name));
    builder.addTable(geostore::tagBE("PLMT"), politicTable(prefectureNames, {{kChiyoda, sjis("千代田区")},
                                                                                {kChuo, sjis("中央区")}}));

    // Japan, its regions and Kanto; then the sample's levels on the real ground: the coarse one
    // over Tokyo Bay, the fine one over the coarse units around the sample.
    addOverviewLevels(builder);
    const CTKUnitCode coarse(origin(), kCoarseLevel);
    addSampleGround(builder, CTKUnitCode(CTKPoint256(unitsOfDegrees(kBayWest), unitsOfDegrees(kBaySouth)), kCoarseLevel),
                    kBayColumns, kBayRows);
    addSampleGround(builder, coarse.opGetMovedCode(-1, -1).opGetNewScale(kFineLevel), 3 * 4, 3 * 4);
    const CTKUnitCode first(origin(), kFineLevel);
    for (int i = 0; i < kSide; ++i) {
        for (int j = 0; j < kSide; ++j) {
            const CTKUnitCode unit = first.opGetMovedCode(i, j);
            // The note block's part 1 stays empty: the unit at 1:6,250 takes part 0's names at twice
            // their distances. Its part 2 serves 1:3,125 and finer, where part 0's characters would
            // stand a street apart.
            if (auto names = namesIn(unit); !names.empty())
                builder.unit(unit).objects.push_back(
                    {geostore::tagBE("DFNM"), noteBlock(kNoteWidth, kNoteHeight, {names, {}, namesIn(unit, 4)})});
        }
    }

    MapSubUnit& c = builder.unit(coarse);
    // The wards, split where Chiyoda ends east of the station.
    const int32_t border = static_cast<int32_t>(int64_t{20000} * kAreaExtent / coarse.opGetUnitSize(900, 600).x);
    const auto rect = [](int32_t x0, int32_t x1) {
        return std::vector<CTKPoint256>{CTKPoint256(x0, 0), CTKPoint256(x1, 0), CTKPoint256(x1, kAreaExtent),
                                        CTKPoint256(x0, kAreaExtent), CTKPoint256(x0, 0)};
    };
    c.objects.push_back({geostore::tagBE("FPBD"),
                         areaPolygonBlock(kAreaExtent, kAreaExtent, {{kChiyoda, rect(0, border)}, {kChuo, rect(border, kAreaExtent)}})});
}

fs::path writeReplacing(const MapFolderBuilder& builder, const fs::path& folder) {
    std::error_code ec;
    // write-check remove: the sample home, made at build time into the build folder
    fs::remove_all(folder, ec);
    return builder.write(folder);
}

// The south-west corner of a second-level mesh AABBcd (the regional grid: 7.5 minutes of
// longitude by 5 of latitude) in 1/256 arc-second.
CTKPoint256 meshCorner(int mesh) {
    const int64_t longitude = ((mesh / 100 % 100 + 100) * 8 + mesh % 10) * int64_t{4500};   // 1/10 arc-second
    const int64_t latitude = (mesh / 10000 * 8 + mesh / 10 % 10) * int64_t{3000};
    return CTKPoint256(static_cast<int32_t>(longitude * 256 / 10), static_cast<int32_t>(latitude * 256 / 10));
}

}  // namespace

fs::path writeSampleMap(const fs::path& folder) {
    MapFolderBuilder builder;
    describeSampleMap(builder);
    // The map installer's list measures a set by its control file of this name and lists the
    // prefectures of its settings file.
    builder.controlFileName = "torvek.dat";
    builder.prefCode = kMapPrefectures;
    return writeReplacing(builder, folder);
}

std::vector<CTKUnitCode> mapDiscLandUnits() {
    // Meshes 523974 (Kamakura) and 534030 (Chiba), which no range of Tokyo's reaches.
    return {CTKUnitCode(meshCorner(523974), kCoarseLevel), CTKUnitCode(meshCorner(534030), kCoarseLevel)};
}

fs::path writeSampleMapDisc(const fs::path& folder) {
    MapFolderBuilder builder;
    describeSampleMap(builder);
    builder.discTitle = sjis(kMapDiscTitle);
    builder.controlFileName = "torvek.dat";
    builder.dataCode = 'D';
    builder.prefCode = kMapDiscPrefectures;
    // The class tables a disc keeps in a file of their own; no drawing reads them, so an install
    // of some prefectures leaves them behind.
    builder.addTable(geostore::tagBE("CLS1"), std::vector<uint8_t>(256, 0), "tables.dat", geostore::tagBE("TABL"));
    builder.cutOutTags = {geostore::tagBE("CCMT"), geostore::tagBE("PLMT")};
    const std::vector<CTKPoint256> land = {
        CTKPoint256(0, 0), CTKPoint256(kAreaExtent, 0), CTKPoint256(kAreaExtent, kAreaExtent), CTKPoint256(0, kAreaExtent),
        CTKPoint256(0, 0)};
    for (const CTKUnitCode& unit : mapDiscLandUnits()) {
        MapSubUnit& u = builder.unit(unit);
        u.objects.push_back({geostore::tagBE("DPBD"), areaPolygonBlock(kAreaExtent, kAreaExtent, {{kLand, land}})});
    }
    return writeReplacing(builder, folder);
}

std::string writeSkinPictures(const fs::path& folder) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) return "cannot make " + folder.string() + ": " + ec.message();
    struct Picture {
        const char* name;
        int width, height;
    };
    // The day and night page backgrounds, the satellite plot's frames and the top strip.
    const Picture pictures[] = {
        {"npbk11", 210, 240}, {"npbk12", 210, 240}, {"npbk13", 210, 240}, {"npbk14", 210, 240},
        {"npbk21", 210, 240}, {"npbk22", 210, 240}, {"npbk23", 210, 240}, {"npbk24", 210, 240},
        {"npbk121", 78, 78},  {"npbk221", 78, 78},  {"npbk00", 210, 24},
    };
    for (const Picture& p : pictures) {
        const QImage drawn = art::picture(std::string("navpilot/") + p.name, p.width, p.height);
        const fs::path file = folder / (std::string(p.name) + ".bmp");
        // The pictures cover their whole rectangle: a bitmap keeps no transparency.
        // write-check picture: the sample home, made at build time into the build folder
        if (drawn.isNull() || !drawn.convertToFormat(QImage::Format_RGB32).save(QString::fromStdString(file.string()), "BMP"))
            return "cannot write " + file.string();
    }
    return {};
}

// NavPilot's receiver without hardware: a drive along 行幸通り past the station and on along
// 八重洲通り, written as the NMEA a receiver sends once a second, played by the NMEA receiver on a
// port of the port table whose device is that capture. The user's own receiver settings are kept.
std::string writeSampleReceiver() {
    constexpr int kReplayPort = 9;
    const RoadNetworkDescription network = roadNetwork();
    navreplay::DriveOptions options;
    options.legs = {{6, false}, {5, false}};
    options.speedKmh = 20;
    options.noiseMetres = 1.5;
    std::vector<std::string> bursts;
    try {
        bursts = navreplay::nmeaBursts(navreplay::generateDrive(network, options));
    } catch (const std::exception& e) {
        return std::string("cannot make the sample drive: ") + e.what();
    }
    const fs::path capture = paths::dataDir() / "NavPilot" / "sample-drive.nmea";
    std::error_code ec;
    fs::create_directories(capture.parent_path(), ec);
    {
        // write-check stream: the sample home, made at build time into the build folder
        std::ofstream out(capture, std::ios::binary | std::ios::trunc);
        out << "# A drive along the sample map's 行幸通り and 八重洲通り, one burst a second.\n";
        for (const std::string& burst : bursts) out << burst;
        if (!out) return "cannot write " + capture.string();
    }
    registry::Key ports;
    if (registry::createKey(registry::HKEY_LOCAL_MACHINE, positioning::kPortTableKey, registry::KEY_ALL_ACCESS, ports) !=
            registry::ERROR_SUCCESS ||
        ports.setString("COM" + std::to_string(kReplayPort), std::string(positioning::kReplayPrefix) + capture.string()) !=
            registry::ERROR_SUCCESS)
        return "cannot write the port table";
    com::CLSID serialGps{};
    if (com::FAILED(com::CLSIDFromProgIDOrString(positioning::kSerialGpsProgId, &serialGps)))
        return std::string("the NMEA receiver (") + positioning::kSerialGpsProgId + ") is not registered";
    const std::string gps = appservices::GetProductKeyPath() + "\\NavPilot\\GPS";
    registry::Key key;
    if (registry::createKey(registry::HKEY_CURRENT_USER, gps, registry::KEY_ALL_ACCESS, key) != registry::ERROR_SUCCESS)
        return "cannot make the user key " + gps;
    if (key.queryValue("DeviceClass", nullptr, nullptr, nullptr) != registry::ERROR_SUCCESS &&
        key.setString("DeviceClass", serialGps.toString()) != registry::ERROR_SUCCESS)
        return "cannot write DeviceClass";
    if (std::string failed = keepOrWrite(gps, "ComPort", kReplayPort); !failed.empty()) return failed;
    // The map follows the vehicle.
    return keepOrWrite(appservices::GetProductKeyPath() + "\\NavPilot\\Navi", "Centering", 1);
}

// A data disc for the spot-data installer: the facility guide and both address editions, in a
// folder of their own that the installer's browse buttons lead to.
std::string writeSampleDataDisc(const fs::path& folder) {
    try {
        fs::create_directories(folder);
        if (!fs::exists(folder / "Guide.dbs")) spotdata::write(folder / "Guide.dbs", spotdata::sampleGuideData());
        for (const auto& [file, level] : {std::pair<const char*, int32_t>{"Adr_L.dbs", 4}, {"Adr_S.dbs", 3}}) {
            if (fs::exists(folder / file)) continue;
            spotdata::SpotData address = spotdata::sampleAddressData();
            address.level = level;
            spotdata::write(folder / file, address);
        }
        return {};
    } catch (const std::exception& e) {
        return std::string("cannot write the sample data disc: ") + e.what();
    }
}

std::string makeSampleHome(const fs::path& seed, const fs::path& homeGiven) {
    std::error_code ec;
    fs::create_directories(homeGiven, ec);
    if (ec) return "cannot make " + homeGiven.string() + ": " + ec.message();
    const fs::path home = fs::canonical(homeGiven, ec);
    if (ec) return "cannot find " + homeGiven.string() + ": " + ec.message();
    ::setenv("TORVEK_HOME", home.c_str(), 1);
    try {
        copyMachineStore(seed, home);
    } catch (const fs::filesystem_error& e) {
        return std::string("cannot copy the machine store: ") + e.what();
    }
    fs::path map;
    try {
        writeSampleMap(home / kMapFolder);
        map = home / kMapFolder;
    } catch (const std::exception& e) {
        return std::string("cannot write the sample map: ") + e.what();
    }
    if (std::string failed = writeInstalledMap(0, 1, paths::storablePath(map.string())); !failed.empty()) return failed;
    try {
        writeSampleMapDisc(home / kMapDiscFolder);
    } catch (const std::exception& e) {
        return std::string("cannot write the sample map disc: ") + e.what();
    }
    const CTKPoint256 h = homePosition();
    for (const auto& [name, value] : std::initializer_list<std::pair<const char*, int32_t>>{
             {"Home.Longitude", h.x}, {"Home.Latitude", h.y}, {"Last.Longitude", h.x}, {"Last.Latitude", h.y}}) {
        if (std::string failed = keepOrWrite(appservices::GetCommonSettingsKeyPath(), name, value); !failed.empty())
            return failed;
    }
    // The main program opens on the web folder's start page.
    if (std::string failed = keepOrWrite(appservices::GetProductKeyPath() + "\\Torvek\\General", "ShowStartPage", 1);
        !failed.empty())
        return failed;
    fs::create_directories(paths::dataDir(), ec);
    if (ec) return "cannot make the data folder: " + ec.message();
    const std::string databases = appservices::GetDatabasesFolder(true);
    if (databases.empty()) return "no databases folder";
    const fs::path database = fs::path(databases) / kSampleDatabaseName;
    if (!fs::exists(database, ec)) {
        if (std::string failed = writeSampleDatabase(database); !failed.empty()) return failed;
    } else if (std::string failed = addSamplePictures(database); !failed.empty()) {
        return failed;
    }
    if (std::string failed =
            keepOrWritePath(appservices::GetProductKeyPath() + "\\Torvek\\General", "DBmFileName", database);
        !failed.empty())
        return failed;
    const std::string webFolder = appservices::GetWebFolder(true);
    if (std::string failed = writeWebPages(webFolder); !failed.empty()) return failed;
    if (std::string failed = writeAboutPages(webFolder); !failed.empty()) return failed;
    if (std::string failed = writeLocalFolders(); !failed.empty()) return failed;
    if (std::string failed = writeRouteAndTrackFolders(); !failed.empty()) return failed;
    // The shipped card forms, where the user has none of those names.
    const std::string formsFolder = appservices::GetFormsFolder(true);
    if (formsFolder.empty()) return "no forms folder";
    if (std::string failed = torvek::CopyDefaultForms(fs::path(appservices::GetSystemFolder(false)) /
                                                          torvek::kDefaultFormsFolder,
                                                      formsFolder, false);
        !failed.empty())
        return failed;
    if (std::string failed = writeSampleReceiver(); !failed.empty()) return failed;
    if (std::string failed = writeSampleDataDisc(home / "disc"); !failed.empty()) return failed;
    // Where that installer puts the data by default, owner-only as the installer makes it.
    const fs::path localData = appservices::GetLocalDataFolder(false);
    if (localData.empty()) return "no local data folder";
    fs::create_directories(localData, ec);
    if (!ec) fs::permissions(localData, fs::perms::owner_all, ec);
    if (ec) return "cannot make " + localData.string() + ": " + ec.message();
    return writeSkinPictures(fs::path(webFolder) / "NavPilot");
}

}  // namespace torvek_sample
