/*
 * Searches for places by posting a query to a web server and offers the hits as a container of
 * spots, for two directories that differ in name, data source and search properties. Search
 * creates another object of the same class, runs the course on it and returns it, so hits live in
 * the result and not in the directory asked. The course builds the query, has the answer written
 * to a temporary file, parses it into records and lists their object paths. GetObject and
 * GetProperty find a record again through the ID in a path. Connection sinks are called before and
 * after the course.
 */
#include "spotdirs/onlinedir/web_directory.h"

#include "chartview/chartview_ids.h"
#include "corebag/corebag_interfaces.h"
#include "geostore/mul_div.h"
#include "platform/com/boundary.h"
#include "platform/com/class_registry.h"
#include "platform/com/dispatch.h"
#include "platform/com/gui/ole_picture.h"
#include "platform/registry/registry.h"
#include "spotdirs/common/name_array.h"
#include "spotdirs/common/search_status.h"
#include "spotdirs/onlinedir/search_query.h"
#include "spotdirs/onlinedir/web_texts.h"

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <mutex>
#include <system_error>

namespace onlinedir {

namespace {

// Errors are reported for the second genre-code interface although it is not handed out.
constexpr com::IID kAlsoErrorInfo[] = {spotdir::ISpotCodeInfo2::iid};

// Stands in wherever a record has no genre. The record itself stays empty; the replacement happens
// when a property or a spot object is made from it.
constexpr const char* kDefaultGenre = "TK00000";
constexpr std::size_t kAddressPartMax = 1024;
// SearchMethod is read into a 260-byte buffer: a longer text does not fit and leaves the default.
constexpr std::size_t kSearchMethodMax = 259;
constexpr int kTempFileAttempts = 10;

// The lists of each directory belong together: a search property must either be Name or
// NamePronounce or appear in the plain list too, or EnumSecondarySearchProperty answers E_FAIL for
// a property that EnumSearchProperty offers.
constexpr const char* kTorvekWebProperties[] = {"Name", "NamePronounce", "Tel", "Address", "AddressPronounce",
                                                "ZipCode"};
constexpr const char* kTorvekWebSecondaries[] = {"PrefCode", "TK99GenreCode", "AroundRestriction"};
constexpr const char* kTorvekWebPlain[] = {"Tel", "Address", "AddressPronounce", "ZipCode"};
constexpr const char* kTownPageProperties[] = {"Name", "NamePronounce", "Tel"};
constexpr const char* kTownPageSecondaries[] = {"TownpageGenreCode", "AroundRestriction"};
constexpr const char* kTownPagePlain[] = {"Tel"};

// Guards the override below, where an empty text means that there is none.
std::mutex builtInMutex;
std::string builtInOverride;

// Called while the base class is being constructed, so it works from the identity alone; no member
// of the directory exists yet.
spotdirs::DirectorySetup setupOf(const WebIdentity& identity) {
    spotdirs::DirectorySetup s;
    s.rootName = identity.directory.displayName;
    s.errorInfoExceptions.reported = kAlsoErrorInfo;
    s.codeInfoLink = false;
    s.codeInfo = spotdirs::CodeInfoAnswer::CodeInfo;
    return s;
}

// Answers -1 for anything but a hexadecimal digit, which lets the caller test both digits before
// it combines them.
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// %XX sequences decoded; a "%" without two hex digits stays as it is.
std::string decodeEscapes(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Both digits must lie inside the text: in "a%2" the index 1 + 2 equals the size 3, so the
        // sign is copied as it is. "%2F" gives 2 * 16 + 15 = 47, a slash. Output is not decoded
        // again, so "%252F" ends as "%2F".
        if (text[i] == '%' && i + 2 < text.size()) {
            int hi = hexValue(text[i + 1]), lo = hexValue(text[i + 2]);
            if (hi >= 0 && lo >= 0) {
                out.push_back(static_cast<char>(hi * 16 + lo));
                // Skips the two digits; the loop's own step skips the percent sign.
                i += 2;
                continue;
            }
        }
        out.push_back(text[i]);
    }
    return out;
}

// An object path record made here, freed with its name and ID.
struct PathFree {
    void operator()(spotdir::OBJECTPATH* p) const {
        com::SysFreeString(p->Name);
        com::VariantClear(&p->ID);
        com::CoTaskMemFree(p);
    }
};
using PathHolder = std::unique_ptr<spotdir::OBJECTPATH, PathFree>;

// Compares exactly, so upper and lower case differ.
bool listed(std::span<const char* const> names, std::string_view name) {
    for (const char* n : names)
        if (name == n) return true;
    return false;
}

}  // namespace

