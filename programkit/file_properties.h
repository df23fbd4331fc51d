#pragma once
// A file's properties shown in a dialog of ours: name, folder, size, modification time, read-only.
#include "programkit_export.h"

#include <filesystem>

class QWidget;

namespace torvek {

// Shows the dialog modally (through platform/ui's dialog runner); false when the file does not exist.
// The dialog's value labels carry the object names "name", "folder", "size", "modified", "readOnly"
// and, for a file the user cannot change, "readOnlyReason".
PROGRAMKIT_EXPORT bool ShowFileProperties(QWidget* owner, const std::filesystem::path& file);

}  // namespace torvek
