#pragma once
// The フォルダ... button beside a card list (a DriveCombo), and the folder chooser it asks: a folder
// the user picks stands for a memory card when it may (never the root, a fixed disk's top or a
// system folder). DevSync's pages and the camera map export of the installers share it.
#include <functional>
#include <string>

class QPushButton;
class QWidget;

namespace devsync {

class DriveCombo;

// Asks for an existing folder: (parent, the folder it starts in) to the chosen folder, "" when
// cancelled.
using FolderChooser = std::function<std::string(QWidget*, const std::string&)>;
// The file dialog in folder mode, run through ui::runDialog.
FolderChooser SystemFolderChooser();
inline constexpr const char* kChooseCardFolderTitle = "カードとして使うフォルダ";
inline constexpr const char* kNotCardFolderText =
    "このフォルダはカードとして使えません。\nメモリーカードか、カードの中身を置いたフォルダを選んで下さい。";
inline constexpr const char* kIdCardFolderButton = "cardFolder";
// The フォルダ... button: the folder chosen becomes an entry of the list and is selected; one that
// may not stand for a card is refused with a message naming it. A null chooser asks through the
// system's dialog.
QPushButton* NewCardFolderButton(QWidget* parent, DriveCombo* combo, FolderChooser chooser);

}  // namespace devsync
