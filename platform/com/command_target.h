#pragma once
// IOleCommandTarget: commands asked for and run by number within a command group (null: the
// standard group), between a host and the objects it holds (a frame and its bands, the bands and
// the frame that sites them).
#include "platform/com/guid.h"
#include "platform/com/hresult.h"
#include "platform/com/unknown.h"
#include "platform/com/variant_types.h"

#include <cstdint>

namespace com {

// Command flags of QueryStatus.
constexpr uint32_t OLECMDF_SUPPORTED = 0x1;
constexpr uint32_t OLECMDF_ENABLED = 0x2;
constexpr uint32_t OLECMDF_LATCHED = 0x4;
constexpr uint32_t OLECMDF_NINCHED = 0x8;

// Which text QueryStatus is asked for.
constexpr uint32_t OLECMDTEXTF_NONE = 0;
constexpr uint32_t OLECMDTEXTF_NAME = 1;
constexpr uint32_t OLECMDTEXTF_STATUS = 2;

// Exec options.
constexpr uint32_t OLECMDEXECOPT_DODEFAULT = 0;
constexpr uint32_t OLECMDEXECOPT_PROMPTUSER = 1;
constexpr uint32_t OLECMDEXECOPT_DONTPROMPTUSER = 2;
constexpr uint32_t OLECMDEXECOPT_SHOWHELP = 3;

// Commands of the standard group.
constexpr uint32_t OLECMDID_PRINT = 6;
constexpr uint32_t OLECMDID_PRINTPREVIEW = 7;
constexpr uint32_t OLECMDID_PAGESETUP = 8;
constexpr uint32_t OLECMDID_CUT = 11;
constexpr uint32_t OLECMDID_COPY = 12;
constexpr uint32_t OLECMDID_PASTE = 13;
constexpr uint32_t OLECMDID_UNDO = 15;
constexpr uint32_t OLECMDID_SELECTALL = 17;
constexpr uint32_t OLECMDID_CLEARSELECTION = 18;

constexpr HRESULT OLECMDERR_E_NOTSUPPORTED = static_cast<HRESULT>(0x80040100u);
constexpr HRESULT OLECMDERR_E_DISABLED = static_cast<HRESULT>(0x80040101u);
constexpr HRESULT OLECMDERR_E_NOHELP = static_cast<HRESULT>(0x80040102u);
constexpr HRESULT OLECMDERR_E_CANCELED = static_cast<HRESULT>(0x80040103u);
constexpr HRESULT OLECMDERR_E_UNKNOWNGROUP = static_cast<HRESULT>(0x80040104u);

struct OLECMD {
    uint32_t cmdID = 0;
    uint32_t cmdf = 0;
};

// A caller-allocated text: cwBuf UTF-16 units in rgwz (the struct is allocated with room for them);
// cwActual is set to the length of the text given back.
struct OLECMDTEXT {
    uint32_t cmdtextf = OLECMDTEXTF_NONE;
    uint32_t cwActual = 0;
    uint32_t cwBuf = 0;
    char16_t rgwz[1] = {};
};

struct IOleCommandTarget : IUnknown {
    static constexpr IID iid = guid("{B722BCCB-4E68-101B-A2BC-00AA00404770}");
    virtual HRESULT QueryStatus(const GUID* group, uint32_t count, OLECMD* commands, OLECMDTEXT* text) = 0;
    virtual HRESULT Exec(const GUID* group, uint32_t command, uint32_t option, VARIANT* in, VARIANT* out) = 0;
};

}  // namespace com
