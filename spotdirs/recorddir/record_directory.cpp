/*
 * Presents a user database as a directory tree in which a node's tab-separated ID decides what it
 * lists. fill turns that ID into a query and the rows into entries; GetObject opens a folder entry
 * as a child directory on the same path, and a leaf as a spot object or as a drawing object
 * rebuilt from its stored bytes. Search fills a separate result directory with the matching rows
 * of the spot and object tables. Queries on the chosen database go through run, which reconnects
 * when the connection has been dropped, and pictures are shared between directories through caches
 * kept for the module's life.
 */
#include "spotdirs/recorddir/record_directory.h"

#include "chartview/chartview_ids.h"
#include "corebag/corebag_interfaces.h"
#include "geostore/mul_div.h"
#include "platform/com/boundary.h"
#include "platform/com/class_registry.h"
#include "platform/com/dispatch.h"
#include "platform/com/gui/icon.h"
#include "platform/com/gui/ole_picture.h"
#include "platform/com/persist.h"
#include "platform/registry/registry.h"
#include "reclib/drawing_object_classes.h"
#include "platform/com/exceptions.h"
#include "spotdirs/common/name_array.h"
#include "spotdirs/common/restriction_copy.h"
#include "spotdirs/common/search_status.h"
#include "spotdirs/recorddir/record_query.h"

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPolygonF>

#include <algorithm>
#include <charconv>
#include <initializer_list>
#include <map>
#include <mutex>

