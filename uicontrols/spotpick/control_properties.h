#pragma once
// ShowControlProperties: opens a sited control's property sheet over a host window, as the
// control's own properties verb does it (the sheet shows without a modal loop).
class QWidget;

namespace com {
struct IUnknown;
}

namespace dirclient {

// Through the control's IOleObject and its client site, runs the properties verb with `window` as
// parent and its client rectangle, and answers true whatever the verb answered. False for a control
// without IOleObject or without a client site.
bool ShowControlProperties(QWidget* window, com::IUnknown* control);

}  // namespace dirclient
