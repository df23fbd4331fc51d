#pragma once
// The フォルダ... button beside a card list (a DriveCombo): a folder the user picks stands for a
// memory card when it may (never the root, a fixed disk's top or a system folder). DevSync's pages
// and the camera map export of the installers share it.

class QPushButton;
class QWidget;

namespace devsync {

class DriveCombo;

inline constexpr const char* kChooseCardFolderTitle = "カードとして使うフォルダ";
inline constexpr const char* kNotCardFolderText =
    "このフォルダはカードとして使えません。\nメモリーカードか、カードの中身を置いたフォルダを選んで下さい。";
// What keeps a folder from standing for a card, said below the refusal.
inline constexpr const char* kCardFolderMissingText = "フォルダが見つかりません。";
inline constexpr const char* kCardFolderDiskTopText =
    "ディスクのいちばん上のフォルダで、カードのもの以外のファイルも置かれる場所です。";
inline constexpr const char* kCardFolderSystemText = "システムのファイルが置かれるフォルダです。";
inline constexpr const char* kIdCardFolderButton = "cardFolder";
// The フォルダ... button: asks for a folder (ui::chooseFiles, titled kChooseCardFolderTitle and
// starting on the list's entry); the folder chosen becomes an entry of the list and is selected, one
// that may not stand for a card is refused with a message naming it and saying why.
QPushButton* NewCardFolderButton(QWidget* parent, DriveCombo* combo);

}  // namespace devsync
