#pragma once
// What the views say when the user database does not take a change of a spot: the map's and the
// card's property sheets and the map's edits say it in the same words.
#include <string>

namespace com {
struct IDispatch;
struct VARIANT;
}

namespace torvek {

// Written when the database does not take a change of a spot (a full disk, a file that cannot be
// written): the view then shows what the database holds.
inline constexpr const char* kSpotChangeNotStoredMessage = "スポットの変更をデータベースに保存できませんでした。";
// A write the engine's open database did not take: `sentence`, then the database's file and why, as
// far as the file and its disk tell it (dao::notStoredMessage); the sentence alone when the engine
// names no file.
std::string SpotNotStoredMessage(const char* sentence, com::IDispatch* engine);
// Written when the database does not let spots go (a full disk, a file that cannot be written): the
// spots stay, and the view shows what the database holds.
inline constexpr const char* kSpotNotDeletedMessage = "スポットをデータベースから削除できませんでした。";
// The sentence for the spots the database did not take: kSpotChangeNotStoredMessage, then the name
// of a text too long for its column and "入力された文字列が最大文字数を越えています。" when a spot
// holds one; else SpotNotStoredMessage of it, the disk or the file being the reason left.
std::string SpotChangeNotStoredMessage(const com::VARIANT& spots, com::IDispatch* engine);
std::string SpotChangeNotStoredMessage(com::IDispatch* spot, com::IDispatch* engine);

// Said when a change is refused because the open database was opened for reading only.
inline constexpr const char* kDatabaseNotEditableMessage = "データベースは編集出来ません";
// That sentence, then the engine's open file on a line of its own and why it cannot be written on
// the next; the sentence alone when the engine names no file.
std::string DatabaseNotEditableMessage(com::IDispatch* engine);

}  // namespace torvek
