#pragma once
// Qt's own words in the programs' windows: the standard buttons of message boxes and button rows
// (はい, いいえ, キャンセル...), the wizards' 戻る/次へ/完了 and the file dialogs. Every program of the suite
// speaks Japanese whatever the session's locale, so each loads the distribution's Japanese
// translation of Qt's base module right after it makes its application, through this one call.
#include "torvekui_export.h"

namespace ui {

// The words that translation leaves in English (the print dialog's page range and two-sided
// printing, the file dialogs' "Folder") come from a table of our own installed with it, and the
// application's locale becomes Japanese (dates, sizes and the names of file kinds).
// Installs the translation on the running application once (later calls only answer). False
// when there is no application yet or the translation file is not installed: Qt then shows its
// English words.
TORVEKUI_EXPORT bool loadQtTranslations();

}  // namespace ui