// ---- settings and address ----

void setBuiltInAddressForTesting(std::string address) {
    std::lock_guard lock(builtInMutex);
    builtInOverride = std::move(address);
}

// Returns a copy made under the lock, so the caller keeps a valid text even if another thread
// changes the override.
std::string builtInAddress() {
    std::lock_guard lock(builtInMutex);
    return builtInOverride.empty() ? std::string(kBuiltInAddress) : builtInOverride;
}

// The word "Directory" is added here, so callers pass the bare name: "TownPage" leads to the key
// part "TownPageDirectory".
std::string settingsKeyPath(std::string_view settingsName) {
    return "Software\\Quarrow Corporation\\DirectoryServices\\" + std::string(settingsName) +
           "Directory\\Platform\\Torvek\\" + std::string(kProductGeneration);
}

// Starts from the defaults and replaces each one only when its value can be read with the expected
// type, so a missing key or a single odd value does not disturb the rest.
WebSettings readWebSettings(std::string_view settingsName) {
    WebSettings s;
    s.searchMethod = builtInAddress();
    registry::Key key;
    // Read access is all the settings need; asking for more fails for a normal user.
    if (registry::openKey(registry::HKEY_LOCAL_MACHINE, settingsKeyPath(settingsName), registry::KEY_READ, key) !=
        registry::ERROR_SUCCESS)
        return s;
    std::string method;
    if (key.getString("SearchMethod", method) == registry::ERROR_SUCCESS && method.size() <= kSearchMethodMax) {
        // An https address is taken as it stands; anything else names host and path after "http://".
        s.searchMethod = method.starts_with("https://") ? method : "http://" + method;
    }
    uint32_t number = 0;
    if (key.getDword("SearchReturnMaxNo", number) == registry::ERROR_SUCCESS)
        s.maxResults = static_cast<int32_t>(number);
    if (key.getDword("DeleteTemporaryFile", number) == registry::ERROR_SUCCESS) s.deleteTemporaryFile = number != 0;
    // The value counts units of 1024 bytes, so 512 allows 524288 bytes. Zero keeps the default
    // instead of forbidding every answer.
    if (key.getDword("MaxAnswerSize", number) == registry::ERROR_SUCCESS && number > 0)
        s.maxAnswerBytes = static_cast<std::size_t>(number) * 1024u;
    return s;
}

// Works on a local record and assigns it to the output only at the end, so a refused address
// leaves the caller's record unchanged.
bool splitServerAddress(std::string_view address, ServerAddress& out) {
    ServerAddress a;
    if (address.starts_with("http://")) {
        address.remove_prefix(7);
    } else if (address.starts_with("https://")) {
        address.remove_prefix(8);
        a.secure = true;
        a.port = 443;
    } else {
        return false;
    }
    // The first slash after the scheme ends the authority and begins the path. Without one, the
    // whole rest is the authority and the path becomes "/".
    std::size_t slash = address.find('/');
    std::string_view authority = address.substr(0, slash);
    std::string_view path = slash == std::string_view::npos ? std::string_view("/") : address.substr(slash);
    std::size_t colon = authority.rfind(':');
    if (colon != std::string_view::npos) {
        std::string_view port = authority.substr(colon + 1);
        authority = authority.substr(0, colon);
        // Five digits at most keep the number at 99999 or below, so the sum cannot overflow; the
        // range is checked once the digits are read.
        if (port.empty() || port.size() > 5) return false;
        int value = 0;
        for (char c : port) {
            if (c < '0' || c > '9') return false;
            value = value * 10 + (c - '0');
        }
        if (value == 0 || value > 65535) return false;
        a.port = value;
    }
    // Decoding waits until the text has been split, so an escaped slash or colon cannot move the
    // borders between host, port and path.
    a.host = decodeEscapes(authority);
    a.path = decodeEscapes(path);
    // The limits apply to the decoded parts. The path needs no check for emptiness because it
    // begins with a slash in either case above.
    if (a.host.empty() || a.host.size() > kAddressPartMax || a.path.size() > kAddressPartMax) return false;
    out = std::move(a);
    return true;
}

