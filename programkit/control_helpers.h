#pragma once
// Creating hosted controls by class id, by ProgID, or from a text that is either; failures answer
// null and show nothing, so the caller decides what the user sees.
#include "platform/com/control/control_site.h"
#include "platform/com/guid.h"
#include "programkit_export.h"

#include <memory>
#include <string_view>

class QWidget;

namespace torvek {

using ControlOptions = control::ControlSite::Options;

PROGRAMKIT_EXPORT std::unique_ptr<control::ControlSite> CreateControlFromClsid(const com::CLSID& clsid, QWidget* parent,
                                                                               const ControlOptions& options);
PROGRAMKIT_EXPORT std::unique_ptr<control::ControlSite> CreateControlByProgID(std::string_view progId, QWidget* parent,
                                                                              const ControlOptions& options);
// A text beginning with "{" is a class id, anything else a ProgID; null when it names no control.
PROGRAMKIT_EXPORT std::unique_ptr<control::ControlSite> CreateControlFromText(std::string_view text, QWidget* parent,
                                                                              const ControlOptions& options);

// The control's own properties verb over the host window; false for a control that has none.
PROGRAMKIT_EXPORT bool ShowControlProperties(QWidget* window, com::IUnknown* control);

}  // namespace torvek
