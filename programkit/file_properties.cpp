#include "programkit/file_properties.h"

#include "platform/dao/write_access.h"
#include "platform/ui/runners.h"

#include <QDateTime>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QLabel>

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
    // Whether the user may change the file: the permission bits as they apply to this user (an
    // administrator is judged by the bits alone), its folder, where a database writes beside it,
    // and a read-only mount. What keeps it read-only is said on a row of its own.
    const dao::WriteBlock block = dao::whyNotWritable(file);
    const bool readOnly = block != dao::WriteBlock::None;
    addRow(form, "読み取り専用:", readOnly ? "はい" : "いいえ", "readOnly");
    if (readOnly) addRow(form, "理由:", QString::fromStdString(dao::writeBlockText(block)), "readOnlyReason");
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    form->addRow(buttons);
    ui::runDialog(dialog);
    return true;
}

}  // namespace torvek
