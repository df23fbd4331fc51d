#pragma once
// The framework's edit commands, which the map view forwards to its control and a focused side
// pane takes before the frame. One definition for every header that names them.

namespace torvek {

inline constexpr unsigned kCmdEditClear = 57632;
inline constexpr unsigned kCmdEditDelete = kCmdEditClear;
inline constexpr unsigned kCmdEditCopy = 57634;
inline constexpr unsigned kCmdEditCut = 57635;
inline constexpr unsigned kCmdEditPaste = 57637;
inline constexpr unsigned kCmdEditSelectAll = 57642;
inline constexpr unsigned kCmdEditUndo = 57643;

}  // namespace torvek
