// The test plug-in module: a band control with the explorer band's interfaces, a band control
// without them, helper objects and an extension object, all recording into one log.
#include "torvek/app/tests/test_plugins.h"

#include "platform/com/command_target.h"
#include "platform/com/control/control.h"
#include "platform/com/input_object.h"
#include "platform/com/object_with_site.h"
#include "platform/com/server.h"
#include "programkit/object_model.h"

#include <QKeyEvent>
#include <QPainter>

#include <map>
#include <string>

namespace plugtest {
namespace {

using namespace com;

// Lets a test drive COM objects and read afterwards, from one shared text, which calls reached
// them and in what order. Each object holds a Recorder, which numbers it within its kind at
// construction, writes its log lines and, for the classes that accept one, keeps its site. Several
// answers are looked up in the switch map at the moment of the call, so a switch can be changed
// while objects live. Text, switches and counts are function-local statics shared by the classes
// and the exported functions, so a reset between tests keeps the lines and numbers of one out of
// the next.
std::string& logText() {
    static std::string text;
    return text;
}
std::map<std::string, int>& switches() {
    static std::map<std::string, int> s;
    return s;
}
std::map<std::string, int>& counts() {
    static std::map<std::string, int> c;
    return c;
}
// Looks up with find, so asking adds no entry. A name that was not set, or was cleared by a reset,
// reads as 0, which selects the default answers.
int switchOf(const char* name) {
    auto it = switches().find(name);
    return it == switches().end() ? 0 : it->second;
}

// Numbering and logging shared by every class of the module.
class Recorder {
public:
    // Depends on name_ being declared before number_: members are initialised in declaration
    // order, so the count is raised first and then read. With two bands already made, name_
    // becomes "band3" and number_ 3; with the members swapped, number_ would be 2.
    explicit Recorder(const char* kind) : name_(kind + std::to_string(++counts()[kind])), number_(counts()[kind]) {}
    void log(const std::string& what) const { logText() += name_ + " " + what + "\n"; }
    int32_t number() const { return number_; }

