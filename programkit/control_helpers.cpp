/*
 * Creates hosted controls from a class id, a ProgID or a text that may be either. The creators all
 * end in CreateControlByProgID, which alone calls ControlSite::create, so its turning of framework
 * exceptions into null covers them all; other exception types still reach the caller.
 */
#include "programkit/control_helpers.h"

#include "platform/com/exceptions.h"
#include "uicontrols/spotpick/control_properties.h"

namespace torvek {

std::unique_ptr<control::ControlSite> CreateControlByProgID(std::string_view progId, QWidget* parent,
                                                            const ControlOptions& options) {
    if (progId.empty()) return nullptr;
    try {
        return control::ControlSite::create(progId, parent, options);
    } catch (const framework::Exception&) {
        // Not registered, not creatable or not showable: the caller tells the user.
        return nullptr;
    }
}

std::unique_ptr<control::ControlSite> CreateControlFromClsid(const com::CLSID& clsid, QWidget* parent,
                                                             const ControlOptions& options) {
    // The id travels on as text, so create has to accept a braced class id as well as a ProgID.
    return CreateControlByProgID(clsid.toString(), parent, options);
}

std::unique_ptr<control::ControlSite> CreateControlFromText(std::string_view text, QWidget* parent,
                                                            const ControlOptions& options) {
    if (!text.empty() && text.front() == '{') {
        // A leading brace settles the matter: text that then fails to parse gives null and is not
        // tried as a ProgID.
        const std::optional<com::CLSID> clsid = com::GUID::parse(text);
        if (!clsid) return nullptr;
        return CreateControlFromClsid(*clsid, parent, options);
    }
    return CreateControlByProgID(text, parent, options);
}

bool ShowControlProperties(QWidget* window, com::IUnknown* control) {
    return dirclient::ShowControlProperties(window, control);
}

}  // namespace torvek