namespace recorddir {

namespace {

// Errors are reported for ISpotSearching although it is not handed out.
constexpr com::IID kAlsoErrorInfo[] = {spotdir::ISpotSearching::iid};

// GetObject tests bit 0 of the attribute: 1 and 5 (binary 101) both have it and open as child
// directories, 0 lacks it and opens as an object.
constexpr int32_t kFolder = 1;       // a spot kind: opens as a directory
constexpr int32_t kBranch = 5;       // the root's branches and the object types
constexpr int32_t kItem = 0;         // a spot or a drawing object
constexpr std::size_t kMaxSettingBytes = 1024;
// The card reference of a spot row.
constexpr int32_t kSpotCardType = 1;

// The spot columns the searches look into (Like "%x%" on a name, its reading or a keyword): kept
// in trigram indexes, so that a search of 10^6 spots reads the few that hold the text.
const std::vector<spotdirs::SearchIndex>& containedTextIndexes() {
    static const std::vector<spotdirs::SearchIndex> indexes = {{"spot", {"name", "reading", "keyword"}, true}};
    return indexes;
}

// Whether a search looks for contained text anywhere in its conditions: only such a search pays
// for the connection that keeps the indexes.
bool looksIntoTexts(const std::vector<spotdirs::Restriction>& items) {
    // Nested sets are walked to their full depth, and the first hit ends the walk. IS_BEGIN does
    // not count here, although it becomes a LIKE in the query too.
    return std::any_of(items.begin(), items.end(), [](const spotdirs::Restriction& r) {
        return (r.kind == spotdir::RT_PR && r.sign == spotdir::IS_CONTAIN) ||
               (r.kind == spotdir::RT_RS && looksIntoTexts(r.members));
    });
}
bool looksIntoTexts(const spotdir::RESTRICTIONSET* set) {
    try {
        return looksIntoTexts(spotdirs::copyRestrictionSet(set).items);
    } catch (const com::OleException&) {
        return false;  // a malformed set searches nothing
    }
}

// Runs as an argument of the base class constructor, before the members exist, so these options
// cannot depend on the database path.
spotdirs::DirectorySetup setup() {
    spotdirs::DirectorySetup s;
    s.rootName = spotdirs::kRecordDirectory.displayName;
    s.errorInfoExceptions.reported = kAlsoErrorInfo;
    s.codeInfoLink = false;  // the codes are this database's spot kinds
    return s;
}

// The path a new directory starts with. A missing key or value leaves it empty; run then returns
// null, and the levels read from tables stay empty until Open sets a path.
std::string registeredDatabasePath() {
    try {
        registry::Key key;
        if (registry::openKey(registry::HKEY_LOCAL_MACHINE, kSettingsKey, registry::KEY_READ, key) !=
            registry::ERROR_SUCCESS)
            return {};
        std::string text;
        if (key.getString("DBmFilePath", text) != registry::ERROR_SUCCESS) return {};
        // A setting of 1024 bytes or more keeps its first 1023, the longest path that comes
        // through whole.
        if (text.size() >= kMaxSettingBytes) text.resize(kMaxSettingBytes - 1);
        return text;
    } catch (...) {
        // An unreadable setting means the default database path.
        return {};
    }
}

// Takes the whole text or nothing: "12" gives 12 and "-3" gives -3, while "", "12x", " 12", "+5"
// and numbers beyond int32_t give no value.
std::optional<int32_t> decimal(std::string_view text) {
    if (text.empty()) return std::nullopt;
    int32_t n = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return n;
}

// The object types' pictures, in the order of kObjectTypes: each shape drawn as itself (rectangle,
// ellipse, polyline, polygon, track, text with and without its arrow, pictures, route) in a colour
// of its own.
QImage objectTypeImage(std::size_t index) {
    constexpr int kSide = 16;
    QImage image(kSide, kSide, QImage::Format_ARGB32);
    // A new QImage has undefined pixels, so it must be cleared before the antialiased strokes are
    // blended onto it.
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // Hues lie 36 degrees apart: index 0 gives 0 and index 9 gives 324, still within the 359 that
    // fromHsv accepts. An eleventh type would reach 360.
    const QColor ink = QColor::fromHsv(static_cast<int>(index * 36), 200, 170);
    p.setPen(QPen(ink, 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    const QPolygonF zigzag{QPointF(1.5, 12.5), QPointF(5.5, 4.5), QPointF(10, 10.5), QPointF(14.5, 2.5)};
    // A T seven pixels wide with its stem in the middle. Left 4.5 puts the stem at 8, the centre
    // of the square; left 7.5 moves it aside to make room for the arrow.
    const auto letterT = [&](double left) {
        p.drawLine(QPointF(left, 3.5), QPointF(left + 7, 3.5));
        p.drawLine(QPointF(left + 3.5, 3.5), QPointF(left + 3.5, 13));
    };
    const auto picture = [&] {
        p.setBrush(ink.lighter(170));
        p.drawRect(QRectF(1.5, 2.5, 13, 11));
        p.setBrush(ink);
        p.drawPolygon(QPolygonF{QPointF(2.5, 12.5), QPointF(7, 6.5), QPointF(10, 10), QPointF(13.5, 12.5)});
    };
    switch (index) {
    case 0: p.drawRect(QRectF(1.5, 3.5, 13, 9)); break;
    case 1: p.drawEllipse(QRectF(1.5, 3.5, 13, 9)); break;
    case 2: p.drawPolyline(zigzag); break;
    case 3:
        p.setBrush(ink.lighter(160));
        p.drawPolygon(QPolygonF{QPointF(2, 13.5), QPointF(4, 3), QPointF(11, 2), QPointF(14.5, 9), QPointF(8, 14)});
        break;
    case 4:
        p.setPen(QPen(ink, 1.5, Qt::DotLine, Qt::RoundCap));
        p.drawPolyline(zigzag);
        break;
    case 5:
        letterT(7.5);
        p.drawLine(QPointF(1.5, 14.5), QPointF(6, 10));
        p.drawPolygon(QPolygonF{QPointF(1, 15), QPointF(1.5, 11.5), QPointF(4.5, 14.5)});
        break;
    case 6: letterT(4.5); break;
    case 7:
        picture();
        p.setPen(QPen(Qt::white, 1));
        p.drawLine(QPointF(9, 4.5), QPointF(13.5, 4.5));
        break;
    case 8: picture(); break;
    // Index 9, the last of kObjectTypes, comes here; filled dots mark both ends of its line.
    default:
        p.drawPolyline(zigzag);
        p.setBrush(ink);
        p.drawEllipse(QPointF(1.5, 12.5), 1.5, 1.5);
        p.drawEllipse(QPointF(14.5, 2.5), 1.5, 1.5);
        break;
    }
    return image;
}

// The object-type pictures, made once for the module's life.
const std::map<int32_t, com::Ptr<com::IPictureDisp>>& objectTypePictures() {
    // The language runs this initialiser once even if several threads arrive together. Afterwards
    // the map is only read, so it needs no mutex, unlike the kind pictures.
    static const auto pictures = [] {
        std::map<int32_t, com::Ptr<com::IPictureDisp>> m;
        // The key 1 << i equals kObjectTypes[i].value only while that table lists the powers of
        // two in rising order, as index 4 gives 16. A type inserted out of that order would show
        // another type's picture.
        for (std::size_t i = 0; i < std::size(kObjectTypes); ++i)
            m.emplace(int32_t(1) << i, com::createIconPicture(com::IconHandle(objectTypeImage(i))));
        return m;
    }();
    return pictures;
}

// The spot-kind pictures by database, code and icon row: a kind whose icon changed gets a new key.
struct KindPictureCache {
    // Held while the map is searched or changed, but not while a picture is being read and made.
    std::mutex mutex;
    std::map<std::tuple<std::string, std::string, int32_t>, com::Ptr<com::IPictureDisp>> pictures;
};
// One cache serves the whole module, so a child directory finds the pictures its parent has made;
// the path in the key keeps databases apart.
KindPictureCache& kindPictures() {
    static KindPictureCache cache;
    return cache;
}

// Returned by reference so that the setter can replace the pointer itself. Null means that search
// records nothing.
std::vector<std::string>*& queryLog() {
    static std::vector<std::string>* log = nullptr;
    return log;
}

// Half the picture's height plus five pixels, in HIMETRIC, so that the icon stands above its point.
void putPicture(corebag::ICoreBag* object, com::IPictureDisp* picture) {
    com::Variant pictureValue(static_cast<com::IDispatch*>(picture));
    object->Write("Picture", &pictureValue);
    try {
        // lVal may be read only once the variant holds VT_I4, whatever integer type the picture
        // reports.
        com::Variant height = com::getProperty(picture, com::DISPID_PICT_HEIGHT);
        height.changeType(com::VT_I4);
        // The integer divisions round down: a height of 423 halves to 211, 211 * 96 / 2540 gives 7
        // pixels, plus 5 makes 12, and at 2540 units to 96 pixels that is about 318.
        com::Variant offset(geostore::mulDivOrMinusOne(((height.lVal / 2) * 96) / 2540 + 5, 2540, 96));
        object->Write("OffsetY", &offset);
    } catch (...) {
        // The offset is a nicety of the row: a spot without it is still listed, and the listing has
        // no one to tell.
    }
}

}  // namespace

// ---- NodeId ----

std::optional<NodeId> NodeId::parse(std::string_view text) {
    NodeId id;
    // An empty ID is the root, since a default NodeId has kind 0.
    if (text.empty()) return id;
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    // The piece after the last tab is stored too, so an ID with a closing tab ends in an empty
    // piece: "P\t3\t7\t0\t" gives five pieces, the last of them empty.
    while (true) {
        std::size_t tab = text.find('\t', start);
        parts.push_back(text.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start));
        if (tab == std::string_view::npos) break;
        start = tab + 1;
    }
    // A single empty piece is dropped. With two closing tabs one empty piece remains, and decimal
    // refuses it below.
    if (parts.size() > 1 && parts.back().empty()) parts.pop_back();  // the closing tab
    // An empty first piece passes as well, so "\t3\t7" names the same node as the ID with the
    // ProgID in front.
    if (!parts[0].empty() && parts[0] != kProgId) return std::nullopt;
    // This limit also keeps the index into fields, which has three places, within range.
    if (parts.size() > 4) return std::nullopt;
    int32_t* fields[] = {&id.kind, &id.a, &id.b};
    // Numbers left out keep their 0: a ProgID followed by 4 and 16 gives kind 4, a 16, b 0, the
    // folder of object type 16.
    for (std::size_t i = 1; i < parts.size(); ++i) {
        auto n = decimal(parts[i]);
        if (!n) return std::nullopt;
        *fields[i - 1] = *n;
    }
    return id;
}

// Writes all three numbers, while fill gives the branches and object types shorter IDs. Both forms
// parse to the same node, so compare nodes by their parsed fields and not by their text.
std::string NodeId::text() const {
    return std::string(kProgId) + "\t" + std::to_string(kind) + "\t" + std::to_string(a) + "\t" +
           std::to_string(b) + "\t";
}

// ---- RecordDirectory ----

RecordDirectory::RecordDirectory() : Derive(setup()), path_(registeredDatabasePath()) {}

RecordDirectory::~RecordDirectory() {
    entries_.clear();
    closeConnection();
}

// The log belongs to the caller and catches the searches of every directory in the module; set it
// back to null before the vector goes away.
void RecordDirectory::setQueryLogForTesting(std::vector<std::string>* log) { queryLog() = log; }

// Leaves path_ as it is, so the next run connects again to the same file.
void RecordDirectory::closeConnection() { connection_.reset(); }

// Returns null when there is no path or the file does not open, so callers test the recordset
// before they use it.
std::unique_ptr<spotdirs::DbRecordset> RecordDirectory::run(const spotdirs::BoundQuery& query) {
    if (path_.empty()) return nullptr;
    if (!connection_) {
        // Kept in a local until Open succeeds, so that connection_ does not hold an unopened
        // connection, which connected() would report as open.
        auto connection = std::make_unique<spotdirs::DbConnection>();
        if (!connection->Open(path_, "")) return nullptr;
        connection_ = std::move(connection);
    }
    return connection_->Execute(query.sql, query.parameters);
}

// The impossible condition fetches no rows but still yields the table's columns. The table name
// goes into the SQL text and must come from the code; the column name is only compared with the
// fields. Without a database the answer is false.
bool RecordDirectory::tableHasColumn(std::string_view table, std::string_view column) {
    auto rs = run({"SELECT * FROM " + std::string(table) + " WHERE 1 = 0", {}});
    return rs && rs->HasField(column);
}

// Lists the single level below this directory's own node. loaded_ is set before the queries run,
// so a level that could not be read stays empty until Refresh instead of being tried again at each
// call.
void RecordDirectory::fill() {
    entries_.clear();
    loaded_ = true;
    auto node = NodeId::parse(spotdirs::objectPathKey(ownPath()));
    if (!node) return;
    int32_t order = 0;
    // The order number is raised before the insert: the first entry gets 1, and an entry that
    // insert refuses still uses up its number.
    auto add = [&](int32_t attribute, const std::string& name, const std::string& id) {
        entries_.insert(spotdirs::newObjectPath(attribute, name, ++order, id));
    };
    const std::string prog(kProgId);
    switch (node->kind) {
    case 0:
        add(kBranch, "スポット", prog + "\t1");
        add(kBranch, "図形", prog + "\t2");
        break;
    case 1:
        // Each row becomes a folder with b 0, which is what tells a spot kind from a single spot
        // when the ID is parsed again.
        if (auto rs = run({"SELECT * FROM attrib", {}}))
            for (; !rs->IsEOF(); rs->MoveNext())
                add(kFolder, rs->GetText("attrib_name"), NodeId{3, rs->GetLong("attrib_id"), 0}.text());
        break;
    case 2:
        for (const ObjectType& t : kObjectTypes) add(kBranch, t.name, prog + "\t4\t" + std::to_string(t.value));
        break;
    case 3:
        // A b other than 0 names one spot, a leaf with nothing below it.
        if (node->b != 0) break;
        if (auto rs = run({"SELECT * FROM spot WHERE attrib_id = ?", {dao::Value::integer(node->a)}}))
            for (; !rs->IsEOF(); rs->MoveNext())
                add(kItem, rs->GetText("name"), NodeId{3, node->a, rs->GetLong("spot_id")}.text());
        break;
    case 4:
        if (node->b != 0) break;
        if (auto rs = run({"SELECT * FROM object WHERE object_type = ?", {dao::Value::integer(node->a)}}))
            for (; !rs->IsEOF(); rs->MoveNext())
                add(kItem, rs->GetText("name"), NodeId{4, node->a, rs->GetLong("object_id")}.text());
        break;
    default: break;
    }
}

com::HRESULT RecordDirectory::get_Count(int32_t* plCount) {
    if (!plCount) return com::E_POINTER;
    return com::resultOf([&] {
        // The level is read at the first question for it. In a search result loaded_ is already
        // set, so fill does not replace the hits with an ordinary listing.
        if (!loaded_) fill();
        *plCount = entries_.count();
    });
}

com::HRESULT RecordDirectory::EnumObjectPath(spotdir::OBJECTPATH*** pppObjectPath, int32_t* plCount) {
    if (!pppObjectPath || !plCount) return com::E_POINTER;
    *pppObjectPath = nullptr;
    *plCount = 0;
    return com::resultOf([&] {
        if (!loaded_) fill();
        *pppObjectPath = entries_.exportArray(plCount);
    });
}

com::HRESULT RecordDirectory::Refresh() {
    // A search result keeps no copy of its conditions and could not be filled again, so its
    // entries are left alone.
    if (result_) return com::S_OK;
    loaded_ = false;
    entries_.clear();
    closeConnection();
    auto& cache = kindPictures();
    std::lock_guard guard(cache.mutex);
    // The key holds the icon's row number but not its content, so an icon redrawn under the same
    // number shows only after its entry is dropped here. Pictures of other databases stay.
    std::erase_if(cache.pictures, [&](const auto& entry) { return std::get<0>(entry.first) == path_; });
    return com::S_OK;
}

// Answers for this directory's own node, not for its entries. Properties the base class knows come
// first, then the icon, then the columns of the node's row.
com::HRESULT RecordDirectory::GetProperty(com::BSTR bstrName, com::VARIANT* pValue) {
    if (!pValue) return com::E_POINTER;
    return com::resultOf([&]() -> com::HRESULT {
        const std::string_view name = com::bstrView(bstrName);
        const spotdir::OBJECTPATH& path = ownPath();
        auto answer = [&](const com::Variant& v) {
            com::check(com::VariantCopy(pValue, &v));
            return com::S_OK;
        };
        if (auto answered = ownPathProperty(name, pValue)) return *answered;
        auto node = NodeId::parse(spotdirs::objectPathKey(path));
        // The root and the two branches have neither a picture nor a row, so only kinds 3 and 4 go
        // on.
        if (!node || (node->kind != 3 && node->kind != 4)) return com::E_FAIL;
        if (name == "Icon") {
            com::Ptr<com::IPictureDisp> picture;
            if (node->kind == 3) {
                if (com::FAILED(GetPictureFromCode(com::Bstr(std::to_string(node->a)).get(), picture.put())))
                    return com::E_FAIL;
            } else {
                auto it = objectTypePictures().find(node->a);
                if (it == objectTypePictures().end()) return com::E_FAIL;
                picture = it->second;
            }
            if (!picture) return com::E_FAIL;
            return answer(com::Variant(static_cast<com::IDispatch*>(picture.get())));
        }
        // AddressPronounce has no column: it is answered with an empty string, but only after the
        // node's row has been found.
        static constexpr std::pair<std::string_view, std::string_view> kTexts[] = {
            {"NamePronounce", "reading"}, {"Address", "address"}, {"AddressPronounce", ""}, {"ZipCode", "zip_code"},
            {"Tel", "tel"},               {"Fax", "fax"},         {"URL", "network_id"},    {"Description", "memo"}};
        static constexpr std::pair<std::string_view, std::string_view> kNumbers[] = {
            {"Longitude", "longitude"}, {"Latitude", "latitude"}, {"PrefCode", "pref_code"}};
        // These point into the static tables, which the loops walk by reference. Walking copies
        // instead would leave the pointers dangling after the loop.
        const std::string_view* textColumn = nullptr;
        const std::string_view* numberColumn = nullptr;
        for (const auto& [property, column] : kTexts)
            if (property == name) textColumn = &column;
        for (const auto& [property, column] : kNumbers)
            if (property == name) numberColumn = &column;
        // Unknown names fail before a query is spent on them.
        if (!textColumn && !numberColumn) return com::E_FAIL;
        auto rs = node->kind == 3
                      ? run({"SELECT * FROM spot WHERE attrib_id = ? AND spot_id = ?",
                             {dao::Value::integer(node->a), dao::Value::integer(node->b)}})
                      : run({"SELECT * FROM object WHERE object_type = ? AND object_id = ?",
                             {dao::Value::integer(node->a), dao::Value::integer(node->b)}});
        if (!rs || rs->IsEOF()) return com::E_FAIL;
        if (textColumn) return answer(com::Variant(textColumn->empty() ? std::string() : rs->GetText(*textColumn)));
        return answer(com::Variant(rs->GetLong(*numberColumn)));
    });
}

com::HRESULT RecordDirectory::GetObject(spotdir::OBJECTPATH* pObjectPath, com::IUnknown** ppObject) {
    if (!ppObject) return com::E_POINTER;
    *ppObject = nullptr;
    if (!pObjectPath) return com::E_POINTER;
    // The size is checked before any other field of the caller's structure is read.
    if (pObjectPath->cbSize != spotdir::kObjectPathSize) return com::E_INVALIDARG;
    return com::resultOf([&]() -> com::HRESULT {
        if (pObjectPath->Attribute & 1) {
            com::Ptr<RecordDirectory> child = com::make<RecordDirectory>();
            // The child must be linked before it is opened and handed out, because fill reads the
            // node from its own path.
            com::HRESULT hr = child->LinkParent(this, pObjectPath);
            if (com::FAILED(hr)) return hr;
            // The child opens a connection of its own with the same path and mode. Open refuses an
            // empty path, so without a database the root still lists its branches but they cannot
            // be opened.
            hr = child->Open(com::Bstr(path_).get(), mode_);
            if (com::FAILED(hr)) return hr;
            // QueryInterface gives the caller its own reference; the local one is released on
            // return.
            return child->QueryInterface(spotdir::ISpotContainer::iid, reinterpret_cast<void**>(ppObject));
        }
        auto node = NodeId::parse(spotdirs::objectPathKey(*pObjectPath));
        if (!node) return com::E_FAIL;
        if (node->kind == 3) return spotObject(*node, *pObjectPath, ppObject);
        if (node->kind == 4) return drawingObject(*node, ppObject);
        return com::E_FAIL;
    });
}

com::HRESULT RecordDirectory::spotObject(const NodeId& node, const spotdir::OBJECTPATH& path, com::IUnknown** out) {
    // Both numbers must match, so an ID whose spot has since moved to another kind finds nothing.
    auto rs = run({"SELECT * FROM spot WHERE attrib_id = ? AND spot_id = ?",
                   {dao::Value::integer(node.a), dao::Value::integer(node.b)}});
    if (!rs || rs->IsEOF()) return com::E_FAIL;
    com::HRESULT created = com::S_OK;
    com::Ptr<corebag::ICoreBag> spot;
    try {
        spot = com::createInstance<corebag::ICoreBag>(chartview::kSpotObjectProgId);
    } catch (...) {
        // The reason for the failure is kept as a result code, so the caller learns why the spot
        // object could not be made.
        created = com::resultFromCurrentException();
    }
    if (!spot) return com::FAILED(created) ? created : com::E_FAIL;
    // The value is taken by copy so that its address can be passed to Write. Write's result is not
    // looked at, so a property the object refuses does not stop the others.
    auto put = [&](const char* name, com::Variant v) { spot->Write(name, &v); };
    put("Longitude", com::Variant(rs->GetLong("longitude")));
    put("Latitude", com::Variant(rs->GetLong("latitude")));
    put("Label", com::Variant(rs->GetText("name")));
    put("LabelPronounce", com::Variant(rs->GetText("reading")));
    put("ZipCode", com::Variant(rs->GetText("zip_code")));
    put("Address", com::Variant(rs->GetText("address")));
    put("AddressPronounce", com::Variant(std::string()));
    put("Tel", com::Variant(rs->GetText("tel")));
    put("Fax", com::Variant(rs->GetText("fax")));
    put("URL", com::Variant(rs->GetText("network_id")));
    put("PrefCode", com::Variant(rs->GetLong("pref_code")));
    put("Code", com::Variant(int32_t(1)));
    const int32_t spotId = rs->GetLong("spot_id");
    // The recordset is closed before the picture lookup runs its own queries on the same
    // connection; spotId was read above for that reason.
    rs.reset();

    com::Ptr<com::IPictureDisp> picture;
    // A spot whose kind has no readable icon is still returned, just without Picture and OffsetY.
    if (com::SUCCEEDED(GetPictureFromCode(com::Bstr(std::to_string(node.a)).get(), picture.put())) && picture)
        putPicture(spot.get(), picture.get());

    put("Order", com::Variant(path.Order));
    // Spot 42 gets "Type=1&Record=42".
    put("ID", com::Variant("Type=" + std::to_string(kSpotCardType) + "&Record=" + std::to_string(spotId)));
    put("Attribute", com::Variant(path.Attribute));
    return spot->QueryInterface(com::IUnknown::iid, reinterpret_cast<void**>(out));
}

com::HRESULT RecordDirectory::drawingObject(const NodeId& node, com::IUnknown** out) {
    auto rs = run({"SELECT * FROM object WHERE object_type = ? AND object_id = ?",
                   {dao::Value::integer(node.a), dao::Value::integer(node.b)}});
    if (!rs || rs->IsEOF()) return com::E_FAIL;
    // The bytes and the type are copied out so that the recordset can be closed before the object
    // is loaded.
    const std::vector<uint8_t> data = rs->GetBytes("object_data");
    const int32_t type = rs->GetLong("object_type");
    rs.reset();
    // A dispatch reference (variant type 9), the class id, then the object's own stream.
    if (data.size() < 2 || data[0] != 9 || data[1] != 0) return com::E_FAIL;
    com::Ptr<com::IDispatch> object;
    try {
        // Skips the two type bytes. The check above guarantees them, so the subtraction cannot
        // wrap; the span only borrows data, which must live until the load is done.
        const std::span<const uint8_t> stream(data.data() + 2, data.size() - 2);
        if (com::FAILED(com::loadObjectFromBytes(stream, com::iidOf<com::IDispatch>(), object.putVoid(),
                                                 &reclib::kDrawingObjectClasses)))
            return com::E_FAIL;
    } catch (...) {
        return com::E_FAIL;
    }
    if (!object) return com::E_FAIL;
    auto it = objectTypePictures().find(type);
    // The picture is an extra: an object of an unlisted type, or one without ICoreBag, is returned
    // as loaded.
    if (it != objectTypePictures().end() && it->second)
        if (auto bag = object.query<corebag::ICoreBag>()) putPicture(bag.get(), it->second.get());
    return object->QueryInterface(com::IDispatch::iid, reinterpret_cast<void**>(out));
}

// ---- ISpotCodeInfo2 ----

com::HRESULT RecordDirectory::GetNameFromCode(com::BSTR, com::BSTR*) { return com::E_NOTIMPL; }

// The code is an attrib_id in decimal text. No value means that the text is not a number or that
// no such row could be read.
std::optional<int32_t> RecordDirectory::iconIdOf(std::string_view code) {
    auto attribId = decimal(code);
    if (!attribId) return std::nullopt;
    auto rs = run({"SELECT * FROM attrib WHERE attrib_id = ?", {dao::Value::integer(*attribId)}});
    if (!rs || rs->IsEOF()) return std::nullopt;
    return rs->GetLong("icon_id");
}

// Follows the code to its attrib row, that row's icon_id to the icon table, and the stored bytes
// to an icon. The output is written only on success.
com::HRESULT RecordDirectory::GetIconFromCode(com::BSTR bstrCode, com::IconHandle* phIcon) {
    if (!phIcon) return com::E_POINTER;
    return com::resultOf([&]() -> com::HRESULT {
        auto iconId = iconIdOf(com::bstrView(bstrCode));
        if (!iconId) return com::E_FAIL;
        auto rs = run({"SELECT * FROM icon WHERE icon_id = ?", {dao::Value::integer(*iconId)}});
        if (!rs || rs->IsEOF()) return com::E_FAIL;
        const std::vector<uint8_t> data = rs->GetBytes("icon_data");
        if (data.empty()) return com::E_FAIL;
        com::IconHandle icon = com::IconHandle::fromStoredIcon(data);
        if (!icon) return com::E_FAIL;
        *phIcon = icon;
        return com::S_OK;
    });
}

com::HRESULT RecordDirectory::GetPictureFromCode(com::BSTR bstrCode, com::IPictureDisp** ppPictureDisp) {
    if (!ppPictureDisp) return com::E_POINTER;
    *ppPictureDisp = nullptr;
    return com::resultOf([&]() -> com::HRESULT {
        const std::string code(com::bstrView(bstrCode));
        // The icon number is read from the database even when the picture is cached, because it is
        // part of the key: a kind given another icon misses its old picture.
        auto iconId = iconIdOf(code);
        if (!iconId) return com::E_FAIL;
        auto key = std::make_tuple(path_, code, *iconId);
        auto& cache = kindPictures();
        {
            // The lock ends before the icon is loaded, so slow database work does not hold up
            // other threads.
            std::lock_guard guard(cache.mutex);
            auto it = cache.pictures.find(key);
            // The copy adds a reference for the caller, and the cache keeps its own.
            if (it != cache.pictures.end()) {
                *ppPictureDisp = com::Ptr<com::IPictureDisp>(it->second).detach();
                return com::S_OK;
            }
        }
        com::IconHandle icon;
        if (com::FAILED(GetIconFromCode(bstrCode, &icon)) || !icon) return com::E_FAIL;
        com::Ptr<com::IPictureDisp> picture = com::createIconPicture(icon);
        if (!picture) return com::E_FAIL;
        {
            std::lock_guard guard(cache.mutex);
            // If another thread has stored the same key meanwhile, emplace keeps that picture and
            // this caller simply gets the one made here.
            cache.pictures.emplace(key, picture);
        }
        *ppPictureDisp = picture.detach();
        return com::S_OK;
    });
}

// ---- IDBOperation ----

com::HRESULT RecordDirectory::Open(com::BSTR bstrFilePath, int32_t lMode) {
    // The old database is let go first, so a failed Open leaves the directory without a path
    // rather than on the previous file.
    Close();
    return com::resultOf([&]() -> com::HRESULT {
        const std::string path(com::bstrView(bstrFilePath));
        if (path.empty()) return com::E_FAIL;
        auto connection = std::make_unique<spotdirs::DbConnection>();
        // A file the database layer opens but that holds no spot database is no database either.
        if (!connection->Open(path, "") || !connection->Execute("SELECT count(*) FROM attrib")) return com::E_FAIL;
        // The members change only after both checks have passed, so path, mode and connection
        // belong together.
        connection_ = std::move(connection);
        path_ = path;
        mode_ = lMode;
        return com::S_OK;
    });
}

// Unlike closeConnection this also forgets the path, so run does not reconnect.
com::HRESULT RecordDirectory::Close() {
    path_.clear();
    mode_ = 0;
    closeConnection();
    return com::S_OK;
}

// ---- ISpotSearch ----

com::HRESULT RecordDirectory::Search(spotdir::RESTRICTIONSET* pRestrictionSet,
                                     spotdir::ISpotSearchStatusCallback* pCallback, spotdir::ISpotContainer** ppResult) {
    if (!ppResult) return com::E_POINTER;
    *ppResult = nullptr;
    return com::resultOf([&]() -> com::HRESULT {
        com::Ptr<RecordDirectory> result = spotdirs::makeSearchResult<RecordDirectory>();
        if (!result) return com::E_FAIL;
        // Without a database the search runs all the same and finds nothing. For a search of
        // contained text the indexes are added, or brought in step with the writes since, before
        // the result's read-only connection opens.
        if (path_.empty()) {
            // A new directory starts with the registered path. Closing it keeps a search in a
            // directory without a database from reading the registered one.
            result->Close();
        } else {
            if (looksIntoTexts(pRestrictionSet)) spotdirs::addSearchIndexes(path_, containedTextIndexes());
            if (com::HRESULT hr = result->Open(com::Bstr(path_).get(), mode_); com::FAILED(hr)) return hr;
        }
        // A search that finds nothing still hands out a result, one with no entries; the callback
        // is what hears of the missing match.
        result->search(pRestrictionSet, pCallback);
        return result->QueryInterface(spotdir::ISpotContainer::iid, reinterpret_cast<void**>(ppResult));
    });
}

void RecordDirectory::search(const spotdir::RESTRICTIONSET* set, spotdir::ISpotSearchStatusCallback* callback) {
    spotdirs::StatusReporter report(callback);
    report.start(nullptr);
    report.progress(0, 100, spotdir::kStatusSearching);
    entries_.clear();
    // Both flags guard the hits: loaded_ keeps fill from replacing them, result_ keeps Refresh
    // from clearing them.
    loaded_ = true;
    result_ = true;

    std::optional<spotdirs::RestrictionList> list;
    try {
        list = spotdirs::copyRestrictionSet(set);
    } catch (const com::OleException&) {
    }
    // A malformed set chooses no table, so *list below is reached only when the copy succeeded,
    // and the search ends as one without a match.
    SearchTables tables = list ? searchTables(*list) : SearchTables{false, false};
    struct Table {
        const char* name;
        const char* idColumn;
        const char* groupColumn;
        int32_t kind;
        bool chosen;
        std::optional<RecordWhere> where;
        int32_t count = 0;
    };
    Table both[] = {{"spot", "spot_id", "attrib_id", 3, tables.spots, {}},
                    {"object", "object_id", "object_type", 4, tables.objects, {}}};
    int32_t total = 0;
    // The first pass only counts, because the progress reports need the total of both tables
    // before the first row is added.
    for (Table& t : both) {
        if (!t.chosen) continue;
        // The clause is built for each table anew, since a column may exist in one and not the
        // other. A table lacking a named column is left out while the other is still searched.
        t.where = recordWhere(*list, [&](std::string_view column) { return tableHasColumn(t.name, column); });
        if (!t.where) continue;
        const spotdirs::BoundQuery count = recordQuery(t.name, *t.where, true);
        if (queryLog()) queryLog()->push_back(renderRecordQuery(count, t.where->shown));
        if (auto rs = run(count); rs && !rs->IsEOF()) t.count = std::max(rs->GetLongAt(0), 0);
        total += t.count;
    }
    if (total <= 0) return report.finished(spotdir::kStatusNoMatch, com::E_FAIL);
    report.progress(0, static_cast<uint32_t>(total), spotdir::kStatusSearching);

    int32_t added = 0;
    for (Table& t : both) {
        // A count above 0 also means that t.where is set, so it can be dereferenced below.
        if (t.count <= 0) continue;
        // Rows are taken before any report, so that no callback runs while a recordset is open.
        std::vector<std::pair<std::string, std::string>> rows;
        if (auto rs = run(recordQuery(t.name, *t.where, false)))
            for (; !rs->IsEOF(); rs->MoveNext())
                rows.emplace_back(rs->GetText("name"),
                                  NodeId{t.kind, rs->GetLong(t.groupColumn), rs->GetLong(t.idColumn)}.text());
        for (const auto& [name, id] : rows) {
            // The number is used up only when the entry goes in, so the order stays free of gaps:
            // after a refused third row the next one becomes 3.
            if (entries_.insert(spotdirs::newObjectPath(kItem, name, added + 1, id))) ++added;
            report.progress(static_cast<uint32_t>(added), static_cast<uint32_t>(total), spotdir::kStatusSearching);
        }
    }
    // Ends at the full total even if fewer entries went in than were counted.
    report.progress(static_cast<uint32_t>(total), static_cast<uint32_t>(total), spotdir::kStatusCompleted);
}

com::HRESULT RecordDirectory::EnumSearchProperty(int32_t* plCount, com::BSTR** ppbstrPropName) {
    if (!plCount || !ppbstrPropName) return com::E_POINTER;
    *plCount = 0;
    *ppbstrPropName = nullptr;
    // Each name has a column in the query builder's table of fixed columns.
    return spotdirs::newNameArray({"Name", "NamePronounce", "Tel", "Keyword"}, plCount, ppbstrPropName);
}

com::HRESULT RecordDirectory::EnumSecondarySearchProperty(com::BSTR, int32_t* plCount,
                                                          com::BSTR** ppbstrSecondaryPropName) {
    if (!plCount || !ppbstrSecondaryPropName) return com::E_POINTER;
    *plCount = 0;
    *ppbstrSecondaryPropName = nullptr;
    // No property has a secondary one, which is a success with count 0 and a null array.
    return com::S_OK;
}

}  // namespace recorddir
