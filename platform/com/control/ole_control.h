#pragma once
// The interfaces between controls and their hosts, in the shapes the suite's callers use: the
// object and its client site, view drawing, property persistence (stream and property bag) and
// property pages. Window handles are Qt widgets; device contexts are QPainters.
#include "platform/com/com.h"
#include "platform/com/property_bag.h"
#include "platform/com/stream.h"
#include "torvekcontrol_export.h"

#include <QPainter>
#include <QRect>
#include <QWidget>

#include <functional>

namespace control {

using com::BSTR;
using com::DISPID;
using com::FAILED;
using com::SUCCEEDED;
using com::HRESULT;
using com::IID;
using com::IUnknown;
using com::Ptr;
using com::REFIID;
using com::VARIANT;

using OLE_COLOR = uint32_t;

// Verbs.
constexpr int32_t OLEIVERB_PRIMARY = 0;
constexpr int32_t OLEIVERB_SHOW = -1;
constexpr int32_t OLEIVERB_HIDE = -3;
constexpr int32_t OLEIVERB_UIACTIVATE = -4;
constexpr int32_t OLEIVERB_INPLACEACTIVATE = -5;
constexpr int32_t OLEIVERB_PROPERTIES = -7;

// Miscellaneous status bits.
constexpr uint32_t OLEMISC_RECOMPOSEONRESIZE = 0x1;
constexpr uint32_t OLEMISC_CANTLINKINSIDE = 0x10;
constexpr uint32_t OLEMISC_INSIDEOUT = 0x80;
constexpr uint32_t OLEMISC_ACTIVATEWHENVISIBLE = 0x100;
constexpr uint32_t OLEMISC_INVISIBLEATRUNTIME = 0x400;
constexpr uint32_t OLEMISC_SETCLIENTSITEFIRST = 0x20000;

constexpr uint32_t DVASPECT_CONTENT = 1;

// Ambient properties the container answers through its site's IDispatch.
constexpr DISPID DISPID_AMBIENT_BACKCOLOR = -701;
constexpr DISPID DISPID_AMBIENT_FONT = -703;
constexpr DISPID DISPID_AMBIENT_FORECOLOR = -704;
constexpr DISPID DISPID_AMBIENT_USERMODE = -709;
constexpr DISPID DISPID_AMBIENT_PALETTE = -726;
constexpr DISPID DISPID_UNKNOWN = -1;

// Stock members.
constexpr DISPID DISPID_BACKCOLOR = -501;
constexpr DISPID DISPID_BORDERSTYLE = -504;
constexpr DISPID DISPID_DRAWSTYLE = -508;
constexpr DISPID DISPID_FILLSTYLE = -511;
constexpr DISPID DISPID_FONT = -512;
constexpr DISPID DISPID_FORECOLOR = -513;
constexpr DISPID DISPID_ENABLED = -514;
constexpr DISPID DISPID_HWND = -515;
constexpr DISPID DISPID_TEXT = -517;
constexpr DISPID DISPID_APPEARANCE = -520;
constexpr DISPID DISPID_PICTURE = -523;
constexpr DISPID DISPID_SCROLLBARS = -535;
constexpr DISPID DISPID_REFRESH = -550;
constexpr DISPID DISPID_ABOUTBOX = -552;
constexpr DISPID DISPID_CLICK = -600;
constexpr DISPID DISPID_DBLCLICK = -601;
constexpr DISPID DISPID_KEYDOWN = -602;
constexpr DISPID DISPID_KEYUP = -604;
constexpr DISPID DISPID_MOUSEDOWN = -605;
constexpr DISPID DISPID_MOUSEMOVE = -606;
constexpr DISPID DISPID_MOUSEUP = -607;
constexpr DISPID DISPID_ERROREVENT = -608;

struct IOleClientSite : IUnknown {
    static constexpr IID iid = com::guid("{00000118-0000-0000-C000-000000000046}");
    virtual HRESULT SaveObject() = 0;
    virtual HRESULT ShowObject() = 0;
    virtual HRESULT OnShowWindow(bool show) = 0;
    // The container widget the control's widget lives in (null when it has none yet).
    virtual HRESULT GetContainerWidget(QWidget** out) = 0;
};

// The host side of the commands a control raises to its container (what a child window's
// notification to its parent was). A client site that offers it hands each code to the host with
// the control's id; a site without it ignores commands.
struct IControlCommandSite : IUnknown {
    static constexpr IID iid = com::guid("{D44786EA-89E6-40CE-B824-CB0A7B8491F3}");
    virtual HRESULT OnControlCommand(int32_t code) = 0;
};

struct IOleObject : IUnknown {
    static constexpr IID iid = com::guid("{00000112-0000-0000-C000-000000000046}");
    virtual HRESULT SetClientSite(IOleClientSite* site) = 0;
    virtual HRESULT GetClientSite(IOleClientSite** out) = 0;
    // Show and activate verbs make the widget as a child of `parent` at `rect`; the properties verb
    // opens the property sheet over `parent`.
    virtual HRESULT DoVerb(int32_t verb, IOleClientSite* site, QWidget* parent, const QRect& rect) = 0;
    virtual HRESULT GetMiscStatus(uint32_t aspect, uint32_t* status) = 0;
    // Destroys the widget and lets go of the site.
    virtual HRESULT Close() = 0;
    virtual HRESULT GetUserClassID(com::CLSID* out) = 0;
    // Moves the widget (what the in-place object's SetObjectRects did).
    virtual HRESULT SetObjectRects(const QRect& rect) = 0;
    // The widget, once made (what the window handle was).
    virtual HRESULT GetWidget(QWidget** out) = 0;
};

struct IOleControl : IUnknown {
    static constexpr IID iid = com::guid("{B196B288-BAB4-101A-B69C-00AA00341D07}");
    virtual HRESULT OnAmbientPropertyChange(DISPID id) = 0;
    virtual HRESULT FreezeEvents(bool freeze) = 0;
};

struct PALETTEENTRY {
    uint8_t peRed, peGreen, peBlue, peFlags;
};
// palVersion 0x300; allocated with CoTaskMemAlloc, the caller frees it.
struct LOGPALETTE {
    uint16_t palVersion;
    uint16_t palNumEntries;
    PALETTEENTRY palPalEntry[1];
};
TORVEKCONTROL_EXPORT LOGPALETTE* allocatePalette(const QList<QRgb>& colours);
TORVEKCONTROL_EXPORT QList<QRgb> paletteColours(const LOGPALETTE* palette);

// Asked between drawing steps; false stops the drawing.
using ContinueDraw = std::function<bool()>;

struct IViewObject : IUnknown {
    static constexpr IID iid = com::guid("{0000010D-0000-0000-C000-000000000046}");
    // E_ABORT when the continue callback stopped it.
    virtual HRESULT Draw(uint32_t aspect, int32_t index, QPainter* painter, const QRect& bounds,
                         const ContinueDraw& continueDraw) = 0;
    // S_OK with a palette the caller frees, S_FALSE when there is none.
    virtual HRESULT GetColorSet(uint32_t aspect, int32_t index, LOGPALETTE** out) = 0;
};

// A control's bag answers E_INVALIDARG for a name it does not hold.
using com::IErrorLog;
using com::IPropertyBag;

struct IPersistStreamInit : com::IPersist {
    static constexpr IID iid = com::guid("{7FD52380-4E07-101B-AE2D-08002B2EC713}");
    using base_interface = com::IPersist;
    virtual HRESULT IsDirty() = 0;
    virtual HRESULT Load(com::IStream* stream) = 0;
    virtual HRESULT Save(com::IStream* stream, bool clearDirty) = 0;
    virtual HRESULT GetSizeMax(uint64_t* size) = 0;
    virtual HRESULT InitNew() = 0;
};

struct IPersistPropertyBag : com::IPersist {
    static constexpr IID iid = com::guid("{37D84F60-42CB-11CE-8135-00AA004BB851}");
    using base_interface = com::IPersist;
    virtual HRESULT InitNew() = 0;
    virtual HRESULT Load(IPropertyBag* bag, IErrorLog* log) = 0;
    virtual HRESULT Save(IPropertyBag* bag, bool clearDirty, bool saveAll) = 0;
};

struct CAUUID {
    uint32_t cElems;
    com::GUID* pElems;  // CoTaskMemAlloc'ed
};

struct ISpecifyPropertyPages : IUnknown {
    static constexpr IID iid = com::guid("{B196B28B-BAB4-101A-B69C-00AA00341D07}");
    virtual HRESULT GetPages(CAUUID* pages) = 0;
};

// A property page: a class created by class id that edits the objects it is given (through their
// IDispatch) in a widget of its own.
struct IPropertyPage : IUnknown {
    static constexpr IID iid = com::guid("{B196B28D-BAB4-101A-B69C-00AA00341D07}");
    virtual HRESULT SetObjects(uint32_t count, IUnknown** objects) = 0;
    virtual HRESULT CreatePageWidget(QWidget* parent, QWidget** out) = 0;
    virtual HRESULT GetTitle(BSTR* out) = 0;
    virtual HRESULT IsPageDirty() = 0;  // S_OK when it has changes to apply
    virtual HRESULT Apply() = 0;
};

}  // namespace control
