/*
 * Presents the installed map sources as if they were one. Init fills an ordered list from the
 * registry or, failing that, from an older settings file; clients can also add sources or replace
 * the list. Questions walk the list in order and either take the first useful answer or merge the
 * answers of the sources. Those run through asking report a framework exception to the user, once
 * per Init, and pass it on to the caller. A Position is an entry's id, not its index, and 0 stands
 * for no entry.
 */
#include "geofetch/wrap/mom_io_wrap.h"

#include "geofetch/source/mom_io_interface.h"
#include "geofetch/source/tk2_mom_io.h"
#include "geostore/model/global_sync.h"
#include "geostore/model/mom_object.h"
#include "geostore/model/mom_set.h"
#include "geostore/scale_level.h"
#include "geostore/unit/mom_unit_code.h"
#include "platform/com/safearray.h"
#include "platform/framework/clock.h"
#include "platform/framework/exceptions.h"
#include "platform/paths/data_root.h"
#include "platform/paths/stored_path.h"
#include "platform/profile/app_profile.h"
#include "platform/profile/ini_file.h"
#include "platform/registry/registry.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <iostream>
#include <mutex>

// Tells the user in Japanese that an error occurred while reading the map and asks for a restart
// of the application.
const char* const CMomIOWrap::kReadErrorMessage =
    "地図読み込み中にエラーが発生しました。\nアプリケーションを再起動して下さい。";

