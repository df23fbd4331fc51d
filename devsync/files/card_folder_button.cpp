#include "devsync/files/card_folder_button.h"

#include "devsync/files/drive_combo.h"
#include "platform/ui/message_box.h"
#include "platform/ui/runners.h"

#include <QFileDialog>
#include <QPushButton>

namespace devsync {

FolderChooser SystemFolderChooser() {
    return [](QWidget* parent, const std::string& start) -> std::string {
        QFileDialog dialog(parent, QString::fromUtf8(kChooseCardFolderTitle), QString::fromStdString(start));
        dialog.setFileMode(QFileDialog::Directory);
        dialog.setOption(QFileDialog::ShowDirsOnly, true);
        if (ui::runDialog(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
        return dialog.selectedFiles().first().toStdString();
    };
}

QPushButton* NewCardFolderButton(QWidget* parent, DriveCombo* combo, FolderChooser chooser) {
    auto* button = new QPushButton(QString::fromUtf8("フォルダ..."), parent);
    button->setObjectName(QString::fromLatin1(kIdCardFolderButton));
    button->setAutoDefault(false);
    if (!chooser) chooser = SystemFolderChooser();
    QObject::connect(button, &QPushButton::clicked, parent, [parent, combo, chooser] {
        const std::string start = combo->currentIndex() >= 0 ? combo->GetItemText(combo->currentIndex()) : "";
        const std::string folder = chooser(parent, start);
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
