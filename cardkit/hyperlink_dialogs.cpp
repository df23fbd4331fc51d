// The hyperlink edit and spot select dialogs.
#include "cardkit/hyperlink_dialogs.h"

#include "cardkit/card_doc.h"
#include "cardkit/hyperlink_item.h"

#include "platform/dao/database.h"
#include "platform/dao/errors.h"
#include "platform/dao/recordset.h"
#include "platform/ui/runners.h"
#include "programkit/tk_url.h"

#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>

namespace cardkit {

namespace {

// Two modal dialogs let the user change a card's links: one edits the list, the other picks a
// database record for a card link. The edit dialog works on its own list, filled by SetTarget with
// copies of the target's links, so Cancel leaves the target as it was and only accept writes back.
// Adding a spot runs the select dialog, whose type, ID and name are read once it has closed with
// OK. Each copy is a new CTKUrl, so the two lists never share a link object.
void copyLinks(const CHyperLinkList& from, CHyperLinkList& to) {
    for (int i = 0; i < from.GetLinkCount(); ++i) to.AddLink(std::make_unique<torvek::CTKUrl>(*from.GetLink(i)));
}

}  // namespace

// ---- hyperlink edit dialog

CHyperLinkEditDialog::CHyperLinkEditDialog(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QString::fromUtf8(kHyperLinkEditTitle));
    auto* layout = new QGridLayout(this);
    layout->addWidget(new QLabel(QString::fromUtf8("リンクしたいファイル名、URL、メールアドレス(mailto:)を入力してください。"), this),
                      0, 0, 1, 3);
    edit_ = new QLineEdit(this);
    auto* browse = new QPushButton(QStringLiteral("..."), this);
    auto* add = new QPushButton(QString::fromUtf8("追加"), this);
    // The null owner makes this list a plain editor: without one it opens no link, starts no
    // nested edit dialog and never counts as locked.
    list_ = new CHyperLinkList(this, nullptr);
    // Rows are selected here to be moved or deleted, and that must not follow the link.
    list_->SetOpenOnSelect(false);
    list_->SetContextMenuEnabled(false);
    auto* addSpot = new QPushButton(QString::fromUtf8("スポット追加..."), this);
    auto* remove = new QPushButton(QString::fromUtf8("削除"), this);
    auto* up = new QPushButton(QString::fromUtf8("上移動"), this);
    auto* down = new QPushButton(QString::fromUtf8("下移動"), this);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    layout->addWidget(edit_, 1, 0);
    layout->addWidget(browse, 1, 1);
    layout->addWidget(add, 1, 2);
    // The list spans grid rows 2 to 5, so the four buttons stand beside it, one per row.
    layout->addWidget(list_, 2, 0, 4, 2);
    layout->addWidget(addSpot, 2, 2);
    layout->addWidget(remove, 3, 2);
    layout->addWidget(up, 4, 2);
    layout->addWidget(down, 5, 2);
    layout->addWidget(buttons, 6, 0, 1, 3);
    connect(buttons, &QDialogButtonBox::accepted, this, &CHyperLinkEditDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CHyperLinkEditDialog::reject);
    connect(browse, &QPushButton::clicked, this, [this] { OnBrowse(); });
    connect(add, &QPushButton::clicked, this, [this] { OnAdd(); });
    connect(addSpot, &QPushButton::clicked, this, [this] { OnAddSpot(); });
    connect(remove, &QPushButton::clicked, this, [this] { OnDelete(); });
    connect(up, &QPushButton::clicked, this, [this] { OnMoveUp(); });
    connect(down, &QPushButton::clicked, this, [this] { OnMoveDown(); });
}

void CHyperLinkEditDialog::SetTarget(CHyperLinkList* target) {
    target_ = target;
    // Emptying first keeps a second SetTarget from adding to the links of the previous target. A
    // null target just leaves the list empty.
    list_->DeleteAllLinks();
    if (target_) copyLinks(*target_, *list_);
}

void CHyperLinkEditDialog::OnAdd() {
    const std::string text = edit_->text().toStdString();
    if (text.empty()) return;
    // Typed text serves as both address and title, since the dialog has no separate field for a
    // title.
    list_->AddLink(std::make_unique<torvek::CTKUrl>(text, text));
    edit_->clear();
}

