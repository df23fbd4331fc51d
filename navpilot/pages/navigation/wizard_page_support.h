#pragma once
// What the page families of the framework's plain buttons (record and configuration) share: the
// clicks of a page's buttons handed on as commands, and the layout of a wizard page for a pane
// larger than its design. GUI thread only.
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>

class QObject;

namespace navpilot {

class CPageView;

// Connects every button of the page's current window to command(its control ID). The connections
// live as long as the answer (and the buttons); null for a page without a window.
std::unique_ptr<QObject> ConnectButtonCommands(CPageView& page, std::function<void(int32_t)> command);

// The controls below the anchor 1046 keep to the bottom edge; the title 1019, the text 1041, Back
// 1004 and the forward button 1012 (and the controls given) stretch with the width; then Back and
// the forward button keep their width at the right edge.
void LayOutWizardPage(CPageView& page, std::initializer_list<int32_t> alsoStretched = {});

}  // namespace navpilot