    // Null clears the site and is logged as "site-". A second non-null site replaces the first and
    // logs another "site+" with no "site-" between them.
    HRESULT setSite(IUnknown* site) {
        log(site ? "site+" : "site-");
        site_ = site;
        return S_OK;
    }
    HRESULT getSite(REFIID riid, void** out) {
        // The out pointer is cleared before anything can fail, so a caller without a site gets
        // E_FAIL and null, not a stale value.
        if (!out) return E_POINTER;
        *out = nullptr;
        return site_ ? site_->QueryInterface(riid, out) : E_FAIL;
    }
    // Lets the site go without a log line, so an object released with its site still set shows
    // "gone" with no "site-" before it. That makes a forgotten SetSite(nullptr) visible to a test.
    void drop() { site_ = nullptr; }

private:
    std::string name_;
    int32_t number_;
    Ptr<IUnknown> site_;
};

// These dispatch interfaces add only an identity to IDispatch. Their single property comes from
// the members table of the class that implements them.
struct DBand : IDispatch {
    static constexpr IID iid = guid("{5D2E7C10-9A41-4B6E-8F21-000000000211}");
};
struct DBandEvents : IDispatch {
    static constexpr IID iid = guid("{5D2E7C10-9A41-4B6E-8F21-000000000212}");
};
struct DPlainBand : IDispatch {
    static constexpr IID iid = guid("{5D2E7C10-9A41-4B6E-8F21-000000000213}");
};
struct DHelper : IDispatch {
    static constexpr IID iid = guid("{5D2E7C10-9A41-4B6E-8F21-000000000214}");
};

constexpr GUID kLibId = guid("{5D2E7C10-9A41-4B6E-8F21-000000000200}");
constexpr TypeLibInfo kTypeLib{.libid = kLibId, .name = "TorvekTestPlugins", .version = "1.0"};

class Band : public control::Control<Band, DBand, DBandEvents, torvek::ITKExplorerBand, IObjectWithSite,
                                     IInputObject, IOleCommandTarget> {
public:
    Band() : recorder_("band") {}
    int32_t number() const { return recorder_.number(); }

    // ITKExplorerBand
    HRESULT Refresh() override {
        // Logged before the switch is read, so a refresh that answers E_FAIL still leaves its
        // line.
        recorder_.log("refresh");
        return switchOf("bandRefreshFails") ? E_FAIL : S_OK;
    }
    // The band reports no spots at all: the counts are 0 and the arrays are empty VARIANTs, each
    // with S_OK.
    HRESULT get_SpotObjectCount(int32_t* out) override { return zero(out); }
    HRESULT get_SpotObjectArray(VARIANT* out) override { return empty(out); }
    HRESULT get_SelectedSpotObjectCount(int32_t* out) override { return zero(out); }
    HRESULT get_SelectedSpotObjectArray(VARIANT* out) override { return empty(out); }
    // Opening and closing a database succeed without a log line, so the log cannot show whether
    // these calls came.
    HRESULT OnOpenDatabase(BSTR) override { return S_OK; }
    HRESULT OnCloseDatabase() override { return S_OK; }
    // IObjectWithSite
    HRESULT SetSite(IUnknown* site) override { return recorder_.setSite(site); }
    HRESULT GetSite(REFIID riid, void** out) override { return recorder_.getSite(riid, out); }
    // IInputObject
    HRESULT UIActivateIO(bool, QKeyEvent*) override { return S_OK; }
    // S_FALSE is a success code too, so a caller has to compare with S_OK and not merely test for
    // success.
    HRESULT HasFocusIO() override { return switchOf("bandFocus") ? S_OK : S_FALSE; }
    HRESULT TranslateAcceleratorIO(QKeyEvent* key) override {
        if (!key) return E_POINTER;
        // The offered key is logged whether or not the band takes it. The number is Qt's key code
        // in decimal: Qt::Key_A on the first band gives "band1 key 65".
        recorder_.log("key " + std::to_string(key->key()));
        return switchOf("bandTakesKeys") ? S_OK : S_FALSE;
    }
    // IOleCommandTarget
    HRESULT QueryStatus(const GUID*, uint32_t count, OLECMD* commands, OLECMDTEXT*) override {
        // Every command asked about is reported as supported and enabled, whatever its group. The
        // caller must supply an array of count entries; a count of 0 touches nothing.
        for (uint32_t i = 0; i < count; ++i) commands[i].cmdf = OLECMDF_SUPPORTED | OLECMDF_ENABLED;
        return S_OK;
    }
    HRESULT Exec(const GUID*, uint32_t command, uint32_t, VARIANT*, VARIANT*) override {
        // Only the command number is logged, so equal numbers from two command groups look the
        // same in the log.
        recorder_.log("exec " + std::to_string(command));
        return S_OK;
    }

    // A plain green ground: a picture of the frame shows where the band lies.
    void draw(QPainter& p, const QRect& r, const control::ContinueDraw&) override { p.fillRect(r, QColor(0, 200, 80)); }

    static constexpr ClassInfo classInfo{.clsid = CLSID_Band, .name = "Band", .progId = kBandProgId,
                                         .description = "Torvek test band"};
    static constexpr control::ControlInfo controlInfo{};
    static constexpr auto members = com::members(property(kNumber, "Number", &Band::number));

protected:
    // The line is written and the site let go before the base class does its own final work, while
    // the recorder is still whole.
    void finalRelease() override {
        recorder_.log("gone");
        recorder_.drop();
        Control::finalRelease();
    }

private:
    static HRESULT zero(int32_t* out) {
        if (!out) return E_POINTER;
        *out = 0;
        return S_OK;
    }
    static HRESULT empty(VARIANT* out) {
        if (!out) return E_POINTER;
        // VariantInit marks the VARIANT empty without freeing earlier contents, as suits a pure
        // output argument.
        VariantInit(out);
        return S_OK;
    }
    Recorder recorder_;
};

// A control that takes a site but is no explorer band.
class PlainBand : public control::Control<PlainBand, DPlainBand, DBandEvents, IObjectWithSite> {
public:
    PlainBand() : recorder_("plain") {}
    int32_t number() const { return recorder_.number(); }
    HRESULT SetSite(IUnknown* site) override { return recorder_.setSite(site); }
    HRESULT GetSite(REFIID riid, void** out) override { return recorder_.getSite(riid, out); }
    void draw(QPainter& p, const QRect& r, const control::ContinueDraw&) override { p.fillRect(r, QColor(200, 0, 160)); }