namespace {

// Raised by every Init; only the first Init of the process reads the older settings file.
std::atomic<int> oldSettingsCounter{0};

// Guards the one hook that all wrappers of the process share.
std::mutex hookMutex;
CMomIOWrap::ReadErrorHook& readErrorHook() {
    static CMomIOWrap::ReadErrorHook hook;
    return hook;
}

// Stored paths may carry the other system's separators.
std::string localPath(std::string path) {
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

// An interface of a source object (whose class has several IUnknown bases).
template <class I, class C>
com::Ptr<I> queryOf(C* object) {
    com::Ptr<I> out;
    // A null object or a refused interface leaves the pointer empty, so callers test the result.
    if (object) object->QueryInterface(I::iid, out.putVoid());
    return out;
}

// The map-data source behind an object handed in by a client; null for anything else.
CMomIO* sourceOf(com::IUnknown* object) {
    if (!object) return nullptr;
    // The suite's automation objects answer IDispatch; of those only map-data sources are taken.
    com::Ptr<com::IDispatch> dispatch = com::Ptr<com::IUnknown>(object).query<com::IDispatch>();
    if (!dispatch) return nullptr;
    // The plain pointer carries no reference, and the one held by dispatch ends on return; the
    // caller must keep the object alive or wrap the result in a com::Ptr.
    return dynamic_cast<CMomIO*>(dispatch.get());
}

}  // namespace

CMomIOWrap::CMomIOWrap() { list_.reserve(10); }

CMomIOWrap::~CMomIOWrap() { RemoveAll(); }

// Runs a question and passes its result through. Only framework exceptions bring up the message,
// and the same exception then goes on to the caller, so a failed question is not mistaken for an
// empty answer.
template <class F>
auto CMomIOWrap::asking(F&& body) -> decltype(body()) {
    try {
        return body();
    } catch (const framework::Exception&) {
        RebootMessage();
        throw;
    }
}

// Drops the sources from the last to the first. Pointers from GetAt or GetSources must not be used
// afterwards unless the caller holds its own reference.
void CMomIOWrap::RemoveAll() {
    while (!list_.empty()) list_.pop_back();
}

void CMomIOWrap::RebootMessage() {
    if (errorShown_) return;
    // Set before the hook runs, so a hook that leads to another failing question does not bring up
    // the message again.
    errorShown_ = true;
    // The hook is copied under the lock and called outside it, so it may call SetReadErrorHook
    // without a deadlock.
    ReadErrorHook hook;
    {
        std::lock_guard lock(hookMutex);
        hook = readErrorHook();
    }
    if (hook)
        hook(kReadErrorMessage);
    else
        std::cerr << kReadErrorMessage << '\n';
}

void CMomIOWrap::SetReadErrorHook(ReadErrorHook hook) {
    std::lock_guard lock(hookMutex);
    readErrorHook() = std::move(hook);
}

// Lets the next Init that finds no source read the older settings file again.
void CMomIOWrap::ResetOldSettingsCounter() { oldSettingsCounter.store(0); }

// RemoveAll leaves nextId_ alone, so a Position kept from before finds nothing rather than a
// different source.
void CMomIOWrap::appendOwned(com::Ptr<CMomIO> source) { list_.push_back(Entry{nextId_++, std::move(source)}); }

CMomIOWrap::Position CMomIOWrap::AddSource(CMomIO* source) {
    if (!source) return 0;
    // Takes a reference of its own, and the caller keeps its own too; the new objects made in Init
    // are adopted instead, which adds none.
    appendOwned(com::Ptr<CMomIO>(source));
    return list_.back().id;
}

// Gives -1 for Position 0 and for an id that is no longer in the list, so an old hint is harmless
// to look up.
int CMomIOWrap::indexOf(Position position) const {
    if (position == 0) return -1;
    for (size_t i = 0; i < list_.size(); ++i)
        if (list_[i].id == position) return static_cast<int>(i);
    return -1;
}

CMomIO* CMomIOWrap::GetAt(Position position) const {
    const int i = indexOf(position);
    return i < 0 ? nullptr : list_[i].source.get();
}

std::vector<CMomIO*> CMomIOWrap::GetSources() const {
    std::vector<CMomIO*> out;
    out.reserve(list_.size());
    for (const Entry& e : list_) out.push_back(e.source.get());
    return out;
}

// ---- Init ---------------------------------------------------------------------------------------

bool CMomIOWrap::Init() {
    MomWaitCursor wait;
    // Allows the message to be shown again after a new Init. The list is not emptied here, so
    // sources already in it stay in front of those found now.
    errorShown_ = false;
    bool opened = false;

    // A source is appended whether or not its Init succeeds. The list can therefore be filled
    // while Init answers false, and a source that failed to open still keeps the older settings
    // from being read.
    auto open = [&](com::Ptr<CMomIO> source, const std::string& path) {
        bool ok = false;
        try {
            ok = source->Init(path.c_str());
        } catch (const framework::Exception&) {
            ok = false;  // kept, and answers as not in use
        }
        appendOwned(std::move(source));
        opened = opened || ok;
    };

    for (int i = 0; i < kMapEntries; ++i) {
        char name[96];
        std::snprintf(name, sizeof name, kMapKeyFormat, i);
        // Reset for each entry: a missing key leaves the path empty and the entry is skipped, so
        // gaps in the numbering do not end the search.
        uint32_t type = 0;
        std::string path;
        registry::Key key;
        if (registry::openKey(registry::HKEY_LOCAL_MACHINE, name, registry::KEY_READ, key) ==
            registry::ERROR_SUCCESS) {
            if (key.getDword("Type", type) != registry::ERROR_SUCCESS) type = 0;
            if (key.getString("Path", path) != registry::ERROR_SUCCESS) path.clear();
            key.close();
        }
        if (path.empty()) continue;
        if (type != kTypeMapDisc && type != kTypeInternet && type != kTypeFolder) continue;
        auto source = com::Ptr<CMomIO>::adopt(CreateInstalledSource(type));
        if (!source) continue;
        // Disc paths lose a trailing slash and folder paths gain one: "/maps/" becomes "/maps" for
        // a disc, and "/maps" becomes "/maps/" for a folder. A disc path of just "/" is kept.
        // Internet entries pass their path on as stored.
        if (type == kTypeMapDisc) {
            path = paths::resolveStoredPath(localPath(path));
            if (path.size() > 1 && path.back() == '/') path.pop_back();
        } else if (type == kTypeFolder) {
            path = paths::resolveStoredPath(localPath(path));
            if (path.back() != '/') path += '/';
        }
        open(std::move(source), path);
    }

    // Reached with an empty list only, and only if no earlier Init has raised the counter. The
    // counter may rise twice in this call; only zero or not zero matters.
    if (list_.empty() && oldSettingsCounter.load() == 0) {
        ++oldSettingsCounter;
        std::string disc = profile::readIniString(paths::configDir() / kOldSettingsFile, kOldSettingsSection,
                                                  kOldSettingsKey, {}, profile::IniEncoding::ShiftJis);
        if (!disc.empty()) {
            // The disc is also written to the profile as entry Map_0, in its storable form, before
            // it is opened.
            profile::WriteProfileString("Map_0", "Path", paths::storablePath(localPath(disc)));
            profile::WriteProfileInt("Map_0", "Type", static_cast<int32_t>(kTypeMapDisc));
            open(com::Ptr<CMomIO>::adopt(new CTK2MomIO()), localPath(disc));
        }
    }
    // Raised even when the registry had sources, so a later Init that finds none does not turn to
    // the older file.
    ++oldSettingsCounter;
    return opened;
}

// ---- questions to the sources -------------------------------------------------------------------

bool CMomIOWrap::NowUsing() {
    return asking([&] {
        bool any = false;
        // The call stands left of ||, so every source is asked even after one has said yes.
        for (const Entry& e : list_) any = e.source->NowUsing() || any;
        return any;
    });
}

// Loads from the first suitable source, starting at the hinted one. The first pass asks for the
// scale and the raster kind, the second for the scale alone. The hint, which may be null, is also
// an output: it receives the id of the source that was used, so the next Load can start there. An
// id no longer in the list starts the search at the front.
CMomSet* CMomIOWrap::Load(CMomIO::MapDataType type, CMomIO::RasterDataType raster, int32_t longitude,
                          int32_t latitude, int32_t realScale, Position* hint) {
    if (list_.empty()) return nullptr;
    const uint32_t wanted = GetTorvekScale(realScale);
    const int hinted = hint ? indexOf(*hint) : -1;
    const size_t start = hinted >= 0 ? static_cast<size_t>(hinted) : 0;
    try {
        // First pass: a source that has the scale and the raster kind.
        for (size_t i = start; i < list_.size(); ++i) {
            CMomIO* s = list_[i].source.get();
            // Both sides are bit masks of scales; a source qualifies when they share a bit.
            if (!(s->GetExistScale(longitude, latitude) & wanted)) continue;
            if (raster != CMomIO::NoRaster && !(s->GetExistRaster() & raster)) continue;
            CMomSet* set = s->Load(type, raster, longitude, latitude, realScale);
            if (set) {
                if (hint) *hint = list_[i].id;
                return set;
            }
            // The first source that qualifies decides this pass. If it loads nothing, later ones
            // are not tried here, and the second pass starts over without the raster condition.
            break;
        }
        // Second pass: a source that has the scale; its answer stands.
        for (size_t i = start; i < list_.size(); ++i) {
            CMomIO* s = list_[i].source.get();
            if (s->GetExistScale(longitude, latitude) & wanted) {
                CMomSet* set = s->Load(type, raster, longitude, latitude, realScale);
                // The hint is set even when the set is null, since this source has the scale.
                if (hint) *hint = list_[i].id;
                return set;
            }
            // A hinted start is the only source looked at; the hint keeps it.
            if (hinted >= 0) return nullptr;
        }
        // Clears the hint, so the next Load searches from the front.
        if (hint) *hint = 0;
        return nullptr;
    } catch (const framework::Exception&) {
        RebootMessage();
        throw;
    }
}

CMomRectangle CMomIOWrap::GetArea() {
    // An empty list gives an area of no size at 0, 0 instead of the reversed limits used as start
    // values below.
    if (list_.empty()) return CMomRectangle(new CMomPoint256(0, 0), new CMomSize256(0, 0), 0);
    return asking([&] {
        // The limits start reversed, west far east and south far north, so the first area read
        // replaces them.
        int32_t west = 175103999, south = 82943999, east = -165887999, north = -82943999;
        for (const Entry& e : list_) {
            const CMomRectangle area = e.source->GetArea();
            if (!area.GetAnchor() || !area.GetSize()) continue;
            const int32_t l = area.Get256Left(momio::kAreaScale), r = area.Get256Right(momio::kAreaScale);
            const int32_t b = area.Get256Bottom(momio::kAreaScale), t = area.Get256Top(momio::kAreaScale);
            // Both edges go into the minimum and the maximum, so an area with swapped edges still
            // counts: left 200 and right 100 give west 100 and east 200.
            west = std::min({west, l, r});
            east = std::max({east, l, r});
            south = std::min({south, b, t});
            north = std::max({north, b, t});
        }
        // 32-bit wrap as the original arithmetic; never reached by real areas.
        const auto width = static_cast<int32_t>(static_cast<uint32_t>(east) - static_cast<uint32_t>(west));
        const auto height = static_cast<int32_t>(static_cast<uint32_t>(north) - static_cast<uint32_t>(south));
        return CMomRectangle(new CMomPoint256(west, south), new CMomSize256(width, height), 0);
    });
}

std::chrono::sys_seconds CMomIOWrap::GetCreationDate() {
    // Answers the present time cut to whole seconds; no source is asked.
    return std::chrono::floor<std::chrono::seconds>(framework::currentTime());
}

const char* CMomIOWrap::GetCopyright(int32_t longitude, int32_t latitude, int32_t realScale) {
    std::lock_guard lock(*GetGlobalSyncObject());
    if (list_.empty()) return nullptr;
    return asking([&] {
        copyright_.clear();
        for (const Entry& e : list_) {
            // The first answer that is not null ends the search, even an empty text. If all are
            // null the result is an empty string; null is returned only for an empty list.
            if (const char* c = e.source->GetCopyright(longitude, latitude, realScale)) {
                copyright_ = c;
                break;
            }
        }
        return copyright_.c_str();
    });
}

const char* CMomIOWrap::GetTitle() {
    if (list_.empty()) return nullptr;
    return asking([&] {
        // Titles are joined in list order with nothing between them. They are gathered in a local
        // string, so a source that throws leaves title_ and pointers to it as they were.
        std::string title;
        for (const Entry& e : list_)
            if (const char* t = e.source->GetTitle()) title += t;
        title_ = std::move(title);
        return title_.c_str();
    });
}

int CMomIOWrap::GetPrefCode(int32_t longitude, int32_t latitude) {
    return asking([&] {
        for (const Entry& e : list_) {
            if (!e.source->HasAddressData()) continue;
            // Code 0 means no answer, so the next source with address data is asked.
            if (const int code = e.source->GetPrefCode(longitude, latitude)) return code;
        }
        return 0;
    });
}

namespace {
// Gives the first text that is not empty, in list order. Sources without address data are skipped,
// and an empty string means that none had an answer.
template <class Ask>
std::string firstText(const std::vector<CMomIO*>& sources, Ask ask) {
    for (CMomIO* s : sources) {
        if (!s->HasAddressData()) continue;
        std::string text = ask(s);
        if (!text.empty()) return text;
    }
    return {};
}
}  // namespace

std::string CMomIOWrap::GetPrefName(int code) {
    return asking([&] { return firstText(GetSources(), [&](CMomIO* s) { return s->GetPrefName(code); }); });
}

std::string CMomIOWrap::GetCityName(int code) {
    return asking([&] { return firstText(GetSources(), [&](CMomIO* s) { return s->GetCityName(code); }); });
}

std::string CMomIOWrap::GetLandName(int32_t longitude, int32_t latitude) {
    return asking([&] {
        return firstText(GetSources(), [&](CMomIO* s) { return s->GetLandName(longitude, latitude); });
    });
}

bool CMomIOWrap::GetMonocrome() {
    // Without this test the loop below would answer true for an empty list.
    if (list_.empty()) return false;
    return asking([&] {
        bool all = true;
        // Asks every source, since the call stands left of &&; a single false makes the answer
        // false.
        for (const Entry& e : list_) all = e.source->GetMonocrome() && all;
        return all;
    });
}

bool CMomIOWrap::SetMonocrome(bool monochrome) {
    if (list_.empty()) return false;
    return asking([&] {
        bool all = true;
        // The setting goes to every source, even after one has refused it; true means that all
        // accepted.
        for (const Entry& e : list_) all = (e.source->SetMonocrome(monochrome) != 0) && all;
        return all;
    });
}

CMomLometricPoint CMomIOWrap::GetMapUnitOrg(int32_t longitude, int32_t latitude, int32_t realScale) {
    return asking([&] {
        const uint32_t wanted = GetTorvekScale(realScale);
        // The first pass takes only sources in use that have the wanted scale; the second takes
        // any source in use, so a scale found nowhere can still get an origin.
        for (int pass = 0; pass < 2; ++pass) {
            for (const Entry& e : list_) {
                CMomIO* s = e.source.get();
                if (!s->NowUsing()) continue;
                if (pass == 0 && !(s->GetExistScale(longitude, latitude) & wanted)) continue;
                const CMomLometricPoint p = s->GetMapUnitOrg(longitude, latitude, realScale);
                // A point with either coordinate 0 counts as no answer, and the search goes on.
                if (p.x != 0 && p.y != 0) return p;
            }
        }
        return CMomLometricPoint(0, 0);
    });
}

CMomLometricSize CMomIOWrap::GetMapUnitSize(int32_t longitude, int32_t latitude, int32_t realScale) {
    return asking([&] {
        const uint32_t wanted = GetTorvekScale(realScale);
        // The same two passes as in GetMapUnitOrg, but chosen separately: a source that gives no
        // usable origin can still supply the size.
        for (int pass = 0; pass < 2; ++pass) {
            for (const Entry& e : list_) {
                CMomIO* s = e.source.get();
                if (!s->NowUsing()) continue;
                if (pass == 0 && !(s->GetExistScale(longitude, latitude) & wanted)) continue;
                const CMomLometricSize size = s->GetMapUnitSize(longitude, latitude, realScale);
                if (size.width != 0 && size.height != 0) return size;
            }
        }
        return CMomLometricSize(0, 0);
    });
}

uint32_t CMomIOWrap::GetCodepage() { return CMomIO::kMapCodepage; }
// The code page is fixed; the argument is ignored and the answer tells the caller what stays in
// force.
uint32_t CMomIOWrap::SetCodepage(uint32_t) { return CMomIO::kMapCodepage; }

uint32_t CMomIOWrap::GetExistScale(int32_t longitude, int32_t latitude) {
    return asking([&] {
        uint32_t mask = 0;
        // Merges the scale bits of the sources: masks 0x1 and 0x4 give 0x5. A set bit thus means
        // that at least one source has the scale at this place.
        for (const Entry& e : list_) mask |= e.source->GetExistScale(longitude, latitude);
        return mask;
    });
}

int CMomIOWrap::GetExistRaster() {
    return asking([&] {
        int kinds = 0;
        for (const Entry& e : list_) kinds |= e.source->GetExistRaster();
        return kinds;
    });
}

// ---- the list as automation values --------------------------------------------------------------

com::Variant CMomIOWrap::GetCurrentMaps() {
    com::Variant out;
    // An empty list gives an empty variant, not an array without elements.
    if (list_.empty()) return out;
    // One dimension with lower bound 0, in list order; SetCurrentMaps accepts an array of this
    // type.
    com::SafeArray array(com::VT_UNKNOWN, static_cast<uint32_t>(list_.size()), 0);
    for (size_t i = 0; i < list_.size(); ++i) {
        com::Ptr<com::IUnknown> unknown = queryOf<com::IUnknown>(list_[i].source.get());
        array.set(static_cast<int32_t>(i), com::Variant(unknown.get()));
    }
    return com::Variant(std::move(array));
}

// Replaces the list by one source or by an array of them. When it answers false the list is
// unchanged. Elements that are not map-data sources are left out, so an array holding none of them
// empties the list and still answers true.
bool CMomIOWrap::SetCurrentMaps(const com::VARIANT& maps) {
    if (maps.vt == com::VT_DISPATCH || maps.vt == com::VT_UNKNOWN) {
        // The type tag tells which pointer of the variant is valid, so it is tested before either
        // is read.
        com::IUnknown* object =
            maps.vt == com::VT_DISPATCH ? static_cast<com::IUnknown*>(maps.pdispVal) : maps.punkVal;
        // Held before emptying: the list may hold the only other reference.
        com::Ptr<CMomIO> source(sourceOf(object));
        if (!source) return false;
        RemoveAll();
        appendOwned(std::move(source));
        return true;
    }
    if (maps.vt != (com::VT_ARRAY | com::VT_DISPATCH) && maps.vt != (com::VT_ARRAY | com::VT_UNKNOWN))
        return false;
    com::SAFEARRAY* psa = maps.parray;
    if (!psa || com::SafeArrayGetDim(psa) != 1) return false;
    int32_t lower = 0, upper = -1;
    if (com::SafeArrayGetLBound(psa, 1, &lower) < 0 || com::SafeArrayGetUBound(psa, 1, &upper) < 0) return false;
    // An array without elements, such as one with bounds 0 to -1, is refused.
    if (upper < lower) return false;
    // The new sources are collected with their own references before the list is emptied, so a
    // source that is in both survives the change.
    std::vector<com::Ptr<CMomIO>> taken;
    for (int32_t i = lower; i <= upper; ++i) {
        com::Ptr<com::IUnknown> element;
        // An element that cannot be read is skipped; the others keep their order.
        if (com::SafeArrayGetElement(psa, &i, element.put()) < 0) continue;
        if (CMomIO* source = sourceOf(element.get())) taken.emplace_back(source);
    }
    RemoveAll();
    for (com::Ptr<CMomIO>& s : taken) appendOwned(std::move(s));
    return true;
}

// ---- map-file control, cut-outs, data availability ----------------------------------------------

TKControl* CMomIOWrap::GetTKControl(int32_t realScale, int32_t longitude, int32_t latitude) {
    return asking([&]() -> TKControl* {
        const uint32_t wanted = GetTorvekScale(realScale);
        // Only disc sources have a map-file control, and only those in use are considered. A disc
        // of drive type 5 with the wanted scale comes first, then any disc with that scale.
        std::vector<CTK2MomIO*> discs;
        for (const Entry& e : list_) {
            auto* disc = dynamic_cast<CTK2MomIO*>(e.source.get());
            if (disc && disc->NowUsing()) discs.push_back(disc);
        }
        for (CTK2MomIO* d : discs)
            if (d->GetDriveType() == 5 && (d->GetExistScale(longitude, latitude) & wanted)) return d->GetControl();
        for (CTK2MomIO* d : discs)
            if (d->GetExistScale(longitude, latitude) & wanted) return d->GetControl();
        // With no disc for the scale, the first one in use still gives its control, so a result
        // that is not null does not promise the scale.
        return discs.empty() ? nullptr : discs.front()->GetControl();
    });
}

bool CMomIOWrap::CurrentlyCreateChild() {
    return asking([&] {
        for (const Entry& e : list_)
            if (e.source->CanCreateChild()) return true;
        return false;
    });
}

bool CMomIOWrap::IsDataAvailable(CMomUnitCode* unit) {
    if (!unit) return false;
    // The interface is fetched once and held for the whole loop, so the unit stays alive while the
    // sources use it.
    com::Ptr<com::IUnknown> unknown = queryOf<com::IUnknown>(unit);
    return asking([&] {
        bool any = false;
        for (const Entry& e : list_) {
            com::Ptr<IMomIO> io = queryOf<IMomIO>(e.source.get());
            if (!io) continue;
            // Starts as false for each source, and a negative result code counts as no data, so a
            // failed call cannot turn the answer to true.
            com::VARIANT_BOOL flag = com::VARIANT_FALSE;
            if (io->IsDataAvailable(unknown.get(), &flag) >= 0 && flag != com::VARIANT_FALSE) any = true;
        }
        return any;
    });
}
