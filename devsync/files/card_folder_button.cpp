/*
 * Builds the button that turns a picked folder into an entry of a card list. The click handler
 * holds the whole flow: the combo's current path seeds the chooser, AddFolder accepts or refuses
 * the answer, and then either the entry is selected or a warning gives the reason.
 */
#include "devsync/files/card_folder_button.h"

#include "devsync/files/drive_combo.h"
#include "devsync/files/volume_source.h"
#include "platform/ui/message_box.h"
#include "platform/ui/runners.h"

#include <QPushButton>

#include <string>

namespace devsync {

QPushButton* NewCardFolderButton(QWidget* parent, DriveCombo* combo) {
    auto* button = new QPushButton(QString::fromUtf8("フォルダ..."), parent);
    button->setObjectName(QString::fromLatin1(kIdCardFolderButton));
    // In a dialog, Enter would otherwise press this button once it has the focus.
    button->setAutoDefault(false);
    // With parent as context the connection ends when parent is destroyed; combo is a bare pointer
    // and must still exist at each click.
    QObject::connect(button, &QPushButton::clicked, parent, [parent, combo] {
        const std::string start = combo->currentIndex() >= 0 ? combo->GetItemText(combo->currentIndex()) : "";
        const std::string folder = ui::chooseFile(
            {.choice = ui::FileChoice::Folder, .title = kChooseCardFolderTitle, .folder = start, .owner = parent});
        if (folder.empty()) return;
        const int index = combo->AddFolder(folder);
        if (index < 0) {
            std::string text = std::string(kNotCardFolderText) + "\n" + folder;
            // AddFolder reports a refusal only as -1, so the reason is asked for separately; None
            // adds no line.
            switch (combo->RefusalOf(folder)) {
            case CardFolderRefusal::Missing: text += std::string("\n") + kCardFolderMissingText; break;
            case CardFolderRefusal::DiskTop: text += std::string("\n") + kCardFolderDiskTopText; break;
            case CardFolderRefusal::SystemFolder: text += std::string("\n") + kCardFolderSystemText; break;
            case CardFolderRefusal::None: break;
            }
            ui::messageBox(text, ui::Buttons::Ok, ui::Icon::Warning);
            return;
        }
        combo->setCurrentIndex(index);
    });
    return button;
}

}  // namespace devsync