// ---- identities ----

const WebIdentity TorvekWebDirectory::identity{spotdirs::kTorvekWebDirectory, "TorvekWeb", "TKW_ALL",
                                               kTorvekWebProperties, kTorvekWebSecondaries, kTorvekWebPlain};
// The three lists are, in this order, the properties to search by, the further properties for a
// name search, and the properties that take none. Both identities point to arrays that live as
// long as the program.
const WebIdentity TownPageDirectory::identity{spotdirs::kTownPageDirectory, "TownPage", "TOWNPAGE",
                                              kTownPageProperties, kTownPageSecondaries, kTownPagePlain};

// Lets the shared code create an object of its own concrete class, for child folders and search
// results. The new object starts without records and reads the settings afresh.
com::Ptr<WebDirectory> TorvekWebDirectory::makeSame() const { return com::make<TorvekWebDirectory>(); }
com::Ptr<WebDirectory> TownPageDirectory::makeSame() const { return com::make<TownPageDirectory>(); }

// ---- the object ----

WebDirectory::WebDirectory(const WebIdentity& identity)
    : Derive(setupOf(identity)),
      identity_(identity),
      settings_(readWebSettings(identity.settingsName)),
      connectServer_(spotdir::IConnectServer::iid, static_cast<com::IConnectionPointContainer*>(this)) {
    // The root: a folder named after the directory, first in order, with the ID "0".
    PathHolder root(spotdirs::newObjectPath(spotdir::kObjectPathContainer, identity.directory.displayName, 0, "0"));
    // Every object begins as such a root. GetObject and Search link a new one a second time, with
    // the path it is really to have.
    com::check(LinkParent(nullptr, root.get()));
}

// Leaves the temporary file alone: when the settings ask to keep it, it outlives the result.
WebDirectory::~WebDirectory() {
    connectServer_.clear();
    children_.clear();
}

// Uses the form that does not throw, so a file that cannot be removed, or is already gone, does
// not change the outcome of a search.
void WebDirectory::removeTemporaryFile() {
    if (tempFile_.empty()) return;
    std::error_code ec;
    // write-check remove: the temporary answer file this directory made
    std::filesystem::remove(tempFile_, ec);
}

// Takes the first record with the ID, which matters because the records keep duplicates that the
// children do not. The pointer refers into the record list and holds only until a new course
// clears it.
const WebSpotRecord* WebDirectory::recordById(std::string_view id) const {
    for (const auto& r : records_)
        if (r.ID == id) return &r;
    return nullptr;
}

