#pragma once
// What the kind tree and the list share: the spot objects of an array variant, and the images
// both draw for the object types and the kinds' icons at their own sizes.
#include "platform/com/dispatch.h"
#include "platform/com/variant.h"

#include <QImage>

#include <cstdint>
#include <string>
#include <vector>

namespace reclib {
class CAttribTable;
class CObjectQuery;
class CSpotQuery;
}  // namespace reclib

class QDropEvent;
class QWidget;

namespace recgrid {

// What the tree and the list say when the database does not take a change they made: one of these
// sentences (or of store_refusal.h's, which the engine says too), then the database's file and why
// (NotStoredMessage); a text too long for its column is told before anything is written.
inline constexpr const char* kKindNotStoredMessage = "種別の変更をデータベースに保存できませんでした。";
inline constexpr const char* kRecordsNotStoredMessage = "レコードの変更をデータベースに保存できませんでした。";
inline constexpr const char* kKindNotCreatedMessage = "新規種別をデータベースに保存できませんでした。";
inline constexpr const char* kTextTooLongMessage = "入力された文字列が最大文字数を越えています。";

// A transparent square image of the side.
QImage blankImage(int side);
// The image of an object type by its index in bit order (rectangle, circle, line, polygon, track,
// arrowed text box, text box, picture, fixed-size picture, route); a blank one for another index.
QImage objectTypeImage(int index, int side);
// An icon's image scaled to a square of the side; a blank one for a null image.
QImage scaledIcon(const QImage& image, int side);
// Each kind's icon, in table order, scaled to the side and appended to the images.
void appendKindIcons(std::vector<QImage>& images, reclib::CAttribTable& kinds, int side);

// The first `count` rows of a query's result as the lists show them: for spots `kinds` holds
// each spot's kind id, for figures its object type. Empty for a count of 0 or less.
struct ListData {
    std::vector<int32_t> ids;
    std::vector<std::string> names;
    std::vector<int32_t> kinds;
    std::vector<int> locks;
    size_t size() const { return ids.size(); }
};
ListData readListData(reclib::CSpotQuery& query, int32_t count);
ListData readListData(reclib::CObjectQuery& query, int32_t count);
// Every row of a query's result, in one read without counting it first.
ListData readListData(reclib::CSpotQuery& query);
ListData readListData(reclib::CObjectQuery& query);

// An integer property of a spot object; the fallback when it cannot be read.
int32_t int32Property(com::IDispatch* spot, com::DISPID id, int32_t fallback);
// Whether a spot object is a record of a spot database (its attribute says so), the only ones
// the views paste or take in a drop.
bool isDatabaseRecord(com::IDispatch* spot);
// Stores a pasted spot or figure of a spot database in the open database, unlocked: a spot into the
// kind (a spot is passed over when the kind is 0, as is anything not of a database). False when the
// database refused it.
bool storePasted(const com::Ptr<com::IDispatch>& spot, int32_t kind);
// The pasted spots stored as storePasted stores each, in one unit of work over `owner`. Answers what
// to tell the user: the unit's failure, or that the database refused some alone; empty otherwise.
std::string storePastedInOneUnit(QWidget* owner, const std::vector<com::Ptr<com::IDispatch>>& spots, int32_t kind);

// Accepts a drag or drop with the action, or ignores it for Qt::IgnoreAction.
void answerDrop(QDropEvent* event, Qt::DropAction action);

}  // namespace recgrid
