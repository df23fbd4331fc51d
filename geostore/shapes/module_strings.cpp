/*
 * Looks up fixed UTF-8 texts by number in a sorted constant table; the views returned point at
 * string literals, so callers have nothing to free.
 */
#include "geostore/shapes/module_strings.h"

#include <algorithm>
#include <array>
#include <utility>

namespace {
constexpr std::string_view kInterrupt = "描画割り込みが発生しました。";

// Sorted by id.
constexpr std::pair<uint32_t, std::string_view> kStrings[] = {
    {1, "実体ないものを保存しようとしました。"},
    {2, kInterrupt}, {3, kInterrupt}, {4, kInterrupt}, {5, kInterrupt}, {6, kInterrupt}, {7, kInterrupt},
    {8, kInterrupt}, {9, kInterrupt}, {10, kInterrupt}, {11, kInterrupt}, {12, kInterrupt}, {13, kInterrupt},
    {14, kInterrupt}, {15, kInterrupt}, {16, kInterrupt}, {17, kInterrupt}, {18, kInterrupt}, {19, kInterrupt},
    {257, "まもなくゴールです"},
    {258, "直進です"},
    {259, "まもなく右です"},
    {260, "まもなく左です"},
    {1000, "不明"},
    {1001, "ダミー"},
    {1002, "国道"},
    {1003, "主要地方道"},
    {1004, "一般都道府県道"},
    {1005, "指定市道"},
    {1006, "一般道"},
    {1007, "細街路"},
    {1008, "高速道路"},
    {1009, "都市高速"},
    {1015, "フェリー"},
    {1016, "私道"},
    {1100, "有料"},
    {1101, "無料"},
    {1200, "規制なし"},
    {1201, "順方向通行禁止"},
    {1202, "逆方向通行禁止"},
    {1203, "通行禁止"},
    {1300, "固定点"},
    {1301, "削除可能点"},
    {1302, "計算点"},
    {1303, "計算しない点"},
    {1304, "経由点"},
    {1305, "補間点"},
    {1400, "なし"},
};
}  // namespace

std::string_view geostore::LoadModuleString(uint32_t id) {
    // The binary search needs kStrings in ascending order, so a new entry must go in its place. A
    // gap such as 1010 lands on 1015 and fails the equality test, giving an empty text; an id
    // above 1400 reaches the end, which is tested before the entry is read.
    auto it = std::lower_bound(std::begin(kStrings), std::end(kStrings), id,
                               [](const auto& entry, uint32_t key) { return entry.first < key; });
    return it != std::end(kStrings) && it->first == id ? it->second : std::string_view();
}
