/*
 * Imitates an automation map control and its spots so that a test can set what they answer and
 * read back what was done to them. Calls through IDispatch reach Invoke, which offers the id to a
 * PropertyStore first and passes ids the store doesn't hold to the base class and its member
 * table. Stored puts and recorded methods append to one shared Log, so their order across the map
 * and its spots can be checked. Answers come from public fields that a test sets directly.
 * serveFakeMap registers a factory and hands back each control it makes; the log is held by raw
 * pointer and must outlive them.
 */
#pragma once
// A recording map control for the map view's tests, served in process under the control's class
// id: queries answer from its fields, plain properties are kept as written, and every change is
// written to a log the test shares with its spots and its view's hooks. It fires the control's
// events through a connection point, as the registered control does.
#include "chartview/chartview_ids.h"
#include "platform/com/class_factory.h"
#include "platform/com/class_info.h"
#include "platform/com/class_registry.h"
#include "platform/com/connection.h"
#include "platform/com/gui/ole_font.h"
#include "platform/com/members.h"
#include "platform/com/object.h"
#include "platform/com/safearray.h"
#include "platform/com/type_info.h"
#include "platform/com/variant.h"

#include <array>
#include <cstdio>
#include <functional>
#include <initializer_list>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace torvek::map_testing {

namespace L = chartview::lumvix;
namespace S = chartview::spot;

using Log = std::vector<std::string>;

// The lines of a log that start with one of the owners ("<owner>.").
inline Log linesOf(const Log& log, std::initializer_list<std::string> owners) {
    Log out;
    // Lines keep their log order. The dot is part of the match, so owner "map" takes "map.Refresh"
    // but not "map2.Refresh". An owner listed twice would yield its lines twice.
    for (const std::string& line : log)
        for (const std::string& owner : owners)
            if (line.rfind(owner + ".", 0) == 0) out.push_back(line);
    return out;
}

// Turns a variant into the short text used in log lines. The type tag picks the form, so values of
// different types stay distinguishable in an expected log.
inline std::string describe(const com::Variant& v) {
    if (v.vt == com::VT_EMPTY) return "empty";
    // VT_ARRAY is a flag combined with the element type, so it is tested as a bit and before the
    // exact comparisons below. Only the element count of the first dimension is shown: sixteen
    // shorts give "array(16)", a null array gives "array(0)".
    if (v.vt & com::VT_ARRAY) return "array(" + std::to_string(v.parray ? v.parray->rgsabound[0].cElements : 0) + ")";
    if (v.vt == com::VT_BOOL) return v.boolVal ? "true" : "false";
    if (v.vt == com::VT_DISPATCH) return v.pdispVal ? "object" : "null";
    // A currency prints as its raw integer, which is scaled by 10000: 1.5 is logged as "15000".
    if (v.vt == com::VT_CY) return std::to_string(v.cyVal.int64);
    if (v.vt == com::VT_R4 || v.vt == com::VT_R8) {
        char text[32];
        // %g keeps six significant digits and drops trailing zeros, so 2.0 is logged as "2" and
        // 1234567.0 as "1.23457e+06".
        std::snprintf(text, sizeof text, "%g", v.toDouble());
        return text;
    }
    // The quotes separate text from numbers: the string 0 is logged as '0', the integer as 0.
    if (v.vt == com::VT_BSTR) return "'" + v.toString() + "'";
    return v.toString();
}

// Properties kept as written; each put is logged as "<owner>.<name>=<value>".
class PropertyStore {
public:
    // The name serves only the log; lookup goes by dispatch id.
    struct Property {
        std::string name;
        com::Variant value;
    };
    std::map<com::DISPID, Property> properties;
    // While this is null, puts are still stored but leave no line.
    Log* log = nullptr;
    std::string owner;

