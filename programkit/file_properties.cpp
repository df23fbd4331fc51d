#include "programkit/file_properties.h"

#include "platform/ui/runners.h"

#include <QDateTime>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QLabel>

#include <system_error>

namespace torvek {

namespace {

QLabel* addRow(QFormLayout* form, const QString& caption, const QString& value, const char* objectName) {
    auto* label = new QLabel(value);
    label->setObjectName(objectName);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    form->addRow(caption, label);
    return label;
}

}  // namespace

bool ShowFileProperties(QWidget* owner, const std::filesystem::path& file) {
    const QFileInfo info(QString::fromStdString(file.string()));
    if (!info.exists()) return false;
    QDialog dialog(owner);
    dialog.setWindowTitle(QString("%1 のプロパティ").arg(info.fileName()));
    auto* form = new QFormLayout(&dialog);
    addRow(form, "名前:", info.fileName(), "name");
    addRow(form, "場所:", info.absolutePath(), "folder");
    addRow(form, "サイズ:", QString("%1 バイト").arg(info.size()), "size");
    addRow(form, "更新日時:", info.lastModified().toString("yyyy/MM/dd HH:mm:ss"), "modified");
    // The file's own read-only state (no owner write permission), not whether this process may write:
    // an administrator may write every file.
    std::error_code error;
    const auto permissions = std::filesystem::status(file, error).permissions();
    const bool readOnly = (permissions & std::filesystem::perms::owner_write) == std::filesystem::perms::none;
    addRow(form, "読み取り専用:", readOnly ? "はい" : "いいえ", "readOnly");
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    form->addRow(buttons);
    ui::runDialog(dialog);
    return true;
}

}  // namespace torvek