    static constexpr ClassInfo classInfo{.clsid = CLSID_PlainBand, .name = "PlainBand", .progId = kPlainBandProgId,
                                         .description = "Torvek test control that is no band"};
    static constexpr control::ControlInfo controlInfo{};
    static constexpr auto members = com::members(property(kNumber, "Number", &PlainBand::number));

protected:
    // Unlike the other classes, this one writes no "gone" line, so a test cannot wait for one from
    // a "plain" object.
    void finalRelease() override {
        recorder_.drop();
        Control::finalRelease();
    }

private:
    Recorder recorder_;
};

// Holds what the two helper classes share. SetSite is left to the derived classes because
// accepting or refusing the site is their only difference in behaviour.
template <class Derived>
class HelperBase : public Object<Derived, DHelper, IObjectWithSite, IInputObject> {
public:
    explicit HelperBase(const char* kind) : recorder_(kind) {}
    int32_t number() const { return recorder_.number(); }
    HRESULT GetSite(REFIID riid, void** out) override { return recorder_.getSite(riid, out); }
    HRESULT UIActivateIO(bool, QKeyEvent*) override { return S_OK; }
    HRESULT HasFocusIO() override { return S_FALSE; }
    HRESULT TranslateAcceleratorIO(QKeyEvent* key) override {
        if (!key) return E_POINTER;
        recorder_.log("key " + std::to_string(key->key()));
        return switchOf("helperTakesKeys") ? S_OK : S_FALSE;
    }
    static constexpr auto members = com::members(property(kNumber, "Number", &HelperBase::number));

protected:
    void finalRelease() override {
        recorder_.log("gone");
        recorder_.drop();
    }
    Recorder recorder_;
};

class Helper : public HelperBase<Helper> {
public:
    Helper() : HelperBase("helper") {}
    HRESULT SetSite(IUnknown* site) override { return recorder_.setSite(site); }
    static constexpr ClassInfo classInfo{.clsid = CLSID_Helper, .name = "Helper", .progId = kHelperProgId,
                                         .description = "Torvek test helper object"};
};

class RefusingHelper : public HelperBase<RefusingHelper> {
public:
    RefusingHelper() : HelperBase("refusing") {}
    // The site is never stored, so GetSite keeps answering E_FAIL. Null is accepted and logged as
    // "site-", although no site was held.
    HRESULT SetSite(IUnknown* site) override {
        recorder_.log(site ? "refused" : "site-");
        return site ? E_FAIL : S_OK;
    }
    static constexpr ClassInfo classInfo{.clsid = CLSID_RefusingHelper, .name = "RefusingHelper",
                                         .progId = kRefusingHelperProgId,
                                         .description = "Torvek test helper object that refuses its site"};
};

class Extension : public Object<Extension, DHelper, IObjectWithSite, IOleCommandTarget> {
public:
    Extension() : recorder_("ext") {}
    int32_t number() const { return recorder_.number(); }
    HRESULT SetSite(IUnknown* site) override { return recorder_.setSite(site); }
    HRESULT GetSite(REFIID riid, void** out) override { return recorder_.getSite(riid, out); }
    HRESULT QueryStatus(const GUID* group, uint32_t count, OLECMD* commands, OLECMDTEXT*) override {
        // Only a query for exactly one command without a group is accepted. Others fail before the
        // log call, so a "status" line also proves the form of the query.
        if (group || count != 1 || !commands) return E_INVALIDARG;
        recorder_.log("status");
        // With the switch unset the flags are 0, which tells the caller that the command is not
        // supported.
        commands[0].cmdf = static_cast<uint32_t>(switchOf("extensionFlags"));
        return S_OK;
    }
    HRESULT Exec(const GUID* group, uint32_t command, uint32_t option, VARIANT* in, VARIANT* out) override {
        // Accepts only a plain execution: no group, the default option and no arguments. A refused
        // call leaves no "exec" line.
        if (group || option != OLECMDEXECOPT_DODEFAULT || in || out) return E_INVALIDARG;
        recorder_.log("exec " + std::to_string(command));
        return S_OK;
    }
    static constexpr ClassInfo classInfo{.clsid = CLSID_Extension, .name = "Extension", .progId = kExtensionProgId,
                                         .description = "Torvek test toolbar extension"};
    static constexpr auto members = com::members(property(kNumber, "Number", &Extension::number));

protected:
    void finalRelease() override {
        recorder_.log("gone");
        recorder_.drop();
    }

private:
    Recorder recorder_;
};

}  // namespace
}  // namespace plugtest

// Objects still alive keep their old names while counting starts again, so release them first;
// otherwise two live objects may both log as "band1".
TORVEK_COM_EXPORT_C void TorvekTestPluginsReset() {
    plugtest::logText().clear();
    plugtest::switches().clear();
    plugtest::counts().clear();
}

// Names are not checked: a misspelt one is stored and has no effect on the objects.
TORVEK_COM_EXPORT_C void TorvekTestPluginsSet(const char* name, int value) { plugtest::switches()[name] = value; }

// The pointer leads into the live log text. A later log line or a reset may invalidate it, so copy
// the text before making further calls.
TORVEK_COM_EXPORT_C const char* TorvekTestPluginsLog() { return plugtest::logText().c_str(); }

TORVEK_COM_SERVER(&plugtest::kTypeLib, plugtest::Band, plugtest::PlainBand, plugtest::Helper, plugtest::RefusingHelper,
                  plugtest::Extension)