    // Adds the property or replaces an existing one with the same id. Nothing is logged, so
    // defaults never show up in a test's expected lines.
    void define(com::DISPID id, std::string name, com::Variant value) {
        properties[id] = Property{std::move(name), std::move(value)};
    }
    // Direct access for tests and setup, bypassing the log. An id that was never defined throws
    // std::out_of_range instead of creating a property.
    com::Variant& operator[](com::DISPID id) { return properties.at(id).value; }
    // Handles a get or put of a kept property; false for any other member.
    bool handle(com::DISPID id, uint16_t flags, com::DISPPARAMS* params, com::VARIANT* result) {
        auto it = properties.find(id);
        // False tells the calling Invoke to try its base class, which is how real methods and
        // unknown ids get past the store.
        if (it == properties.end()) return false;
        if (flags & com::DISPATCH_PROPERTYPUT) {
            if (!params || params->cArgs < 1) return false;
            com::Variant value;
            // The arguments of a dispatch call are stored last to first, so a put's new value is
            // at index 0. VariantCopyInd also follows a by-reference variant, so the store keeps
            // the value itself and not a pointer into the caller's memory.
            com::VariantCopyInd(&value, &params->rgvarg[0]);
            // The value keeps the type the caller sent; it is not converted to the type of the
            // default. A short written over a long default is read back as a short.
            it->second.value = value;
            if (log) log->push_back(owner + "." + it->second.name + "=" + describe(value));
            return true;
        }
        // A caller may pass no result, and the get then still counts as handled. Reads are not
        // logged.
        if (result) com::VariantCopy(result, &it->second.value);
        return true;
    }
};

// A spot made only of stored properties: its member table is empty, so ids outside the store are
// left to the base class. It logs nothing until a log is attached to its store, as textSpot does.
class FakeSpot : public com::Object<FakeSpot, com::IDispatch> {
public:
    static constexpr auto members = com::members();
    PropertyStore store;

    FakeSpot() {
        // The integer widths matter: a get returns the variant type defined here until the first
        // put, so a reader sees a long for the type and colours and a short for the alignment and
        // styles.
        store.define(S::Type, "Type", com::Variant(int32_t{chartview::lumvixObjectRectangle}));
        store.define(S::TextFont, "TextFont", com::Variant());
        store.define(S::TextAlign, "TextAlign", com::Variant(int16_t{0}));
        store.define(S::TextColor, "TextColor", com::Variant(int32_t{0}));
        store.define(S::ForeColor, "ForeColor", com::Variant(int32_t{0}));
        store.define(S::BackColor, "BackColor", com::Variant(int32_t{0}));
        store.define(S::LineColor, "LineColor", com::Variant(int32_t{0}));
        store.define(S::FillStyle, "FillStyle", com::Variant(int16_t{0}));
        store.define(S::DrawStyle, "DrawStyle", com::Variant(int16_t{0}));
        store.define(S::DrawWidth, "DrawWidth", com::Variant(int32_t{0}));
    }
    com::HRESULT Invoke(com::DISPID id, com::REFIID riid, com::LCID lcid, uint16_t flags, com::DISPPARAMS* params,
                        com::VARIANT* result, com::EXCEPINFO* info, uint32_t* argErr) override {
        // The store goes first; the base class sees only what the store declines.
        if (store.handle(id, flags, params, result)) return com::S_OK;
        return Object::Invoke(id, riid, lcid, flags, params, result, info, argErr);
    }
};

// A text spot named for the log with its own font.
inline com::Ptr<FakeSpot> textSpot(Log& log, const std::string& name, const com::FontDescription& font,
                                   int32_t type = chartview::lumvixObjectText) {
    com::Ptr<FakeSpot> spot = com::make<FakeSpot>();
    spot->store.owner = name;
    // Type and font are set through operator[], so preparing the spot adds no lines to the log.
    spot->store[S::Type] = com::Variant(type);
    spot->store[S::TextFont] = com::Variant(com::Ptr<com::IDispatch>(com::createFont(font).get()));
    // Only the address is kept, so the log must live as long as the spot can still be written to.
    spot->store.log = &log;
    return spot;
}

// Adds no methods of its own; it ties the interface id of the control's events to a type that the
// ConnectionPoints base can be given.
struct FakeMapEvents : com::IDispatch {
    static constexpr com::IID iid = chartview::DIID__DLumvixEvents;
};

