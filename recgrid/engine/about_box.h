#pragma once
// The about dialog of the RecGrid controls: the control's name with "Version 1.0" and an OK
// button, run through the suite's dialog runner.
#include <string>

namespace recgrid {

// name: "qRC DBMEngine", "qRC DBMTree" or "qRC DBMList".
void runAboutBox(const std::string& name);

}  // namespace recgrid