com::HRESULT WebDirectory::GetProperty(com::BSTR bstrName, com::VARIANT* pValue) {
    if (!pValue) return com::E_POINTER;
    return com::resultOf([&]() -> com::HRESULT {
        std::string_view name = com::bstrView(bstrName);
        const spotdir::OBJECTPATH& path = ownPath();
        auto answer = [&](const com::Variant& v) {
            com::check(com::VariantCopy(pValue, &v));
            return com::S_OK;
        };
        // Properties of the object's own path come first and need no record. Everything below
        // depends on a record with the path's ID and ends in E_FAIL without one.
        if (auto answered = ownPathProperty(name, pValue)) return *answered;
        const WebSpotRecord* r = recordById(spotdirs::objectPathKey(path));
        if (!r) return com::E_FAIL;
        // The table holds pointers, so only the text that is asked for gets copied.
        const std::pair<std::string_view, const std::string*> texts[] = {
            {"NamePronounce", &r->NamePronounce}, {"Address", &r->Address}, {"AddressPronounce", &r->AddressPronounce},
            {"Tel", &r->Tel}, {"Fax", &r->Fax}, {"URL", &r->URL}, {"Mail", &r->Mail}, {"Description", &r->Description}};
        for (const auto& [n, text] : texts)
            if (name == n) return answer(com::Variant(*text));
        const std::pair<std::string_view, int32_t> numbers[] = {{"Longitude", r->Longitude},
                                                                {"Latitude", r->Latitude},
                                                                {"PrefCode", r->PrefCode},
                                                                {"HighwayCode", r->HighwayCode}};
        for (const auto& [n, value] : numbers)
            if (name == n) return answer(com::Variant(value));
        // Replaces an empty genre just as makeSpotObject does, so both ways of asking give the
        // same code.
        if (name == "TK99GenreCode")
            return answer(com::Variant(r->GenreCode.empty() ? std::string(kDefaultGenre) : r->GenreCode));
        return com::E_FAIL;
    });
}

// The content comes from a search alone and cannot be changed, reloaded or used to look up codes
// here, so these calls are refused for any argument.
com::HRESULT WebDirectory::SetProperty(com::BSTR, com::VARIANT*) { return com::E_NOTIMPL; }
com::HRESULT WebDirectory::Refresh() { return com::E_NOTIMPL; }
com::HRESULT WebDirectory::GetNameFromCode(com::BSTR, com::BSTR*) { return com::E_NOTIMPL; }
com::HRESULT WebDirectory::GetIconFromCode(com::BSTR, com::IconHandle*) { return com::E_NOTIMPL; }

com::HRESULT WebDirectory::get_Count(int32_t* plCount) {
    if (!plCount) return com::E_POINTER;
    *plCount = children_.count();
    return com::S_OK;
}

com::HRESULT WebDirectory::EnumObjectPath(spotdir::OBJECTPATH*** pppObjectPath, int32_t* plCount) {
    if (!pppObjectPath || !plCount) return com::E_POINTER;
    *pppObjectPath = nullptr;
    *plCount = 0;
    // The caller owns the exported array and its paths. Both outputs were cleared beforehand, so
    // an error that strikes before the export fills them leaves an empty answer.
    return com::resultOf([&] { *pppObjectPath = children_.exportArray(plCount); });
}

com::HRESULT WebDirectory::GetObject(spotdir::OBJECTPATH* pObjectPath, com::IUnknown** ppObject) {
    if (!ppObject) return com::E_POINTER;
    *ppObject = nullptr;
    if (!pObjectPath) return com::E_POINTER;
    // The size marks the layout of the structure, so it is checked before any other field is used.
    if (pObjectPath->cbSize != spotdir::kObjectPathSize) return com::E_INVALIDARG;
    return com::resultOf([&]() -> com::HRESULT {
        // The lowest bit tells the two kinds apart: 5 & 1 is 1 for a folder, 4 & 1 is 0 for a
        // spot.
        if (pObjectPath->Attribute & 1) {
            com::Ptr<WebDirectory> child = makeSame();
            com::Ptr<spotdir::ISpotContainer> container;
            com::HRESULT hr = child->QueryInterface(spotdir::ISpotContainer::iid, container.putVoid());
            if (com::FAILED(hr)) return hr;
            // The child gets this directory as its parent and the given path as its own. It holds
            // no records, since only a search fills them.
            hr = container->LinkParent(this, pObjectPath);
            if (com::FAILED(hr)) return hr;
            *ppObject = container.detach();
            return com::S_OK;
        }
        const WebSpotRecord* r = recordById(spotdirs::objectPathKey(*pObjectPath));
        if (!r) return com::E_FAIL;
        return makeSpotObject(*r, *pObjectPath, ppObject);
    });
}