using FlagWords = std::array<int16_t, 16>;

// Splits the control's members in two: properties without behaviour sit in the store, while
// members that compute, keep state or log in call form are methods listed in the member table. The
// public fields at the end are the settings and results a test works with.
class FakeMap
    : public com::Object<FakeMap, com::IDispatch, com::ConnectionPoints<FakeMapEvents>, com::ProvideClassInfo> {
public:
    // The event interface named here is the same id that FakeMapEvents carries. Keep them equal,
    // so that a client that learns the event interface from the class information asks for a
    // connection point that exists.
    static constexpr com::ClassInfo classInfo{.clsid = chartview::CLSID_Lumvix,
                                              .name = "FakeMap",
                                              .eventInterface = chartview::DIID__DLumvixEvents};

    FakeMap() {
        // The same word that record() puts before its lines, so linesOf with "map" collects
        // property puts and method calls alike.
        store.owner = "map";
        const std::pair<com::DISPID, const char*> booleans[] = {
            {L::bDispChar, "bDispChar"},     {L::bDispMark, "bDispMark"}, {L::bCursor, "bCursor"},
            {L::bLGage, "bLGage"},           {L::bDispKunsen, "bDispKunsen"}, {L::bDispMono, "bDispMono"},
            {L::bHasCharEdge, "bHasCharEdge"}};
        // A property must be defined here to be readable or writable through the store; an
        // undefined id would go on to the member table instead.
        for (const auto& [id, name] : booleans) store.define(id, name, com::Variant(false));
        // What the application's view sets up at creation.
        const std::pair<com::DISPID, const char*> setUp[] = {
            {L::bDrawInterrupt, "bDrawInterrupt"}, {L::bAutoRedirectScale, "bAutoRedirectScale"},
            {L::bContainerMenu, "bContainerMenu"}, {L::ScrollBars, "ScrollBars"}};
        for (const auto& [id, name] : setUp) store.define(id, name, com::Variant(false));
        store.define(L::EditMode, "EditMode", com::Variant(int32_t{0}));
        store.define(L::OLEDragMode, "OLEDragMode", com::Variant(int32_t{0}));
        store.define(L::OLEDropMode, "OLEDropMode", com::Variant(int32_t{0}));
        store.define(L::RouteControl, "RouteControl", com::Variant());
        store.define(L::MaxUndoBufferCount, "MaxUndoBufferCount", com::Variant(int16_t{10}));
        const std::pair<com::DISPID, const char*> numbers[] = {
            {L::nRealScale, "nRealScale"},       {L::nCursorType, "nCursorType"},
            {L::nCursorWidth, "nCursorWidth"},   {L::nCursorHeight, "nCursorHeight"},
            {L::nPaletteNumber, "nPaletteNumber"}, {L::TextColor, "TextColor"},
            {L::ForeColor, "ForeColor"},         {L::BackColor, "BackColor"},
            {L::LineColor, "LineColor"}};
        for (const auto& [id, name] : numbers) store.define(id, name, com::Variant(int32_t{0}));
        const std::pair<com::DISPID, const char*> shorts[] = {{L::DitherPattern, "DitherPattern"},
                                                              {L::FillStyle, "FillStyle"},
                                                              {L::DrawStyle, "DrawStyle"},
                                                              {L::LineWidth, "LineWidth"},
                                                              {L::TextAlign, "TextAlign"},
                                                              {L::PrintQuality, "PrintQuality"}};
        for (const auto& [id, name] : shorts) store.define(id, name, com::Variant(int16_t{0}));
        store.define(L::szLatitude, "szLatitude", com::Variant("0"));
        store.define(L::szLongitude, "szLongitude", com::Variant("0"));
        // A font object from a default description, so that reading Font before any put yields an
        // object and not an empty value.
        store.define(L::Font, "Font", com::Variant(com::Ptr<com::IDispatch>(com::createFont({}).get())));
        charFlags.fill(0);
        markFlags.fill(0);
        vectorFlags.fill(0);
    }

    com::HRESULT Invoke(com::DISPID id, com::REFIID riid, com::LCID lcid, uint16_t flags, com::DISPPARAMS* params,
                        com::VARIANT* result, com::EXCEPINFO* info, uint32_t* argErr) override {
        // An id held by the store never reaches the member table. A property that needs its own
        // getter or setter, as nScale and DrawTool do, must therefore stay out of the store.
        if (store.handle(id, flags, params, result)) return com::S_OK;
        return Object::Invoke(id, riid, lcid, flags, params, result, info, argErr);
    }

    // Keeps the bare call in `calls` even without a log, and adds it to the shared log with the
    // "map." prefix. Puts of stored properties go through the store and so appear in the log but
    // not in `calls`.
    void record(std::string call) {
        calls.push_back(call);
        if (store.log) store.log->push_back("map." + call);
    }

    int32_t getScaleMask() { return scaleMask; }
    // Derived from the current level on each call, so it follows a put of nScale.
    int32_t getScale() { return chartview::lumvixScaleMask(level); }
    int16_t scale() { return static_cast<int16_t>(level); }
    // Logged in call form with a space: writing 5 gives "map.nScale 5", whereas a stored property
    // would give "name=5".
    void setScale(int16_t value) {
        record("nScale " + std::to_string(value));
        level = value;
    }
    // Only the request is recorded; the centre stays where it was. A scroll of 10 and -5 with
    // redraw is logged as "PixelScroll 10 -5 redraw".
    bool pixelScroll(int32_t x, int32_t y, bool redraw) {
        record("PixelScroll " + std::to_string(x) + " " + std::to_string(y) + (redraw ? " redraw" : ""));
        return true;
    }
    int16_t drawTool() { return tool; }
    void setDrawTool(int16_t value) {
        record("DrawTool " + std::to_string(value));
        tool = value;
    }
    // An empty variant stands for all spots; a null pointer or any other value is logged as
    // "some". The `selected` list is left alone, so a test that needs a changed selection must
    // change it itself.
    bool deSelect(com::Variant* which) {
        record(which && which->isEmpty() ? "DeSelectSpotObject all" : "DeSelectSpotObject some");
        return true;
    }
    void refresh() { record("Refresh"); }
    int32_t selectedCount() { return static_cast<int32_t>(selected.size()); }
    // Built from the same list as selectedCount, so the two agree. The array is zero-based, and an
    // empty selection gives an array of no elements.
    com::Variant selectedSpots() {
        com::SafeArray array(com::VT_DISPATCH, static_cast<uint32_t>(selected.size()));
        for (size_t i = 0; i < selected.size(); ++i)
            array.set(static_cast<int32_t>(i), com::Variant(selected[i].get()));
        return com::Variant(std::move(array));
    }
    bool getCenter(int32_t* longitude, int32_t* latitude) {
        *longitude = centerLongitude;
        *latitude = centerLatitude;
        return true;
    }
    // Unlike most recorded calls this one changes state: the next getCenter returns the values set
    // here.
    bool setCenter(int32_t longitude, int32_t latitude) {
        record("SetCenter " + std::to_string(longitude) + " " + std::to_string(latitude));
        centerLongitude = longitude;
        centerLatitude = latitude;
        return true;
    }
    // The answer comes from resetAnswer, so a test can make the reset report failure. Centre,
    // scale and spots are kept either way.
    bool resetMap() {
        record("ResetMap");
        return resetAnswer;
    }
    com::Variant allSpots(const com::Variant& start, const com::Variant& count) {
        // "all" needs both arguments left out; giving either one logs "some". The range is not
        // applied: the whole list comes back in both cases.
        record(std::string("GetSpotObject") + (start.isMissing() && count.isMissing() ? " all" : " some"));
        com::SafeArray array(com::VT_DISPATCH, static_cast<uint32_t>(listed.size()));
        for (size_t i = 0; i < listed.size(); ++i) array.set(static_cast<int32_t>(i), com::Variant(listed[i].get()));
        return com::Variant(std::move(array));
    }
    std::string landName() { return land; }
    // The position is ignored, so every point has the same land name as the one landName gives.
    std::string landNameAt(int32_t, int32_t) { return land; }
    // The edit commands only leave a record. They change neither undoSteps nor the spot list, and
    // the queries below keep answering from their fields.
    void editUndo() { record("EditUndo"); }
    void editCopy() { record("EditCopy"); }
    void editCut() { record("EditCut"); }
    void editPaste() { record("EditPaste"); }
    void editDelete() { record("EditDelete"); }
    int32_t queryUndo() { return undoSteps; }
    // One flag answers for copy, cut, paste and delete together; undo has its own count.
    bool queryCopy() { return editable; }
    bool queryCut() { return editable; }
    bool queryPaste() { return editable; }
    bool queryDelete() { return editable; }
    bool select(com::Variant* which) {
        record(which && which->isEmpty() ? "SelectSpotObject all" : "SelectSpotObject some");
        return true;
    }
    // Answers from its own field, not from the size of `listed`: after addSpot or deleteSpotAll
    // the count is unchanged unless the test sets it.
    int32_t spotCount() { return spots; }
    // Coordinate texts are plain numbers here: the view only hands them back.
    std::string formatValue(int32_t value) { return std::to_string(value); }
    // Reverses formatValue: 32880512 becomes "32880512" and back. Text that doesn't start with a
    // number makes std::stoi throw.
    int32_t convertText(const std::string& text) { return std::stoi(text); }
    // Reads at most sixteen elements. A shorter block leaves the rest at zero, so three elements
    // fill words 0 to 2, and anything beyond the sixteenth is ignored.
    static FlagWords wordsOf(const com::Variant& block) {
        FlagWords words{};
        const com::SafeArray array = com::SafeArray::copyOf(block.parray);
        for (uint32_t i = 0; i < array.size() && i < words.size(); ++i)
            words[i] = array.at(static_cast<int32_t>(i)).toInt16();
        return words;
    }
    // The reverse of wordsOf: always a zero-based array of sixteen shorts, whatever the length of
    // the block that was set.
    static com::Variant blockOf(const FlagWords& words) {
        com::SafeArray array(com::VT_I2, 16);
        for (int32_t i = 0; i < 16; ++i) array.set(i, com::Variant(words[i]));
        return com::Variant(std::move(array));
    }
    // The log line carries no values; a test checks the words in charFlags or through
    // getCharFlags. The mark and vector setters work the same way.
    bool setCharFlags(const com::Variant& block) { charFlags = wordsOf(block); record("SetCharFlags"); return true; }
    bool setMarkFlags(const com::Variant& block) { markFlags = wordsOf(block); record("SetMarkFlags"); return true; }
    bool setVectorFlags(const com::Variant& block) { vectorFlags = wordsOf(block); record("SetVectorFlags"); return true; }
    void getCharFlags(com::Variant* out) { *out = blockOf(charFlags); }
    void getMarkFlags(com::Variant* out) { *out = blockOf(markFlags); }
    void getVectorFlags(com::Variant* out) { *out = blockOf(vectorFlags); }
    // The spots the view puts in and takes out, and its switches of the control's undo.
    int32_t addSpot(const com::Variant& spot) {
        record("AddSpotObject " + spotName(spot.toDispatch().get()));
        listed.push_back(spot.toDispatch());
        // The new size of the list, so the first spot added to an empty list returns 1. The spot
        // is then part of what allSpots returns.
        return static_cast<int32_t>(listed.size());
    }
    bool deleteSpotAll() {
        record("DeleteSpotAll");
        // Drops the control's references to the listed spots; `selected` keeps its own.
        listed.clear();
        return true;
    }
    void clearUndoBuffer() { record("ClearUndoBuffer"); }
    void setUndoSource(com::Variant* source) {
        // An object is logged by its spot name, anything else by its value, and a null pointer
        // like an empty variant: "SetUndoSource empty".
        record("SetUndoSource " + (source && source->vt == com::VT_DISPATCH ? spotName(source->pdispVal) : describe(source ? *source : com::Variant())));
    }
    void setUndoDestination(com::Variant* destination, com::Variant* type) {
        record("SetUndoDestination " + spotName(destination ? destination->pdispVal : nullptr) + " " +
               describe(type ? *type : com::Variant()));
    }
    // Every position gets the same code; the log shows which one was asked for.
    int32_t prefCodeAt(int32_t longitude, int32_t latitude) {
        record("GetPrefCode " + std::to_string(longitude) + " " + std::to_string(latitude));
        return prefCode;
    }
    // Spots the test named through their store's owner; "?" for any other object.
    static std::string spotName(com::IDispatch* spot);
    bool setColorSet(com::Variant* colours) {
        // A null argument clears the kept set to an empty variant.
        colorSet = colours ? *colours : com::Variant();
        record("SetColorSet");
        return true;
    }

    // Connects dispatch ids and names to the methods above. A new method can be called through
    // Invoke only once it has an entry here. Latitude and longitude share one formatter and one
    // converter, since both are plain numbers.
    static constexpr auto members = com::members(
        com::method(L::GetScaleMask, "GetScaleMask", &FakeMap::getScaleMask),
        com::method(L::GetScale, "GetScale", &FakeMap::getScale),
        com::property(L::nScale, "nScale", &FakeMap::scale, &FakeMap::setScale),
        com::method(L::PixelScroll, "PixelScroll", &FakeMap::pixelScroll),
        com::property(L::DrawTool, "DrawTool", &FakeMap::drawTool, &FakeMap::setDrawTool),
        com::method(L::DeSelectSpotObject, "DeSelectSpotObject", &FakeMap::deSelect),
        com::method(L::Refresh, "Refresh", &FakeMap::refresh),
        com::method(L::GetSelectedSpotObjectCount, "GetSelectedSpotObjectCount", &FakeMap::selectedCount),
        com::method(L::GetSelectedSpotObject, "GetSelectedSpotObject", &FakeMap::selectedSpots),
        com::method(L::GetCenter, "GetCenter", &FakeMap::getCenter),
        com::method(L::SetCenter, "SetCenter", &FakeMap::setCenter),
        com::method(L::ResetMap, "ResetMap", &FakeMap::resetMap),
        com::method(L::GetSpotObject, "GetSpotObject", &FakeMap::allSpots),
        com::method(L::GetLandName, "GetLandName", &FakeMap::landName),
        com::method(L::GetLandNameEx, "GetLandNameEx", &FakeMap::landNameAt),
        com::method(L::EditUndo, "EditUndo", &FakeMap::editUndo), com::method(L::EditCopy, "EditCopy", &FakeMap::editCopy),
        com::method(L::EditCut, "EditCut", &FakeMap::editCut), com::method(L::EditPaste, "EditPaste", &FakeMap::editPaste),
        com::method(L::EditDelete, "EditDelete", &FakeMap::editDelete),
        com::method(L::QueryEditUndo, "QueryEditUndo", &FakeMap::queryUndo),
        com::method(L::QueryEditCopy, "QueryEditCopy", &FakeMap::queryCopy),
        com::method(L::QueryEditCut, "QueryEditCut", &FakeMap::queryCut),
        com::method(L::QueryEditPaste, "QueryEditPaste", &FakeMap::queryPaste),
        com::method(L::QueryEditDelete, "QueryEditDelete", &FakeMap::queryDelete),
        com::method(L::SelectSpotObject, "SelectSpotObject", &FakeMap::select),
        com::method(L::GetSpotObjectCount, "GetSpotObjectCount", &FakeMap::spotCount),
        com::method(L::FormatLatitude, "FormatLatitude", &FakeMap::formatValue),
        com::method(L::FormatLongitude, "FormatLongitude", &FakeMap::formatValue),
        com::method(L::ConvertLatitude, "ConvertLatitude", &FakeMap::convertText),
        com::method(L::ConvertLongitude, "ConvertLongitude", &FakeMap::convertText),
        com::method(L::SetCharFlags, "SetCharFlags", &FakeMap::setCharFlags),
        com::method(L::SetMarkFlags, "SetMarkFlags", &FakeMap::setMarkFlags),
        com::method(L::SetVectorFlags, "SetVectorFlags", &FakeMap::setVectorFlags),
        com::method(L::GetCharFlags, "GetCharFlags", &FakeMap::getCharFlags),
        com::method(L::GetMarkFlags, "GetMarkFlags", &FakeMap::getMarkFlags),
        com::method(L::GetVectorFlags, "GetVectorFlags", &FakeMap::getVectorFlags),
        com::method(L::SetColorSet, "SetColorSet", &FakeMap::setColorSet),
        com::method(L::AddSpotObject, "AddSpotObject", &FakeMap::addSpot),
        com::method(L::DeleteSpotAll, "DeleteSpotAll", &FakeMap::deleteSpotAll),
        com::method(L::ClearUndoBuffer, "ClearUndoBuffer", &FakeMap::clearUndoBuffer),
        com::method(L::SetUndoSource, "SetUndoSource", &FakeMap::setUndoSource),
        com::method(L::SetUndoDestination, "SetUndoDestination", &FakeMap::setUndoDestination),
        com::method(L::GetPrefCode, "GetPrefCode", &FakeMap::prefCodeAt));

    PropertyStore store;
    int32_t scaleMask = -1;  // every level
    // Held wider than the short that nScale exchanges; scale() narrows it again.
    int32_t level = 8;
    int16_t tool = 0;
    std::string land;
    int32_t undoSteps = 0;
    bool editable = false;
    int32_t spots = 0;
    // Filled by the test; no method here changes it.
    std::vector<com::Ptr<com::IDispatch>> selected;
    std::vector<com::Ptr<com::IDispatch>> listed;  // what GetSpotObject answers
    int32_t centerLongitude = 128812288;
    int32_t centerLatitude = 32880512;
    bool resetAnswer = true;
    int32_t prefCode = 0;
    // Recorded calls in order, without the "map." prefix.
    std::vector<std::string> calls;
    FlagWords charFlags{}, markFlags{}, vectorFlags{};
    com::Variant colorSet;
};

