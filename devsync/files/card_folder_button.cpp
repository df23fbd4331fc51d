#include "devsync/files/card_folder_button.h"

#include "devsync/files/drive_combo.h"
#include "platform/ui/message_box.h"
#include "platform/ui/runners.h"

#include <QPushButton>

#include <string>

namespace devsync {

QPushButton* NewCardFolderButton(QWidget* parent, DriveCombo* combo) {
    auto* button = new QPushButton(QString::fromUtf8("フォルダ..."), parent);
    button->setObjectName(QString::fromLatin1(kIdCardFolderButton));
    button->setAutoDefault(false);
    QObject::connect(button, &QPushButton::clicked, parent, [parent, combo] {
        const std::string start = combo->currentIndex() >= 0 ? combo->GetItemText(combo->currentIndex()) : "";
        const std::string folder = ui::chooseFile(
            {.choice = ui::FileChoice::Folder, .title = kChooseCardFolderTitle, .folder = start, .owner = parent});
        if (folder.empty()) return;
        const int index = combo->AddFolder(folder);
        if (index < 0) {
            ui::messageBox(std::string(kNotCardFolderText) + "\n" + folder, ui::Buttons::Ok, ui::Icon::Warning);
            return;
        }
        combo->setCurrentIndex(index);
    });
    return button;
}

}  // namespace devsync
