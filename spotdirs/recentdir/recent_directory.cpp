/*
 * Presents history files as a tree of object paths and rebuilds spot objects from them. The first
 * count or enumeration turns the container's own path ID into sub-folders, matching files or the
 * spots of one file, and keeps that listing until Refresh drops it. Opening a container entry
 * makes another object of the same class linked to this one, which lists itself in turn. A spot's
 * ID carries the spot's whole XML, so opening one needs neither the listing nor the file it came
 * from.
 */
#include "spotdirs/recentdir/recent_directory.h"

#include "chartview/chartview_ids.h"
#include "corebag/corebag_interfaces.h"
#include "geostore/mul_div.h"
#include "platform/com/boundary.h"
#include "platform/com/class_registry.h"
#include "platform/com/dispatch.h"
#include "platform/com/gui/ole_picture.h"
#include "platform/art/art.h"
#include "platform/text/utf.h"
#include "xmldom/document.h"
#include "xmldom/element.h"
#include "xmldom/input_source.h"

#include <QColor>

#include <charconv>
#include <filesystem>
#include <memory>

namespace recentdir {

namespace {

using uDOX::DOMString;
using uDOX::Node;

constexpr int kFolderIconSide = 16;

spotdirs::DirectorySetup setup() {
    spotdirs::DirectorySetup s;
    s.rootName = kRootName;
    return s;
}

// The history's folder: the icon theme's picture of recent documents, in a folder's colour; without
// the theme the suite's folder.
com::Ptr<com::IPictureDisp> folderPicture() {
    QImage image = art::themeIcon("document-open-recent", kFolderIconSide, QColor(170, 120, 20));
    if (image.isNull())
        image = art::picture("controls/folder", kFolderIconSide, kFolderIconSide);
    return com::createIconPicture(com::IconHandle(image));
}

// Documents are read with validation and every external DTD or entity off: the history's files and
// the spot texts hosts hand back may name any local file.
std::unique_ptr<uDOX::Document> loadDocument(uDOX::InputSource& source) {
    // Owned from the start, so a Load that fails or throws still frees the document.
    std::unique_ptr<uDOX::Document> doc(uDOX::DOMImplementation().CreateDocument());
    doc->GetOptions().validate = 0;
    doc->GetOptions().loadExternal = 0;
    if (!doc->Load(source)) return nullptr;
    return doc;
}

// A source that cannot be opened and a text that does not parse both come out as null; exceptions
// end here, so listSpots has one thing to test.
std::unique_ptr<uDOX::Document> loadFile(const std::string& path) {
    try {
        uDOX::FileInputSource source(text::toUtf16(path));
        return loadDocument(source);
    } catch (...) {
        return nullptr;
    }
}

std::unique_ptr<uDOX::Document> loadText(std::string_view xml) {
    try {
        uDOX::StringInputSource source(text::toUtf16(xml));
        return loadDocument(source);
    } catch (...) {
        return nullptr;
    }
}

// A null parent gives null, so lookups can be nested and tested once at the end, as spotListOf
// does over three levels.
Node* firstChild(const Node* parent, std::u16string_view name) {
    if (!parent) return nullptr;
    for (Node* child = parent->GetFirstChild(); child; child = child->GetNextSibling())
        if (child->GetNodeType() == uDOX::ELEMENT_NODE && child->GetNodeName() == name) return child;
    return nullptr;
}

template <class F>
void forEachChild(const Node* parent, std::u16string_view name, F&& f) {
    uDOX::ForEachChildElement(parent, [&](Node* child) {
        if (child->GetNodeName() == name) f(child);
    });
}

// All the text an element holds directly: an entity or character reference may split it.
std::string textOf(const Node* element) {
    // A null element leaves the text empty, so a failed firstChild can be passed straight in;
    // numberOf then makes 0 of it.
    std::u16string text;
    if (element)
        for (const Node* n = element->GetFirstChild(); n; n = n->GetNextSibling())
            if (n->GetNodeType() == uDOX::TEXT_NODE || n->GetNodeType() == uDOX::CDATA_SECTION_NODE)
                text += n->GetNodeValue();
    return text::toUtf8(text);
}

// A decimal number filling the text (the writer's indenting blanks around it allowed); 0 otherwise.
int32_t numberOf(const Node* element) {
    std::string s = textOf(element);
    size_t begin = s.find_first_not_of(" \t\r\n");
    // A blank text has to leave here: begin would be npos, which is no offset for the pointers
    // below.
    if (begin == std::string::npos) return 0;
    size_t end = s.find_last_not_of(" \t\r\n") + 1;
    int32_t n = 0;
    // For " 42\n" begin is 1 and end is 3, giving 42. "42a" stops short of the end, "+5" has a
    // sign from_chars does not take, and a value beyond 32 bits sets ec: all three give 0.
    auto [ptr, ec] = std::from_chars(s.data() + begin, s.data() + end, n);
    return ec == std::errc() && ptr == s.data() + end ? n : 0;
}

// The node belongs to the document, so the caller keeps doc alive while using it.
const Node* spotListOf(const uDOX::Document& doc) {
    return firstChild(firstChild(firstChild(&doc, u"spotx"), u"body"), u"spotlist");
}

}  // namespace

// The XML comes last and is cut off by the length of what precedes it, so tabs inside it do no
// harm. Called with an empty text, this gives the very prefix GetObject compares against.
std::string spotId(std::string_view spotXml) {
    std::string id(kRecentProgId);
    id += '\t';
    id += std::to_string(kSpotIdKind);
    id += '\t';
    id += spotXml;
    return id;
}

RecentDirectory::RecentDirectory() : Derive(setup()), picture_(folderPicture()) {}

RecentDirectory::~RecentDirectory() {
    entries_.clear();
    handles_.clear();
}

// What cannot be listed is left out: the answer of Count and EnumObjectPath does not depend on it.
void RecentDirectory::list() {
    entries_.clear();
    handles_.clear();
    // Set before the work, so an early return counts as a listing too: an empty result stands
    // until Refresh instead of being tried again on each call.
    listed_ = true;
    const std::string key = spotdirs::objectPathKey(ownPath());
    auto id = spotdirs::parseFolderId(key, kRecentProgId);
    // Hosts name the history folder by the disk directory's path ID; it is the same folder.
    if (!id) {
        auto disk = spotdirs::parseFolderId(key, spotdirs::kDiskDirectory.progId);
        // Only the path form is taken over. Any other disk ID leaves id empty, and as the key is
        // not empty the listing ends without entries.
        if (disk && disk->kind == spotdirs::FolderIdKind::Path) id = disk;
    }
    std::vector<spotdirs::FolderItem> folders;
    std::optional<std::string> folderPath;
    if (!id || id->kind == spotdirs::FolderIdKind::Root) {
        // With no ID at all the container is treated as the root; an ID that is present but not
        // understood lists nothing.
        if (!id && !key.empty()) return;
        folders = spotdirs::rootFolders();
    } else if (id->kind == spotdirs::FolderIdKind::Path) {
        folderPath = id->path;
    } else {
        folderPath = spotdirs::resolveFolderHandles(id->listing, id->folder);
    }
    if (folderPath) spotdirs::listSubFolders(*folderPath, folders);

    int32_t order = 1;
    // The order advances only when insert accepts the entry, so folder numbers have no gaps: if
    // the second of three is refused, the others get 1 and 2. A zero handle ends the folders but
    // not the files after them.
    for (const auto& folder : folders) {
        uint32_t handle = handles_.add(folder.path);
        if (!handle) break;
        std::string entryId = spotdirs::handleFolderId(kRecentProgId, handles_.listing(), handle);
        if (entries_.insert(spotdirs::newObjectPath(spotdir::kObjectPathContainer, folder.name, order, entryId)))
            ++order;
    }
    // The root stops here, having folders but no path of its own to search for files.
    if (!folderPath) return;

    // Files are numbered on from the folders: after three folders the first file gets order 4.
    int32_t before = entries_.count();
    int32_t running = 0;
    for (const auto& file : spotdirs::listMatchingFiles(*folderPath, {kSpotPattern})) {
        ++running;
        // A file is listed as a container, with a path ID instead of a handle: when it is opened,
        // that ID kind is what leads its own list() to listSpots.
        entries_.insert(spotdirs::newObjectPath(spotdir::kObjectPathContainer,
                                                spotdirs::nameWithoutExtension(file.name), before + running,
                                                spotdirs::pathFolderId(kRecentProgId, file.path)));
    }
    // folderPath is set only where id holds a value, so id can be dereferenced here.
    if (id->kind == spotdirs::FolderIdKind::Path) listSpots(*folderPath);
}

void RecentDirectory::listSpots(const std::string& file) {
    std::error_code ec;
    // A path ID may just as well name a folder, which has no spots of its own. The error_code
    // overload keeps a vanished path from throwing.
    if (!std::filesystem::is_regular_file(file, ec)) return;
    auto doc = loadFile(file);
    if (!doc) return;
    const Node* spots = spotListOf(*doc);
    if (!spots) return;
    forEachChild(spots, u"spot", [&](Node* spot) {
        // The serialized element becomes the ID, so the spot can be opened later even if the file
        // has changed. Its order is the one stored in the file, not a running number, and 0 if
        // there is none.
        std::string xml = text::toUtf8(spot->ToString(true));
        entries_.insert(spotdirs::newObjectPath(spotdir::kObjectPathSpot, textOf(firstChild(spot, u"name")),
                                                numberOf(firstChild(spot, u"order")), spotId(xml)));
    });
}

com::HRESULT RecentDirectory::GetProperty(com::BSTR bstrName, com::VARIANT* pValue) {
    if (!pValue) return com::E_POINTER;
    return com::resultOf([&]() -> com::HRESULT {
        std::string_view name = com::bstrView(bstrName);
        // Any answer from here is final, a failure included; only an empty optional lets the name
        // go on to the test for Icon.
        if (auto answered = ownPathProperty(name, pValue)) return *answered;
        if (name == "Icon") {
            if (!picture_) return com::E_FAIL;
            // The copy adds the reference the caller releases.
            com::Variant v(static_cast<com::IDispatch*>(picture_.get()));
            com::check(com::VariantCopy(pValue, &v));
            return com::S_OK;
        }
        return com::E_FAIL;
    });
}

com::HRESULT RecentDirectory::get_Count(int32_t* plCount) {
    if (!plCount) return com::E_POINTER;
    *plCount = 0;
    return com::resultOf([&]() -> com::HRESULT {
        // Count and EnumObjectPath share this listing, so whichever comes first pays for it and
        // both agree until Refresh.
        if (!listed_) list();
        *plCount = entries_.count();
        return com::S_OK;
    });
}

com::HRESULT RecentDirectory::EnumObjectPath(spotdir::OBJECTPATH*** pppObjectPath, int32_t* plCount) {
    if (!pppObjectPath || !plCount) return com::E_POINTER;
    *pppObjectPath = nullptr;
    *plCount = 0;
    return com::resultOf([&]() -> com::HRESULT {
        if (!listed_) list();
        *pppObjectPath = entries_.exportArray(plCount);
        return com::S_OK;
    });
}

// Works from the given path alone and never looks in entries_, so a spot path kept by a host from
// before a Refresh can still be opened.
com::HRESULT RecentDirectory::GetObject(spotdir::OBJECTPATH* pObjectPath, com::IUnknown** ppObject) {
    if (!ppObject) return com::E_POINTER;
    *ppObject = nullptr;
    if (!pObjectPath) return com::E_POINTER;
    if (pObjectPath->cbSize != spotdir::kObjectPathSize) return com::E_INVALIDARG;
    return com::resultOf([&]() -> com::HRESULT {
        // Bit 0 of Attribute marks a container. LinkParent must come before the child is handed
        // out, because the child's list() decides from that path what to show.
        if (pObjectPath->Attribute & 1) {
            com::Ptr<RecentDirectory> child = com::make<RecentDirectory>();
            com::HRESULT hr = child->LinkParent(this, pObjectPath);
            if (com::FAILED(hr)) return hr;
            return child->QueryInterface(spotdir::ISpotContainer::iid, reinterpret_cast<void**>(ppObject));
        }

        std::string id = spotdirs::objectPathKey(*pObjectPath);
        std::string prefix = spotId("");
        // An ID shorter than the prefix compares unequal as well, so the substr below cannot start
        // past its end.
        if (id.compare(0, prefix.size(), prefix) != 0) return com::E_FAIL;

        com::HRESULT created = com::S_OK;
        com::Ptr<corebag::ICoreBag> spot;
        try {
            spot = com::createInstance<corebag::ICoreBag>(chartview::kSpotObjectProgId);
        } catch (...) {
            // Keeps the creation error so that the caller receives that code; E_FAIL is left for a
            // null object without an error.
            created = com::resultFromCurrentException();
        }
        if (!spot) return com::FAILED(created) ? created : com::E_FAIL;

        auto doc = loadText(std::string_view(id).substr(prefix.size()));
        // Here the spot is the root element of its own small document, not a child of spotlist as
        // in the file.
        const Node* element = doc ? firstChild(doc.get(), u"spot") : nullptr;
        if (!element) return com::E_FAIL;

        // A refused write goes through check and so ends GetObject; only the genre picture below
        // is shielded from that.
        auto put = [&](const char* name, com::Variant v) { com::check(spot->Write(name, &v)); };
        static const std::pair<const char*, std::u16string_view> kNumbers[] = {
            {"Order", u"order"}, {"PrefCode", u"prefcode"}, {"HighwayCode", u"highwaycode"}};
        // A property whose element is absent is not written at all, while an element that is
        // present but empty writes 0, or an empty text in the loop below.
        for (const auto& [property, tag] : kNumbers)
            if (const Node* child = firstChild(element, tag)) put(property, com::Variant(numberOf(child)));
        // Texts stay as the document holds them: nothing is lost on the way to the spot object.
        static const std::pair<const char*, std::u16string_view> kTexts[] = {
            {"Label", u"name"},       {"LabelPronounce", u"namepronounce"}, {"Address", u"address"},
            {"AddressPronounce", u"addresspronounce"}, {"ZipCode", u"zipcode"}, {"Tel", u"tel"},
            {"Fax", u"fax"},          {"URL", u"url"},                     {"Mail", u"mail"},
            {"Text", u"description"}};
        for (const auto& [property, tag] : kTexts)
            if (const Node* child = firstChild(element, tag)) put(property, com::Variant(textOf(child)));
        if (const Node* point = firstChild(firstChild(element, u"position"), u"point")) {
            put("Longitude", com::Variant(numberOf(firstChild(point, u"longitude"))));
            put("Latitude", com::Variant(numberOf(firstChild(point, u"latitude"))));
        }
        if (const Node* genre = firstChild(element, u"genre")) {
            // The code is written outside the try, so it stays on the spot even if no picture can
            // be had.
            std::string code = textOf(genre);
            put("GenreCode", com::Variant(code));
            // The genre's picture, lifted by half its height plus five pixels so that it stands on
            // the point; a spot without one is still a spot.
            try {
                auto codes = SpotDirectory::createFromText<spotdir::ISpotCodeInfo2>(spotdirs::kEmptyDirectory.progId);
                com::Ptr<com::IPictureDisp> picture;
                com::Variant codeValue(code);
                if (codes && com::SUCCEEDED(codes->GetPictureFromCode(codeValue.bstrVal, picture.put())) && picture) {
                    put("Picture", com::Variant(static_cast<com::IDispatch*>(picture.get())));
                    com::Variant height = com::getProperty(picture.get(), com::DISPID_PICT_HEIGHT);
                    height.changeType(com::VT_I4);
                    // Picture heights are in hundredths of a millimetre, 2540 to the inch, so the
                    // sum goes to pixels at 96 per inch and back. A 32-pixel picture has height
                    // 847: half is 423, which truncates to 15 pixels, plus 5 makes 20, and 20 *
                    // 2540 / 96 gives 529.
                    put("OffsetY", com::Variant(geostore::mulDivOrMinusOne(((height.lVal / 2) * 96) / 2540 + 5, 2540, 96)));
                }
            } catch (...) {
                // The picture and its offset are a nicety of the row: a spot without them is still listed,
                // and the listing has no one to tell.
            }
        }

        com::Variant idCopy;
        com::check(com::VariantCopy(&idCopy, &pObjectPath->ID));
        // The spot carries the caller's ID unchanged, so it can be passed back to GetObject to
        // open the same spot.
        com::check(spot->Write("ID", &idCopy));
        put("Attribute", com::Variant(pObjectPath->Attribute));
        return spot->QueryInterface(com::IUnknown::iid, reinterpret_cast<void**>(ppObject));
    });
}

// Only drops the listing; the folders and files are read again at the next count or enumeration.
com::HRESULT RecentDirectory::Refresh() {
    entries_.clear();
    handles_.clear();
    listed_ = false;
    return com::S_OK;
}

}  // namespace recentdir