inline std::string FakeMap::spotName(com::IDispatch* spot) {
    // dynamic_cast gives null both for a null pointer and for an object that is not a FakeSpot, so
    // the pointer itself is checked again to tell "null" from "?".
    auto* fake = dynamic_cast<FakeSpot*>(spot);
    return fake ? fake->store.owner : spot ? "?" : "null";
}

// Serves what `make` makes under the map control's class id wherever one is created, until the
// cookie is revoked; a null answer fails that creation.
inline com::HRESULT serveMapControl(std::function<com::Ptr<com::IUnknown>()> make, uint32_t& cookie) {
    using Make = std::function<com::Ptr<com::IUnknown>()>;
    // The function is wrapped, not called: it runs when the factory is asked for an object, so it
    // may answer differently each time.
    auto factory = com::make<com::FunctionFactory<Make>>(Make(std::move(make)));
    return com::CoRegisterClassObject(chartview::CLSID_Lumvix, factory->identity(), com::CLSCTX_INPROC_SERVER, 0,
                                      &cookie);
}

// Serves a new recording control under the map control's class id wherever one is created; `made` is the
// last one made and `log` (when given) hears it from its creation on. With `serve` false the creation fails.
inline com::HRESULT serveFakeMap(com::Ptr<FakeMap>& made, uint32_t& cookie, Log* log = nullptr, bool serve = true) {
    // `made` is captured by reference and `log` as a raw pointer, so both must outlive the
    // registration; revoke the cookie before they go out of scope.
    return serveMapControl(
        [&made, log, serve]() -> com::Ptr<com::IUnknown> {
            // The empty pointer makes the creation fail and leaves `made` as it was.
            if (!serve) return {};
            // A second creation replaces the test's reference to the first control, which then
            // lives only as long as others hold it.
            made = com::make<FakeMap>();
            made->store.log = log;
            return com::Ptr<com::IUnknown>(made->identity());
        },
        cookie);
}

}  // namespace torvek::map_testing