// Creates a spot object and fills it from two sources: the place's data from the record, but
// order, ID and attribute from the path the caller passed in.
com::HRESULT WebDirectory::makeSpotObject(const WebSpotRecord& record, const spotdir::OBJECTPATH& path,
                                          com::IUnknown** out) {
    // Keeps the reason when creation throws, so that the caller gets that error and not a general
    // one. E_FAIL remains for a creation that gives nothing without throwing.
    com::HRESULT created = com::S_OK;
    com::Ptr<corebag::ICoreBag> spot;
    try {
        spot = com::createInstance<corebag::ICoreBag>(chartview::kSpotObjectProgId);
    } catch (...) {
        created = com::resultFromCurrentException();
    }
    if (!spot) return com::FAILED(created) ? created : com::E_FAIL;
    // A failed write leaves the method as an exception, and GetObject turns it into its result, so
    // no half-filled spot is handed out.
    auto put = [&](const char* name, com::Variant v) { com::check(spot->Write(name, &v)); };
    const std::string genre = record.GenreCode.empty() ? std::string(kDefaultGenre) : record.GenreCode;
    put("Label", com::Variant(record.Name));
    put("Latitude", com::Variant(record.Latitude));
    put("Longitude", com::Variant(record.Longitude));
    put("LabelPronounce", com::Variant(record.NamePronounce));
    put("ZipCode", com::Variant(record.ZipCode));
    put("Address", com::Variant(record.Address));
    put("AddressPronounce", com::Variant(record.AddressPronounce));
    put("Tel", com::Variant(record.Tel));
    put("Fax", com::Variant(record.Fax));
    put("URL", com::Variant(record.URL));
    put("Mail", com::Variant(record.Mail));
    put("Text", com::Variant(record.Description));
    put("PrefCode", com::Variant(record.PrefCode));
    put("HighwayCode", com::Variant(record.HighwayCode));
    put("GenreCode", com::Variant(genre));

    // The genre's picture, lifted by half its height plus five pixels so that it stands on the
    // point; without the genre table the spot is still a spot.
    try {
        auto codes = spotdirs::SpotDirectory::createFromText<spotdir::ISpotCodeInfo2>(
            spotdirs::kEmptyDirectory.progId);
        com::Ptr<com::IPictureDisp> picture;
        com::Bstr code(genre);
        // A missing table, an unknown code or an empty picture each just skip this block, and the
        // spot goes without Picture and OffsetY.
        if (codes && com::SUCCEEDED(codes->GetPictureFromCode(code.get(), picture.put())) && picture) {
            com::Variant pictureValue(static_cast<com::IDispatch*>(picture.get()));
            com::check(spot->Write("Picture", &pictureValue));
            // The height is the picture's own property; a picture without one gets no lift.
            com::Variant height;
            bool known = true;
            try {
                height = com::getProperty(picture.get(), com::DISPID_PICT_HEIGHT);
                height.changeType(com::VT_I4);
            } catch (const com::OleException&) {
                known = false;
            }
            // Converts the height from hundredths of a millimetre to pixels, adds the lift and
            // converts back, with whole-number division at each step. A height of 847 gives 847 /
            // 2 = 423, then 423 * 96 / 2540 = 15, plus 5 is 20, and 20 * 2540 / 96 is 529.
            if (known) put("OffsetY", com::Variant(geostore::mulDivOrMinusOne(((height.lVal / 2) * 96) / 2540 + 5, 2540, 96)));
        }
    } catch (const com::OleException&) {
        // An OleException from the picture steps goes on to GetObject and becomes its result. The
        // one for a missing height has already been caught above; exceptions of other kinds are
        // dropped below.
        throw;
    } catch (...) {
        // The picture and its offset are a nicety of the row: a spot without them is still listed,
        // and the listing has no one to tell.
    }

    put("Order", com::Variant(path.Order));
    com::Variant idCopy;
    // Copied as a variant and not as text, so the ID keeps the type it has in the path.
    com::check(com::VariantCopy(&idCopy, &path.ID));
    com::check(spot->Write("ID", &idCopy));
    put("Attribute", com::Variant(path.Attribute));
    return spot->QueryInterface(com::IUnknown::iid, reinterpret_cast<void**>(out));
}

