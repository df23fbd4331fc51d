#pragma once
// File dialog filters. The programs keep their filters in the resource form
// "description|patterns|description|patterns||"; Qt's file dialog wants
// "description (patterns);;description (patterns)" and filters by the parenthesised part.
#include "torvekui_export.h"

#include <string>
#include <string_view>

namespace ui {

// The resource form as Qt name filters. The pattern field decides what is shown, its ';'
// separators as spaces: a description that already ends in exactly those patterns stays as
// written, any other is given them in place of its own. The list ends at the first empty description; a description
// without a pattern field stays as written.
TORVEKUI_EXPORT std::string nameFiltersOf(std::string_view filter);

}  // namespace ui
