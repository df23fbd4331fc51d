/*
 * Turns an address, its kana reading or a postal code into the entries of a StreetDirectory. The
 * address and reading searches clean the text and then work down from prefecture to municipality,
 * town and two levels of numbers. A step that finds rows replaces the entries, keeps the first
 * row's codes to narrow the next step, and cuts the matched part off the text. A last pass loads
 * details for whatever entries stand. The postal code search instead runs one query through the
 * shared row collector and then renames its entries.
 */
#include "spotdirs/streetdir/address_search.h"

#include "geostore/gdi/prefecture.h"
#include "platform/text/cp932.h"
#include "platform/text/utf.h"
#include "platform/text/width.h"
#include "spotdirs/common/digits.h"
#include "spotdirs/common/level_tree.h"
#include "spotdirs/common/row_collector.h"
#include "spotdirs/common/search_status.h"
#include "spotdirs/streetdir/address_database.h"
#include "spotdirs/streetdir/street_directory.h"

#include <array>
#include <optional>
#include <span>
#include <tuple>
#include <utility>

namespace streetdir {

using spotdirs::AddressItem;
using spotdirs::BoundQuery;
using spotdirs::LevelKey;
using spotdirs::ObjectPathMap;

namespace {

// Measured in code page 932 bytes, not UTF-8, and exclusive: 127 double-byte characters (254
// bytes) pass, 128 (256 bytes) are refused.
constexpr std::size_t kMaxTextBytes = 256;
constexpr int kPrefectures = 47;

// Byte positions of the characters of a UTF-8 text, and its end.
std::vector<std::size_t> characterStarts(std::string_view text) {
    // A text of n characters gives n + 1 positions: "3丁目" gives 0, 1, 4, 7, and an empty text
    // gives just 0. Callers loop while i + 1 < size so that they do not decode at the end
    // position.
    std::vector<std::size_t> starts;
    std::size_t pos = 0;
    while (pos < text.size()) {
        starts.push_back(pos);
        text::nextCodePoint(text, pos);
    }
    starts.push_back(text.size());
    return starts;
}

bool endsInHyphen(std::string_view text) {
    // The katakana long vowel mark counts as a hyphen here. townCandidates uses this to drop cuts
    // such as "本町3-", which stop between two numbers.
    for (std::string_view hyphen : {"ー", "－", "ｰ", "-"})
        if (text.ends_with(hyphen)) return true;
    return false;
}

// The column is one of two fixed literals, so it can be joined into the SQL; the searched text
// itself is bound as a parameter.
std::string_view nameColumn(TextKind kind) { return kind == TextKind::Address ? "Name" : "NamePronounce"; }

// Prefectures and municipalities are matched anywhere in the name, towns only from its beginning.
dao::Value containing(std::string_view text) { return dao::Value::text(spotdirs::likeContaining(text)); }
dao::Value beginningWith(std::string_view text) { return dao::Value::text(spotdirs::likeBeginning(text)); }

// A one-byte character in code page 932: ASCII and the half-width katakana.
bool isSingleByte(char32_t c) { return c < 0x80 || (c >= 0xFF61 && c <= 0xFF9F); }

// The split points of a reading: after シ or ク, then after マチ, ソン, グン or ムラ, then after チョウ,
// each test made where the one before left off; a position none of them moves is stepped over.
std::vector<std::size_t> readingSplitPoints(std::string_view text) {
    static constexpr std::string_view kFirst[] = {"シ", "ク"};
    static constexpr std::string_view kSecond[] = {"マチ", "ソン", "グン", "ムラ"};
    static constexpr std::string_view kThird[] = {"チョウ"};
    std::vector<std::size_t> splits;
    std::size_t pos = 0;
    // Consumes at most one word of the list at the current position and records the position just
    // after it, so a later list is tried where an earlier one stopped.
    auto test = [&](std::span<const std::string_view> words) {
        for (std::string_view w : words) {
            if (pos < text.size() && text.substr(pos).starts_with(w)) {
                pos += w.size();
                splits.push_back(pos);
                return true;
            }
        }
        return false;
    };
    while (pos < text.size()) {
        std::size_t next = pos;
        char32_t c = text::nextCodePoint(text, next);
        // The marker words are full-width, so a single-byte character cannot begin one and is
        // passed without testing.
        if (isSingleByte(c)) {
            pos = next;
            continue;
        }
        test(kFirst);
        test(kSecond);
        // For "ヨコハマシナカク", シ at byte 12 gives a split at 15, this line steps over ナ, and ク at 21
        // gives the split at 24. The length check is needed because a marker may have ended the
        // text.
        if (!test(kThird) && pos < text.size()) text::nextCodePoint(text, pos);
    }
    return splits;
}

std::vector<std::size_t> addressSplitPoints(std::string_view text) {
    std::vector<std::size_t> splits;
    std::size_t pos = 0;
    while (pos < text.size()) {
        char32_t c = text::nextCodePoint(text, pos);
        // The decoder has already moved `pos` past the character, so the split falls after it:
        // "横浜市中区" gives 9 and 15.
        if (c == U'市' || c == U'区' || c == U'郡' || c == U'町' || c == U'村') splits.push_back(pos);
    }
    return splits;
}

// One running address or reading search into its result container. The progress base belongs to
// the search: two searches at once each count their own.
class AddressSearch {
public:
    // The limit is read once here, so reloading the settings cannot change it halfway through a
    // search.
    AddressSearch(StreetDirectory& result, TextKind kind, spotdir::ISpotSearchStatusCallback* callback)
        : result_(result), kind_(kind), report_(callback), max_(maxResultCount()) {}