// ---- connection point ----

com::HRESULT WebDirectory::EnumConnectionPoints(com::IEnumConnectionPoints** out) {
    if (!out) return com::E_POINTER;
    *out = nullptr;
    return com::resultOf([&] {
        std::vector<com::Ptr<com::IUnknown>> points;
        // The step through IConnectionPoint settles which base supplies the IUnknown pointer.
        points.emplace_back(static_cast<com::IUnknown*>(static_cast<com::IConnectionPoint*>(&connectServer_)));
        *out = com::enumConnectionPoints(std::move(points)).detach();
    });
}

com::HRESULT WebDirectory::FindConnectionPoint(com::REFIID riid, com::IConnectionPoint** out) {
    if (!out) return com::E_POINTER;
    *out = nullptr;
    if (riid != spotdir::IConnectServer::iid) return com::CONNECT_E_NOCONNECTION;
    // The pointer handed out counts as a reference of its own, which the caller has to release.
    connectServer_.AddRef();
    *out = &connectServer_;
    return com::S_OK;
}

// Calls every sink, even after one has refused, and returns the answer of the last. S_FALSE
// followed by S_OK therefore gives S_OK, and so does an empty list of sinks.
com::HRESULT WebDirectory::fireConnectServer(bool prepare) {
    com::HRESULT last = com::S_OK;
    for (const auto& sink : connectServer_.sinks()) {
        auto* events = static_cast<spotdir::IConnectServer*>(sink.get());
        last = prepare ? events->OnPrepareConnect() : events->OnDisconnect();
    }
    return last;
}

// ---- the search ----

com::HRESULT WebDirectory::Search(spotdir::RESTRICTIONSET* pRestrictionSet,
                                  spotdir::ISpotSearchStatusCallback* pCallback, spotdir::ISpotContainer** ppResult) {
    if (!ppResult) return com::E_POINTER;
    *ppResult = nullptr;
    // Drops an abort left from an earlier search, which would otherwise still be pending.
    clearAbort();
    if (!pRestrictionSet) return com::E_POINTER;
    return com::resultOf([&]() -> com::HRESULT {
        // The container is this very implementation, so that the course can run on its state.
        com::Ptr<WebDirectory> result;
        try {
            // The copy reads the settings in its constructor and the course runs on the copy, so a
            // search follows the registry as it stands now and not as it was when this directory
            // was made.
            result = makeSame();
        } catch (...) {
            // A copy that cannot be made answers E_POINTER below, the result this search gives for it.
        }
        if (!result) return com::E_POINTER;
        PathHolder rootPath(spotdirs::newObjectPath(spotdir::kObjectPathContainer, spotdirs::kSearchResultName, 0, ""));
        // Leaves the result's root with an empty variant as its ID, where a directory's root has
        // "0".
        com::check(com::VariantClear(&rootPath->ID));
        com::HRESULT hr = result->LinkParent(nullptr, rootPath.get());
        if (com::FAILED(hr)) return hr;

        // Compares with S_OK because S_FALSE is a refusal too. The search then ends without any
        // callback and without telling the sinks of a disconnection.
        hr = fireConnectServer(true);
        if (hr != com::S_OK) return hr;
        // The outcome is held back until the sinks have heard of the disconnection, so they hear
        // of it after a failed search as well.
        com::HRESULT course = result->runCourse(pRestrictionSet, pCallback);
        hr = fireConnectServer(false);
        // An answer other than S_OK from the last sink takes precedence over the course, even over
        // a successful one.
        if (hr != com::S_OK) return hr;
        if (com::FAILED(course)) return course;
        return result->QueryInterface(spotdir::ISpotContainer::iid, reinterpret_cast<void**>(ppResult));
    });
}

