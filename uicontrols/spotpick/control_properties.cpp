#include "uicontrols/spotpick/control_properties.h"

#include "platform/com/control/ole_control.h"

namespace dirclient {

bool ShowControlProperties(QWidget* window, com::IUnknown* control) {
    if (!control) return false;
    com::Ptr<control::IOleObject> object = com::Ptr<com::IUnknown>(control).query<control::IOleObject>();
    if (!object) return false;
    com::Ptr<control::IOleClientSite> site;
    if (com::FAILED(object->GetClientSite(site.put())) || !site) return false;
    // The verb reports its own failures to the user; the caller only learns that it was asked.
    object->DoVerb(control::OLEIVERB_PROPERTIES, site.get(), window, window ? window->rect() : QRect());
    return true;
}

}  // namespace dirclient
