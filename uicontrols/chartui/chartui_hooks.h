#pragma once
// Test hooks of the ChartUI32 module, looked up by name in the loaded module (dlsym):
//   "ChartUI32ResetForTest"            void()  empties the colour table's custom slots
//                                      and their count, and the LonLat Type counter
//   "ChartUI32SetColorChooserForTest"  void(TestColorChooser, void* context)  answers the colour
//                                      dialog: given the colour to start from (0x00bbggrr), true and
//                                      the colour taken, or false for Cancel; null restores the dialog
#include <cstdint>

namespace chartui {

using TestColorChooser = bool (*)(void* context, uint32_t initial, uint32_t* chosen);
using ResetForTestFn = void (*)();
using SetColorChooserForTestFn = void (*)(TestColorChooser chooser, void* context);

}  // namespace chartui
