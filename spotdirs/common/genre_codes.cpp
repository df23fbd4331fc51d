/*
 * Keeps a fixed table of code and name pairs and hands out a view of it, valid for the whole run
 * because the array is static.
 */
#include "spotdirs/common/genre_codes.h"

namespace spotdirs {

namespace {

constexpr GenreCode kTopGenres[] = {
    {"TK01", "駅・交通関連"},
    {"TK02", "公共施設"},
    {"TK03", "病院"},
    {"TK04", "教育"},
    {"TK05", "金融"},
    {"TK06", "スポーツ"},
    {"TK07", "レジャー"},
    {"TK08", "宿泊"},
    {"TK09", "グルメ"},
    {"TK0A", "ショップ"},
    {"TK0B", "地名"},
    {"TK0C", "企業"},
    {"TK0D", "お楽しみスポット"},
    {"TKFF", "その他"},
};

}  // namespace

std::span<const GenreCode> TopGenreCodes() { return kTopGenres; }

}  // namespace spotdirs