// Serves both the exchange and the parser, which know the object only as a context pointer. It
// keeps the latest state, passes the report on to the client and answers 1 to ask for a stop.
int WebDirectory::onExchangeProgress(void* context, uint32_t progress, uint32_t status, com::BSTR text, bool final) {
    auto* self = static_cast<WebDirectory*>(context);
    if (!self->callback_) return 0;
    self->progress_ = progress;
    self->status_ = status;
    self->statusText_ = std::string(com::bstrView(text));
    if (final) self->errorText_ = self->statusText_;
    self->callback_->OnProgress(progress, 100, status, text);
    // Asked only after the client's callback has returned, so an abort made inside that callback
    // takes effect at once.
    return self->abortRequested() ? 1 : 0;
}

// Runs on the result object that Search has just made, from building the query to listing the
// hits. Every failure leaves through the fail helper, so that the file, the closing report and the
// callback pointer are dealt with in one place.
com::HRESULT WebDirectory::runCourse(const spotdir::RESTRICTIONSET* set, spotdir::ISpotSearchStatusCallback* callback) {
    clearAbort();
    callback_ = callback;
    spotdirs::StatusReporter report(callback);
    // Hands the client this result object as the running search, so a request to abort arrives
    // here and not at the directory that was asked.
    report.start(static_cast<spotdir::ISpotSearching*>(this));
    report.progress(0, 100, spotdir::kStatusConnecting, kTextConnecting);

    errorText_ = kTextError;
    children_.clear();
    records_.clear();
    completed_ = false;
    progress_ = 0;
    status_ = kStatusSearching;
    statusText_.clear();

    // Until the answer has been read, a failure removes the file whatever the settings say.
    // Afterwards the setting has already decided, and a file to be kept must stay.
    bool fileRead = false;
    auto fail = [&](uint32_t status, std::string text) -> com::HRESULT {
        if (!fileRead) removeTemporaryFile();
        // An abort overrides the error passed in: an exchange that the client stopped comes back
        // as an ordinary failure with its own text, but has to be reported as aborted and without
        // children.
        if (abortRequested()) {
            children_.clear();
            status = kStatusAborted;
            text = kTextAborted;
        }
        status_ = status;
        errorText_ = std::move(text);
        report.finished(static_cast<spotdir::SearchStatus>(status_), com::E_FAIL, errorText_);
        callback_ = nullptr;
        return com::E_FAIL;
    };
    auto aborted = [&] {
        // Makes sure that fail takes its abort branch, which drops the children listed so far.
        requestAbort();
        return fail(kStatusAborted, kTextAborted);
    };

    SearchQuery query = BuildSearchQuery(set, identity_.dataSource, settings_.maxResults);
    // The query is checked before a file or a connection exists, so a search the service cannot
    // take costs neither.
    if (!query.ok) return fail(kStatusFailed, query.error);
    std::string body = "?App=" + std::string(kAppWord) + "&" + query.text;

    tempFile_.clear();
    for (int attempt = 0; attempt < kTempFileAttempts && tempFile_.empty(); ++attempt) {
        std::error_code ec;
        std::filesystem::path folder = std::filesystem::temp_directory_path(ec);
        // A folder that cannot be determined uses up one attempt, so the loop ends even when the
        // error persists.
        if (ec) continue;
        // mkstemp needs the six X at the end and writes the name it chose over them, so the
        // pattern holds the real path afterwards. The file already exists then, which keeps the
        // name reserved once the descriptor is closed.
        std::string pattern = (folder / "_TMPBSCXXXXXX").string();
        // write-check descriptor: a temporary answer file's name reserved; the answer goes through FileStream
        int fd = ::mkstemp(pattern.data());
        if (fd < 0) continue;
        ::close(fd);
        tempFile_ = pattern;
    }
    if (tempFile_.empty()) return fail(kStatusFailed, kTextCannotConnect);

    ServerAddress server;
    // The file exists by now, and fail removes it again if the address is refused.
    if (!splitServerAddress(settings_.searchMethod, server)) return fail(kStatusFailed, kTextCannotConnect);

    ExchangeOptions options;
    options.secure = server.secure;
    options.maxAnswerBytes = settings_.maxAnswerBytes;
    ExchangeOutcome exchange = PostSearchRequest(body, server.host, server.path, server.port, tempFile_,
                                                 &WebDirectory::onExchangeProgress, this, options);
    if (!exchange.ok) return fail(kStatusFailed, exchange.error);
    // An exchange can succeed although an abort arrived during its last report, so the flag is
    // checked once more before the answer is read.
    if (abortRequested()) return aborted();

    // The parser receives the progress reached so far as its starting point.
    AnswerOutcome answer =
        ParseSearchAnswer(tempFile_, records_, &WebDirectory::onExchangeProgress, this, progress_);
    answerClass_ = answer.answerClass;
    fileRead = true;
    // Comes before the check of the outcome, so an answer that cannot be parsed leaves no file
    // behind unless the settings ask to keep it.
    if (settings_.deleteTemporaryFile) removeTemporaryFile();
    if (!answer.ok) return fail(kStatusFailed, answer.error);

    for (const auto& r : records_) {
        if (abortRequested()) return aborted();
        // Records that share an ID give one child: of R-1, R-1 and R-2 two remain, and the first
        // R-1 stays. That is also the record that recordById finds for it.
        children_.insert(spotdirs::newObjectPath(spotdir::kObjectPathSpot, r.Name, r.Order, r.ID));
    }

    // The state is complete before the last report goes out, so a client that looks at it from
    // inside the callback finds it finished.
    completed_ = true;
    status_ = kStatusCompleted;
    statusText_ = kTextCompleted;
    report.progress(100, 100, spotdir::kStatusCompleted, kTextCompleted);
    // The client can still abort from inside the completion report. The completed mark is then
    // taken back and the search fails like any other aborted one.
    if (abortRequested()) {
        completed_ = false;
        return aborted();
    }
    // The callback is used only while the course runs, so the pointer is dropped here as it is in
    // fail.
    callback_ = nullptr;
    return com::S_OK;
}