    // Meant for one call per object, since the codes, the known level and the progress base are
    // not reset. E_FAIL comes back only for refused text; later failures are left to the status
    // callback and the call still returns S_OK.
    com::HRESULT run(std::string_view text);

private:
    // S_OK with `found` empty means that nothing matched. On failure `found` may be partly filled
    // and must not be adopted.
    com::HRESULT collect(const BoundQuery& query, ObjectPathMap& found);
    // The found entries become the result's; the first (in ID order) gives its codes up to `level`.
    void adopt(const ObjectPathMap& found, int level);
    // Whether the open database goes deep enough for this step.
    bool stepAllowed(int step) const;
    // Levels count from 1 and the array from 0. The value is meaningful only for levels 2 to
    // known_.
    const std::string& code(int level) const { return codes_.codes[static_cast<std::size_t>(level - 1)]; }

    com::HRESULT prefectureStep();
    com::HRESULT municipalityStep();
    com::HRESULT townStep();
    com::HRESULT numberStep(int level);
    // Takes the status of the steps and returns the one that decides whether the entries are kept.
    com::HRESULT detailPass(com::HRESULT status);

    StreetDirectory& result_;
    TextKind kind_;
    spotdirs::StatusReporter report_;
    // The most rows a single step may find, not a total over the steps.
    int32_t max_;
    uint32_t progressBase_ = 0;
    // The text no step has matched yet; once it is empty the remaining steps are skipped.
    std::string rest_;
    LevelKey codes_;
    int known_ = 0;  // codes_ holds L2 ... L(known_)
    // Lets townStep tell an abort, which must end the search, from a failed candidate that a
    // reading search may pass over.
    bool aborted_ = false;
};

com::HRESULT AddressSearch::collect(const BoundQuery& query, ObjectPathMap& found) {
    found.clear();
    // The rows are read before anything is reported, so that no callback runs while the shared
    // connection is held; one row beyond the limit is enough to know the step has too many.
    struct Row {
        // Plain copies, because the rows are used after the lock on the connection has been
        // released.
        std::string id, name;
    };
    std::vector<Row> rows;
    bool ran = false;
    {
        auto& db = AddressDatabase::instance();
        auto guard = db.lock();
        if (auto rs = db.run(query)) {
            ran = true;
            // With a limit of 100 this reads at most 101 rows; the extra one is what the check at
            // the end of the loop below detects.
            for (; !rs->IsEOF() && rows.size() <= static_cast<std::size_t>(max_); rs->MoveNext())
                rows.push_back({LevelKey::fromRow(*rs, spotdirs::kSpotObjectKeyProgId).text(), rs->GetText("Name")});
        }
    }
    if (!ran) {
        report_.finished(spotdir::kStatusDatabaseError, com::E_FAIL);
        return com::E_FAIL;
    }
    report_.progress(++progressBase_, 100, spotdir::kStatusSearching);
    // Doubles as the order number given to the entry, starting at 1. After the increment, i - 1 is
    // the number of rows handled.
    int32_t i = 1;
    for (const Row& row : rows) {
        bool taken = true;
        try {
            found.insert(spotdirs::newObjectPath(spotdir::kObjectPathSpot, row.name, i, row.id));
        } catch (...) {
            // A row that cannot be added is left out; the others stand.
            taken = false;
        }
        ++i;
        report_.progress(progressBase_ + static_cast<uint32_t>(i), 100, spotdir::kStatusSearching);
        if (!taken || result_.abortRequested()) {
            aborted_ = true;
            report_.finished(spotdir::kStatusAborted, com::E_FAIL);
            return com::E_FAIL;
        }
        // Exactly max_ rows pass; with a limit of 2, the third row gives 3 > 2 and fails. The
        // caller then adopts nothing, so the listing still holds the entries of the previous step.
        if (i - 1 > max_) return com::E_FAIL;  // too many for this step: the step before stands
    }
    return com::S_OK;
}

void AddressSearch::adopt(const ObjectPathMap& found, int level) {
    // Replaces the earlier step's entries instead of adding to them. Callers must pass a non-empty
    // set, since the codes come from its first key. Even when several entries are adopted, the
    // next step narrows by that first one alone.
    result_.listing().entries().copyFrom(found);
    std::string first;
    found.forEach([&](const std::string& key, const spotdir::OBJECTPATH&) {
        // The visit covers every entry, and the empty test makes the first key stick.
        if (first.empty()) first = key;
    });
    codes_ = LevelKey::parse(first, kContainerProgId);
    known_ = level;
}

bool AddressSearch::stepAllowed(int step) const {
    int32_t level = AddressDatabase::instance().level();
    // A level of 0 sets no limit. With level 3, for example, the steps up to the town run and both
    // number steps are skipped.
    return level == 0 || level >= step;
}

com::HRESULT AddressSearch::prefectureStep() {
    // For "神奈川県横浜市" the prefix is 12 bytes, the query looks for 神奈川県 and 横浜市 is left over for the
    // next step.
    std::size_t prefix = prefecturePrefix(rest_, kind_);
    std::string candidate = prefix ? rest_.substr(0, prefix) : rest_;
    BoundQuery q{"SELECT * FROM Category WHERE L3 = '0' AND " + std::string(nameColumn(kind_)) + " LIKE ?",
                 {containing(candidate)}};
    ObjectPathMap found;
    if (com::HRESULT hr = collect(q, found); com::FAILED(hr)) return hr;
    // No match is not a failure: the text stays whole and known_ stays 0, so the municipality step
    // searches across all prefectures.
    if (found.empty()) return com::S_OK;
    adopt(found, 2);
    // Without a known prefecture name the whole text was its candidate: nothing is left to narrow.
    rest_ = prefix ? rest_.substr(prefix) : std::string();
    return com::S_OK;
}

com::HRESULT AddressSearch::municipalityStep() {
    const std::string column(nameColumn(kind_));
    // The first candidate with rows wins, so their order decides the result. A failing query,
    // including one with too many rows, ends the step without trying shorter candidates.
    for (const std::string& candidate : municipalityCandidates(rest_, kind_)) {
        BoundQuery q;
        if (known_ >= 2) {
            q.sql = "SELECT * FROM Category WHERE L2 = ? AND L4 = '0' AND " + column + " LIKE ?";
            q.parameters = {dao::Value::text(code(2)), containing(candidate)};
        } else {
            q.sql = "SELECT * FROM Category WHERE L4 = '0' AND " + column + " LIKE ?";
            q.parameters = {containing(candidate)};
        }
        ObjectPathMap found;
        if (com::HRESULT hr = collect(q, found); com::FAILED(hr)) return hr;
        if (found.empty()) continue;
        adopt(found, 3);
        // Each candidate is an unchanged prefix of rest_, so its byte length is also the length to
        // cut.
        rest_ = rest_.substr(candidate.size());
        return com::S_OK;
    }
    // Nothing matched: the prefecture's entries stand, and the town step tries the same text with
    // the codes known so far.
    return com::S_OK;
}

com::HRESULT AddressSearch::townStep() {
    const std::string column(nameColumn(kind_));
    // The last candidate's status is what counts: in a reading search, a failure followed by a
    // candidate that merely finds nothing ends in S_OK.
    com::HRESULT last = com::S_OK;
    for (const TownCandidate& candidate : townCandidates(rest_, kind_)) {
        BoundQuery q;
        // The query uses as many codes as are known: municipality and prefecture, prefecture
        // alone, or none. L5 = '0' keeps to rows without a number below the town.
        if (known_ >= 3) {
            // The address search compares the municipality code with Like, the reading search with =.
            q.sql = kind_ == TextKind::Address
                        ? "SELECT * FROM Point WHERE L2 = ? AND L3 LIKE ? AND L5 = '0' AND " + column + " LIKE ?"
                        : "SELECT * FROM Point WHERE L2 = ? AND L3 = ? AND L5 = '0' AND " + column + " LIKE ?";
            // The code is escaped for Like, so that it matches only itself.
            dao::Value l3 = kind_ == TextKind::Address ? dao::Value::text(spotdirs::likeLiteral(code(3)))
                                                       : dao::Value::text(code(3));
            q.parameters = {dao::Value::text(code(2)), l3, beginningWith(candidate.text)};
        } else if (known_ >= 2) {
            q.sql = "SELECT * FROM Point WHERE L2 = ? AND L5 = '0' AND " + column + " LIKE ?";
            q.parameters = {dao::Value::text(code(2)), beginningWith(candidate.text)};
        } else {
            q.sql = "SELECT * FROM Point WHERE L5 = '0' AND " + column + " LIKE ?";
            q.parameters = {beginningWith(candidate.text)};
        }
        ObjectPathMap found;
        last = collect(q, found);
        if (com::FAILED(last)) {
            // The reading search goes on past a failing candidate; nothing goes on past an abort,
            // which the host has already been told of.
            if (kind_ == TextKind::Address || aborted_) return last;
            continue;
        }
        if (found.empty()) continue;
        adopt(found, 4);
        // Cuts at the recorded end, not at the candidate's length, because normalising the digits
        // can change how many bytes they take.
        rest_ = rest_.substr(candidate.end);
        return com::S_OK;
    }
    return last;
}

// Called with level 5 and then 6. For "1丁目2番" the first call takes "1" and, if found, leaves
// "丁目2番"; the second takes "丁目2", reduces it to "2" and leaves "番".
com::HRESULT AddressSearch::numberStep(int level) {
    // The number is the text up to the end of its first run of digits, reduced to its digits.
    std::vector<std::size_t> starts = characterStarts(rest_);
    std::size_t runEnd = rest_.size();
    bool inRun = false;
    for (std::size_t i = 0; i + 1 < starts.size(); ++i) {
        std::size_t p = starts[i];
        char32_t c = text::nextCodePoint(rest_, p);
        bool digit = spotdirs::digitValue(c).has_value();
        if (digit) inRun = true;
        else if (inRun) {
            runEnd = starts[i];
            break;
        }
    }
    std::string number = rest_.substr(0, runEnd);
    spotdirs::digitsOnly(number);

    BoundQuery q{"SELECT * FROM Point WHERE ", {}};
    // Level 5 gives L2 = ? AND L3 = ? AND L4 = ? AND L6 = '0' AND Name = ?. The level searched is
    // left open and the one below it must be '0'. Parameters are added in the order of their
    // question marks.
    for (int l = 2; l < level; ++l) {
        q.sql += 'L';
        q.sql += std::to_string(l);
        q.sql += " = ? AND ";
        q.parameters.push_back(dao::Value::text(code(l)));
    }
    q.sql += 'L';
    q.sql += std::to_string(level + 1);
    q.sql += " = '0' AND Name = ?";
    q.parameters.push_back(dao::Value::text(number));
    ObjectPathMap found;
    if (com::HRESULT hr = collect(q, found); com::FAILED(hr)) return hr;
    // The entries of the level above stand, and known_ does not rise, so a miss at level 5 also
    // rules out the step for level 6.
    if (found.empty()) return com::S_OK;
    adopt(found, level);
    // Without any digit the whole text was used, so nothing remains.
    rest_ = inRun ? rest_.substr(runEnd) : std::string();
    return com::S_OK;
}

com::HRESULT AddressSearch::detailPass(com::HRESULT status) {
    auto& listing = result_.listing();
    listing.clearItems();
    // The keys are copied first because the loop renames entries of the same listing.
    std::vector<std::string> ids;
    listing.entries().forEach([&](const std::string& key, const spotdir::OBJECTPATH&) { ids.push_back(key); });
    auto& db = AddressDatabase::instance();
    for (const std::string& id : ids) {
        LevelKey key = LevelKey::parse(id, kContainerProgId);
        auto query = spotdirs::ownRowQuery(key, spotdirs::RowTable::Point);
        if (!query) continue;
        std::optional<AddressItem> item;
        {
            auto guard = db.lock();
            auto rs = db.run(*query);
            if (!rs) continue;
            // One row query that runs is enough to clear a failure from a later step, such as too
            // many rows. This is how the entries of the step before survive. With no entries the
            // loop does not run and the failure stays.
            status = com::S_OK;
            if (!rs->IsEOF()) item = AddressItem::spotFromRow(*rs);
        }
        if (!item) continue;
        int w = key.levelCount();
        if (w >= 2 && w <= 6) {
            auto guard = db.lock();
            auto [address, reading] =
                spotdirs::addressFromDatabase(key, [&](const BoundQuery& q) { return db.run(q); });
            item->name = item->address = address;
            item->namePronounce = item->addressPronounce = reading;
            // The entry shows the full address built from its codes, not just the name in its own
            // row.
            listing.entries().rename(id, address);
        }
        listing.putItem(id, std::move(*item));
    }
    return status;
}

com::HRESULT AddressSearch::run(std::string_view text) {
    auto& listing = result_.listing();
    // The old result goes before the text is checked, so a refused text also leaves an empty
    // listing.
    listing.clear();
    listing.markFilled();
    // An abort asked for during an earlier search must not stop this one.
    result_.clearAbort();

    std::string prepared = prepareSearchText(text, kind_);
    // Refusal comes before the search is announced, so the callback hears nothing of it.
    if (refusedSearchText(prepared)) return com::E_FAIL;

    report_.start(static_cast<spotdir::ISpotSearching*>(&result_));
    report_.progress(0, 100, spotdir::kStatusSearching);

    rest_ = std::move(prepared);
    static constexpr uint32_t kProgressAfterStep[] = {10, 30, 50, 80};
    com::HRESULT status = com::S_OK;
    // After a failure or when the text runs out, the loop still goes round to set the progress
    // base, but no further step runs.
    for (int step = 1; step <= 5; ++step) {
        if (com::SUCCEEDED(status) && !rest_.empty() && stepAllowed(step)) {
            switch (step) {
            case 1: status = prefectureStep(); break;
            case 2: status = municipalityStep(); break;
            case 3: status = townStep(); break;
            case 4:
                // A number is looked up under its town's codes, so without a town this step has
                // nothing to search in.
                if (known_ >= 4) status = numberStep(5);
                break;
            case 5:
                if (known_ >= 5) status = numberStep(6);
                break;
            }
        }
        if (step <= 4) progressBase_ = kProgressAfterStep[step - 1];
    }

    status = detailPass(status);
    if (com::FAILED(status)) {
        listing.clear();
        listing.markFilled();
    } else if (!listing.entries().empty()) {
        report_.progress(100, 100, spotdir::kStatusCompleted);
    } else {
        report_.finished(spotdir::kStatusNoMatch, status);
    }
    result_.clearAbort();
    return com::S_OK;
}

// The rows of the postal code query, read up front so that the collector's per-row work (an
// address from the database) and its callbacks run without the shared connection held.
struct PointRow {
    LevelKey key;
    AddressItem item;
};

class PointRows final : public spotdirs::RowCursor {
public:
    explicit PointRows(std::vector<PointRow> rows) : rows_(std::move(rows)) {}
    bool atEnd() const override { return next_ >= rows_.size(); }
    void moveNext() override { ++next_; }
    // Looks for a text column first, then a number; an unknown column gives an empty variant. The
    // cursor must not be at its end, since the row is indexed unchecked.
    com::Variant value(std::string_view column) const override {
        const AddressItem& item = rows_[next_].item;
        if (const std::string* t = item.text(column)) return com::Variant(*t);
        if (auto n = item.number(column)) return com::Variant(*n);
        return {};
    }
    const PointRow& current() const { return rows_[next_]; }

private:
    std::vector<PointRow> rows_;
    std::size_t next_ = 0;
};

class PostalQuery final : public spotdirs::RowSource {
public:
    PostalQuery(BoundQuery query, std::size_t limit) : query_(std::move(query)), limit_(limit) {}
    // Null tells the collector that the query could not run, as opposed to a cursor without rows.
    // The copied rows let the lock go when this returns.
    std::unique_ptr<spotdirs::RowCursor> open() override {
        auto& db = AddressDatabase::instance();
        auto guard = db.lock();
        auto rs = db.run(query_);
        if (!rs) return nullptr;
        std::vector<PointRow> rows;
        for (; !rs->IsEOF() && rows.size() < limit_; rs->MoveNext())
            rows.push_back({LevelKey::fromRow(*rs, spotdirs::kSpotObjectKeyProgId), AddressItem::spotFromRow(*rs)});
        return std::make_unique<PointRows>(std::move(rows));
    }

private:
    BoundQuery query_;
    std::size_t limit_;
};

class ListedSpots final : public spotdirs::RowTarget {
public:
    explicit ListedSpots(StreetDirectory& result) : result_(result) {}
    void clearEntries() override { result_.listing().clear(); }
    bool hasEntries() const override { return !result_.listing().entries().empty(); }
    bool takeRow(const spotdirs::RowCursor& cursor, int32_t order) override {
        // The cast relies on PostalQuery being the source paired with this target; it is undefined
        // for another kind of cursor.
        const PointRow& row = static_cast<const PointRows&>(cursor).current();
        std::string id = row.key.text();
        // A point already listed is turned down, so each ID is entered once.
        if (result_.listing().entries().find(id)) return false;
        AddressItem item = row.item;
        auto& db = AddressDatabase::instance();
        auto guard = db.lock();
        // Only the item gets the address here. The entry is inserted under the plain name, and
        // searchPostalCode renames it afterwards.
        std::tie(item.address, item.addressPronounce) =
            spotdirs::addressFromDatabase(row.key, [&](const BoundQuery& q) { return db.run(q); });
        result_.listing().entries().insert(spotdirs::newObjectPath(spotdir::kObjectPathSpot, item.name, order, id));
        result_.listing().putItem(id, std::move(item));
        return true;
    }
    bool abortRequested() const override { return result_.abortRequested(); }
    void clearAbort() override { result_.clearAbort(); }
    void markFilled() override { result_.listing().markFilled(); }

private:
    StreetDirectory& result_;
};

}  // namespace

std::string prepareSearchText(std::string_view input, TextKind kind) {
    std::string out;
    out.reserve(input.size());
    std::size_t pos = 0;
    while (pos < input.size()) {
        std::size_t start = pos;
        char32_t c = text::nextCodePoint(input, pos);
        if (c == U' ' || c == U'\t' || c == U'\n' || c == U'\u3000') continue;
        // Small ヶ and half-width ｹ both become ケ, so the spellings of one place name search alike.
        if (kind == TextKind::Address && (c == U'ヶ' || c == U'ｹ')) {
            out += "ケ";
            continue;
        }
        out.append(input, start, pos - start);
    }
    // Hiragana and half-width kana both end up as full-width katakana, the form in which the
    // prefecture readings and split markers are compared.
    if (kind == TextKind::Reading) out = text::hiraganaToKatakana(text::toFullWidth(out));
    return out;
}

bool refusedSearchText(std::string_view prepared) {
    if (prepared.empty()) return true;
    // A character without a code page 932 form counts as one byte, that of the question mark.
    if (text::utf8ToCp932(prepared, u'?').size() >= kMaxTextBytes) return true;
    // Text that begins with an Arabic digit is refused, as there is no place name in front of the
    // number.
    return spotdirs::firstArabicDigit(prepared) == std::size_t{0};
}

std::size_t prefecturePrefix(std::string_view text, TextKind kind) {
    for (int jis = 1; jis <= kPrefectures; ++jis) {
        const char* name = kind == TextKind::Address ? GetPrefNameFromJISCode(jis) : GetPrefReadingFromJISCode(jis);
        // Returns the length in bytes, ready for substr; 0 means that no name fits.
        if (name && text.starts_with(name)) return std::string_view(name).size();
    }
    return 0;
}

std::vector<std::string> municipalityCandidates(std::string_view text, TextKind kind) {
    std::vector<std::size_t> splits = kind == TextKind::Address ? addressSplitPoints(text) : readingSplitPoints(text);
    std::vector<std::string> candidates;
    // The longest cut comes first, so the most specific municipality is preferred: "横浜市中区山手" gives
    // 横浜市中区, then 横浜市, then the whole text. The whole text also serves when there is no split at
    // all.
    for (auto it = splits.rbegin(); it != splits.rend(); ++it) candidates.emplace_back(text.substr(0, *it));
    candidates.emplace_back(text);
    return candidates;
}

std::vector<TownCandidate> townCandidates(std::string_view text, TextKind kind) {
    // Marks: the start and end of each run of digits, and the end of the text.
    std::vector<std::size_t> starts = characterStarts(text);
    // "本町3-5" gives the marks 6, 7, 8 and 9. A text without digits has only its end, and so a
    // single candidate.
    std::vector<std::size_t> marks;
    bool inRun = false;
    for (std::size_t i = 0; i + 1 < starts.size(); ++i) {
        std::size_t p = starts[i];
        bool digit = spotdirs::digitValue(text::nextCodePoint(text, p)).has_value();
        if (digit != inRun) {
            marks.push_back(starts[i]);
            inRun = digit;
        }
    }
    marks.push_back(text.size());

    std::vector<TownCandidate> candidates;
    std::optional<std::string> previous;
    // Ends run from the last mark back to the first, so longer candidates come first. For each
    // end, digits are normalised from mark s onward and kept as typed before it, which tries both
    // spellings. Counting down inside the condition avoids wrapping the unsigned index below 0.
    for (std::size_t e = marks.size(); e-- > 0;) {
        for (std::size_t s = 0; s <= e; ++s) {
            std::string tail(text.substr(marks[s], marks[e] - marks[s]));
            spotdirs::normaliseDigits(tail);
            std::string candidate = std::string(text.substr(0, marks[s])) + tail;
            // An address drops candidates of digits alone and a repeat of the one just kept; a
            // reading drops only empty ones, besides those ending in a hyphen.
            bool skip = kind == TextKind::Address
                            ? spotdirs::allDigits(candidate) || endsInHyphen(candidate) || candidate == previous
                            : candidate.empty() || endsInHyphen(candidate);
            if (skip) continue;
            previous = candidate;
            candidates.push_back({std::move(candidate), marks[e]});
        }
    }
    return candidates;
}

com::HRESULT searchAddress(StreetDirectory& result, std::string_view text, TextKind kind,
                           spotdir::ISpotSearchStatusCallback* callback) {
    return AddressSearch(result, kind, callback).run(text);
}

com::HRESULT searchPostalCode(StreetDirectory& result, std::string_view text,
                              spotdir::ISpotSearchStatusCallback* callback) {
    auto& listing = result.listing();
    listing.clear();
    listing.markFilled();
    std::string digits(text);
    spotdirs::digitsOnly(digits);
    // "123-4567" is reduced to seven digits and accepted. Any other count is reported through the
    // callback, while the call itself returns S_OK.
    if (digits.size() != 7) {
        spotdirs::StatusReporter(callback).finished(spotdir::kStatusFailed, com::E_FAIL);
        return com::S_OK;
    }
    const int32_t max = maxResultCount();
    // One row more than the limit is read, so that the collector can see when it is exceeded. L5 =
    // '0' leaves out the numbers below a town.
    PostalQuery source({"SELECT * FROM Point WHERE L5 = '0' AND ZipCode = ?", {dao::Value::text(digits)}},
                       static_cast<std::size_t>(max) + 1);
    ListedSpots target(result);
    spotdirs::collectRows(target, source, callback, max, nullptr);

    // The displayed name of each point it can place becomes its address; its own item keeps its name.
    std::vector<std::string> ids;
    listing.entries().forEach([&](const std::string& key, const spotdir::OBJECTPATH&) { ids.push_back(key); });
    auto& db = AddressDatabase::instance();
    for (const std::string& id : ids) {
        LevelKey key = LevelKey::parse(id, kContainerProgId);
        int w = key.levelCount();
        if (w < 2 || w > 6) continue;
        // A point whose own row cannot be read keeps its plain name.
        if (!spotdirs::ownRowItem(db, key, spotdirs::RowTable::Point)) continue;
        if (const AddressItem* item = listing.item(id)) listing.entries().rename(id, item->address);
    }
    return com::S_OK;
}

}  // namespace streetdir
