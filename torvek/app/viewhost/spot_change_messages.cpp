#include "torvek/app/viewhost/spot_change_messages.h"

#include "chartview/chartview_ids.h"
#include "platform/com/dispatch.h"
#include "platform/com/variant_arrays.h"
#include "platform/dao/database.h"
#include "platform/dao/write_access.h"
#include "platform/text/utf.h"
#include "recgrid/engine/recgrid_ids.h"

#include <cstddef>

namespace torvek {

namespace {

constexpr const char* kTextTooLong = "入力された文字列が最大文字数を越えています。";
// The characters a text column of a spot's row holds.
constexpr std::size_t kTextColumnChars = 255;

// The spot's texts the sheet edits that land in text columns of the spot's row, with the sheet's
// names for them (the address, URL and memo land in memo columns, which hold any length).
struct TextProperty {
    com::DISPID id;
    const char* label;
};
constexpr TextProperty kTextProperties[] = {
    {chartview::spot::Label, "名称"},       {chartview::spot::LabelPronounce, "よみ"},
    {chartview::spot::ZipCode, "郵便番号"}, {chartview::spot::Tel, "電話"},
    {chartview::spot::Fax, "FAX"},
};

// The sheet's name of the first text of the spot that is too long for its column; null for none.
const char* tooLongText(com::IDispatch* spot) {
    if (!spot) return nullptr;
    for (const TextProperty& p : kTextProperties) {
        try {
            const com::Variant value = com::getProperty(spot, p.id);
            if (value.type() == com::VT_BSTR && text::codePointCount(value.toString()) > kTextColumnChars)
                return p.label;
        } catch (...) {
            // A text the spot cannot give is not what the database refused.
        }
    }
    return nullptr;
}

std::string tooLongMessage(const char* label) {
    return std::string(kSpotChangeNotStoredMessage) + label + "：" + kTextTooLong;
}

// The engine's open database, found by the handle it gives out, as the card finds it; null when the
// engine has none or cannot answer.
const dao::Database* openDatabase(com::IDispatch* engine) {
    try {
        const int32_t handle = engine ? com::call(engine, recgrid::engine::GetDaoDatabase).toInt32() : 0;
        return handle ? dao::Database::fromHandle(handle) : nullptr;
    } catch (...) {
        // An engine that cannot answer leaves the message its sentence: it is said all the same.
        return nullptr;
    }
}

}  // namespace

std::string SpotNotStoredMessage(const char* sentence, com::IDispatch* engine) {
    const dao::Database* db = openDatabase(engine);
    return db ? dao::notStoredMessage(sentence, db->path()) : std::string(sentence);
}

std::string SpotChangeNotStoredMessage(com::IDispatch* spot, com::IDispatch* engine) {
    if (const char* label = tooLongText(spot)) return tooLongMessage(label);
    return SpotNotStoredMessage(kSpotChangeNotStoredMessage, engine);
}

std::string SpotChangeNotStoredMessage(const com::VARIANT& spots, com::IDispatch* engine) {
    try {
        for (const auto& spot : com::dispatchElements(spots))
            if (const char* label = tooLongText(spot.get())) return tooLongMessage(label);
    } catch (...) {
        // Spots that cannot be looked at leave the disk or the file as the reason.
    }
    return SpotNotStoredMessage(kSpotChangeNotStoredMessage, engine);
}

std::string DatabaseNotEditableMessage(com::IDispatch* engine) {
    const dao::Database* db = openDatabase(engine);
    return db ? dao::notWritableMessage(kDatabaseNotEditableMessage, db->path())
              : std::string(kDatabaseNotEditableMessage);
}

}  // namespace torvek