// ---- IDirectoryServiceInfo ----

com::HRESULT WebDirectory::EnumSearchProperty(int32_t* plCount, com::BSTR** ppbstrPropName) {
    if (!plCount || !ppbstrPropName) return com::E_POINTER;
    *plCount = 0;
    *ppbstrPropName = nullptr;
    // No message box here: a name array that cannot be made is a plain failure.
    const com::HRESULT hr = spotdirs::newNameArray(identity_.searchProperties, plCount, ppbstrPropName);
    // The exact reason is not passed on; callers see either S_OK or E_FAIL.
    return com::FAILED(hr) ? com::E_FAIL : com::S_OK;
}

com::HRESULT WebDirectory::EnumSecondarySearchProperty(com::BSTR bstrPropName, int32_t* plCount,
                                                       com::BSTR** ppbstrSecondaryPropName) {
    if (!plCount || !ppbstrSecondaryPropName) return com::E_POINTER;
    // The outputs are cleared only inside the branches below, so an unknown property returns
    // E_FAIL and leaves the caller's values as they were.
    std::string_view name = com::bstrView(bstrPropName);
    if (name == "Name" || name == "NamePronounce") {
        *plCount = 0;
        *ppbstrSecondaryPropName = nullptr;
        const com::HRESULT hr = spotdirs::newNameArray(identity_.nameSecondaries, plCount, ppbstrSecondaryPropName);
        return com::FAILED(hr) ? com::E_FAIL : com::S_OK;
    }
    // A known property without refinements is a success with an empty list, which callers can tell
    // from the failure for an unknown one.
    if (listed(identity_.plainPrimaries, name)) {
        *plCount = 0;
        *ppbstrSecondaryPropName = nullptr;
        return com::S_OK;
    }
    return com::E_FAIL;
}

}  // namespace onlinedir