void CHyperLinkEditDialog::OnAddSpot() {
    CSpotSelectDialog dialog(this);
    // OK without a selected record also closes with Accepted, so the ID of -1 has to be tested as
    // well.
    if (ui::runDialog(dialog) != QDialog::Accepted || dialog.GetRecordID() == -1) return;
    list_->AddLink(std::make_unique<torvek::CTKUrl>(dialog.GetRecordName(), dialog.GetRecordType(), dialog.GetRecordID()));
}

void CHyperLinkEditDialog::OnDelete() {
    const int row = list_->currentRow();
    // A row can stay current after its selection is gone, so the selection is checked too. The row
    // test comes first because currentItem() is null when no row is current.
    if (row >= 0 && list_->currentItem()->isSelected()) list_->DeleteLink(row);
}

void CHyperLinkEditDialog::OnMoveUp() { list_->MoveLinkUp(); }
void CHyperLinkEditDialog::OnMoveDown() { list_->MoveLinkDown(); }

void CHyperLinkEditDialog::OnBrowse() {
    const std::string path = ui::chooseFile({.owner = this});
    // A cancelled choice gives an empty path and keeps what was typed. The path becomes a link
    // only when the add button is pressed.
    if (!path.empty()) edit_->setText(QString::fromStdString(path));
}

void CHyperLinkEditDialog::accept() {
    if (target_) {
        // The target must still exist here, as the dialog holds only a plain pointer to it. It is
        // emptied before copying because copyLinks appends.
        target_->DeleteAllLinks();
        copyLinks(*list_, *target_);
    }
    QDialog::accept();
}

// ---- spot select dialog

CSpotSelectDialog::CSpotSelectDialog(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QString::fromUtf8(kSpotSelectTitle));
    auto* layout = new QGridLayout(this);
    spots_ = new QRadioButton(QString::fromUtf8("スポット"), this);
    figures_ = new QRadioButton(QString::fromUtf8("図形"), this);
    auto* group = new QButtonGroup(this);
    group->addButton(spots_, 0);
    group->addButton(figures_, 1);
    spots_->setChecked(true);
    records_ = new QListWidget(this);
    // Sorting by name means a row's position says nothing about the record, so each entry carries
    // its record ID as user data.
    records_->setSortingEnabled(true);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    layout->addWidget(spots_, 0, 0);
    layout->addWidget(figures_, 0, 1);
    layout->addWidget(records_, 1, 0, 1, 2);
    layout->addWidget(buttons, 2, 0, 1, 2);
    connect(buttons, &QDialogButtonBox::accepted, this, &CSpotSelectDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CSpotSelectDialog::reject);
    connect(group, &QButtonGroup::idClicked, this, [this](int) { OnTableChanged(); });
    // idClicked reports only user clicks, not the setChecked above, so the first fill has to be
    // called for.
    OnTableChanged();
}

void CSpotSelectDialog::OnTableChanged() {
    CTKCardDoc* doc = CTKCardDoc::pThis();
    dao::Database* db = doc ? doc->GetDaoDatabase() : nullptr;
    // Without an open document or database the list is left as it is, not cleared.
    if (!db) return;
    const bool figures = figures_->isChecked();
    records_->clear();
    try {
        auto rs = db->openRecordset(figures ? "SELECT * FROM object" : "SELECT * FROM spot", dao::kOpenDynaset);
        for (; !rs->eof(); rs->moveNext()) {
            const com::Variant name = rs->value("name");
            const com::Variant id = rs->value(figures ? "object_id" : "spot_id");
            auto* entry = new QListWidgetItem(QString::fromStdString(name.isNull() ? std::string() : name.toString()));
            // The ID is attached before the entry joins the list. A null name gives an empty row
            // text.
            entry->setData(Qt::UserRole, id.isNull() ? 0 : id.toInt32());
            records_->addItem(entry);
        }
    } catch (const dao::Error&) {
        // The list shows what was read.
    }
}

void CSpotSelectDialog::accept() {
    // The type codes are those of the field catalogue: 1 for spots, 2 for figures.
    recordType_ = figures_->isChecked() ? 2 : 1;
    const QListWidgetItem* chosen = records_->currentItem();
    if (chosen && chosen->isSelected()) {
        recordId_ = chosen->data(Qt::UserRole).toInt();
        recordName_ = chosen->text().toStdString();
    } else {
        // Resetting both values keeps an earlier choice from being reported if the dialog is run
        // again.
        recordId_ = -1;
        recordName_.clear();
    }
    QDialog::accept();
}

}  // namespace cardkit
