#pragma once
// What a program tells the tests that started it (testing/program/). The tests name a file or a
// pipe in $TORVEK_TEST_REPORT; the program writes one line there for each event they wait on
// (a window shown, a file written), named by the program. With $TORVEK_TEST_GRAB naming a PNG
// file, an event that passes a window first writes a picture of it there (the second such event
// to "<name>-2.png", and so on, so no picture overwrites one not yet read) and puts that path on
// its line after a tab. With neither variable set nothing is written: programs call this freely.
//
// Line format:  <event>\n  or  <event>\t<path of the PNG>\n  (one write each, so lines never mix)
//
// With $TORVEK_TEST_PROBE also set (the scenario tests that drive a program with real input under an
// X server), the first report also starts a probe that reports what a person would see change:
//   focus <class> <name> <x> <y> <w> <h>       the widget that took the keyboard focus (screen rectangle)
//   window <class> <x> <y> <w> <h> <title>     a top-level window shown (a dialog, a message box), grabbed
//   menu <n> <text>|<text>|...                 a pop-up menu shown, its n enabled commands in order
//                                              (a command that opens a sub-menu ends in ">")
//   action <text>                              a menu command chosen
//   sync <class> <title>                       the key Pause was reached (it goes no further): all input
//                                              sent before it has been handled and has had its effect (no
//                                              button mid-way through an animated click, windows and focus
//                                              unchanged over two looks); the window in front
//   under <class> <name> <x> <y> <w> <h> <text>  Shift+Pause was reached: the widget under the pointer
//                                              and what it shows (a button's text or tooltip, a
//                                              slider's value, a field's text); "under -" for none
// Texts have their mnemonic ampersands removed.
#include "torvekui_export.h"

#include <string>

class QWidget;

namespace ui {

// Reports `event` (tabs and line breaks become spaces), with a grab of `window` when one is
// given and shown, grabs are asked for and the caller is on the window's thread. False when nothing could be written (or nothing was asked for).
TORVEKUI_EXPORT bool reportTestEvent(const std::string& event, QWidget* window = nullptr);

// Whether a test asked for reports ($TORVEK_TEST_REPORT names one): work done only to report
// (a grab, a count, events taken in first) is left out otherwise.
TORVEKUI_EXPORT bool testReportAsked();

}  // namespace ui
