/*
 * Runs a four-step dialog that fills the caller's export request: the format, the file with the
 * unit flag, then the selection. The first three pages write their answers into the request as
 * they are left, and browse() writes the path, so a later page can read what an earlier one
 * settled. The pages share the wizard's controls and marker_, which tells a page entered forward
 * whether to set itself up again. The format has to come first: it decides the unit box, the file
 * dialog's filter and whether the tree offers object types.
 */
#include "recgrid/export/export_wizard.h"

#include "recgrid/engine/dbm_engine.h"
#include "recgrid/exchange/spot_text_format_ids.h"
#include "recgrid/export/export_engine.h"
#include "recgrid/export/export_kind_tree.h"
#include "recgrid/export/wizard_frame.h"

#include "platform/ui/message_box.h"
#include "platform/ui/runners.h"

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QVBoxLayout>

#include <array>

namespace recgrid {

namespace {

// One row of page 1 with what browse() needs for it. The filter holds pairs of label and pattern
// parted by "|" and ends with "||".
struct Target {
    const char* entry;  // page 1's text
    int format;
    const char* extension;
    const char* filter;
};
// The order here is the order of the rows on page 1, whose validatePage() uses the chosen row as
// the index into this array. The last entry is the one the page preselects.
constexpr std::array<Target, 5> kTargets = {{
    {"Torvek Ver.1.0型テキスト", kTextVersion10, "TXT", "Torvek Ver.1.0型テキスト(*.txt)|*.txt|全てのファイル(*.*)|*.*||"},
    {"TorvekⅡ型テキスト", kTextVersion20, "TXT", "TorvekⅡ型テキスト(*.txt)|*.txt|全てのファイル(*.*)|*.*||"},
    {"タブ区切りテキスト", kTextTabSeparated, "TXT", "タブ区切りテキスト(*.txt)|*.txt|全てのファイル(*.*)|*.*||"},
    {"カンマ区切りテキスト", kTextCommaSeparated, "CSV", "カンマ区切りテキスト(*.csv)|*.csv|全てのファイル(*.*)|*.*||"},
    {"TorvekⅢ／Ⅳデータベース", kExportDatabase, "DBM", "TorvekⅢ／Ⅳデータベース(*.dbm)|*.dbm|全てのファイル(*.*)|*.*||"},
}};

// Null for a format outside the table; browse() then asks for no file.
const Target* targetOf(int format) {
    for (const Target& t : kTargets) {
        if (t.format == format) return &t;
    }
    return nullptr;
}

}  // namespace

// ---- page 1: the target format

class CExportWizard::FormatPage : public QWizardPage {
public:
    explicit FormatPage(CExportWizard& w) : wizard_(w) {
        setTitle(QString::fromUtf8("エクスポートウィザード 1/4"));
        auto* layout = new QVBoxLayout(this);
        w.formats_ = AddChoiceList(*layout, "エクスポートする種類の選択(&S)");
    }
    void initializePage() override {
        wizard_.formats_->clear();
        for (const Target& t : kTargets) wizard_.formats_->addItem(QString::fromUtf8(t.entry));
        wizard_.formats_->setCurrentRow(static_cast<int>(kTargets.size()) - 1);
        wizard_.marker_ = 1;
    }
    bool validatePage() override {
        const QList<QListWidgetItem*> chosen = wizard_.formats_->selectedItems();
        // Without a chosen row there is no index into kTargets, so the user stays on the page.
        if (chosen.isEmpty()) return false;
        wizard_.request_.format = kTargets[static_cast<size_t>(wizard_.formats_->row(chosen.front()))].format;
        // Needed again after a Back from page 2, which left the marker at 2: page 2 would
        // otherwise keep the path and unit set up for the former format.
        wizard_.marker_ = 1;
        return true;
    }

private:
    CExportWizard& wizard_;
};

// ---- page 2: the target file and the coordinate unit

class CExportWizard::FilePage : public QWizardPage {
public:
    explicit FilePage(CExportWizard& w) : wizard_(w) {
        setTitle(QString::fromUtf8("エクスポートウィザード 2/4"));
        auto* layout = new QVBoxLayout(this);
        w.pathEdit_ = AddFileRow(*layout, "エクスポート先ファイル名(&E)", [this] { wizard_.browse(); });
        auto* options = new QGroupBox(QString::fromUtf8("オプション"));
        auto* optionLayout = new QVBoxLayout(options);
        w.unitBox_ = new QCheckBox(QString::fromUtf8("緯度経度単位1/256秒"));
        optionLayout->addWidget(w.unitBox_);
        layout->addWidget(options);
        layout->addStretch();
    }
    void initializePage() override {
        // QWizard calls this on the way forward, not when Back returns here from page 3, so the
        // path and unit survive that Back.
        if (wizard_.marker_ != 1) return;
        ExportRequest& r = wizard_.request_;
        // Ticked with flag 1 is the common start, and only version 1.0 departs from it below. The
        // old path goes too, as it was chosen under the former format's filter.
        wizard_.unitBox_->setChecked(true);
        r.unitFlag = 1;
        wizard_.pathEdit_->clear();
        r.path.clear();
        switch (r.format) {
        case kTextVersion10:
            wizard_.unitBox_->setChecked(false);
            r.unitFlag = 0;
            wizard_.unitBox_->setEnabled(false);
            break;
        case kTextTabSeparated:
        case kTextCommaSeparated:
            wizard_.unitBox_->setEnabled(true);
            break;
        default:  // version 2.0 and the database fix the unit at 1/256
            wizard_.unitBox_->setEnabled(false);
            break;
        }
    }
    bool validatePage() override {
        ExportRequest& r = wizard_.request_;
        if (r.path.empty()) {
            wizard_.refuse("ファイルを選択して下さい");
            return false;
        }
        // Where the box is disabled this reads back what initializePage() fixed: 0 for version
        // 1.0, 1 for version 2.0 and the database.
        r.unitFlag = wizard_.unitBox_->isChecked() ? 1 : 0;
        wizard_.marker_ = 2;
        return true;
    }
    void cleanupPage() override { wizard_.marker_ = 2; }

private:
    CExportWizard& wizard_;
};

// ---- page 3: kinds and object types

class CExportWizard::KindPage : public QWizardPage {
public:
    explicit KindPage(CExportWizard& w) : wizard_(w) {
        setTitle(QString::fromUtf8("エクスポートウィザード 3/4"));
        auto* layout = new QVBoxLayout(this);
        w.tree_ = new CExportKindTree;
        w.tree_->setFont(ListFont());
        w.tree_->setMinimumSize(330, 210);
        layout->addWidget(w.tree_);
    }
    void initializePage() override {
        if (wizard_.marker_ != 2) return;
        // Qt keeps override cursors on a stack for the whole application, so this call needs its
        // restore after the fill.
        QApplication::setOverrideCursor(Qt::WaitCursor);
        wizard_.tree_->Fill(wizard_.engine_.connection(), wizard_.request_.format == kExportDatabase);
        QApplication::restoreOverrideCursor();
    }
    bool validatePage() override {
        com::Variant selection = wizard_.tree_->GetSelection();
        // Ticked object types alone make the selection non-empty and are enough to go on.
        if (selection.type() == com::VT_EMPTY) {
            wizard_.refuse("エクスポート元スポットが選択されていません");
            return false;
        }
        wizard_.request_.selection = std::move(selection);
        wizard_.marker_ = 3;
        return true;
    }
    void cleanupPage() override { wizard_.marker_ = 3; }

private:
    CExportWizard& wizard_;
};

// ---- page 4: confirmation

class CExportWizard::ConfirmPage : public QWizardPage {
public:
    explicit ConfirmPage(CExportWizard& w) : wizard_(w) {
        setTitle(QString::fromUtf8("エクスポートウィザード 4/4"));
        // Puts Finish on this page. It has nothing to validate, since the request is complete once
        // page 3 is left.
        setFinalPage(true);
        auto* layout = new QVBoxLayout(this);
        layout->addWidget(new QLabel(QString::fromUtf8("エクスポートを実行します。")));
        layout->addWidget(new QLabel(QString::fromUtf8("この操作は数分かかります。キャンセルできません。")));
        layout->addStretch();
    }
    void cleanupPage() override { wizard_.marker_ = 4; }

private:
    CExportWizard& wizard_;
};

// Engine and request are kept by reference and must outlive the wizard. QWizard shows the pages in
// the order of the addPage() calls.
CExportWizard::CExportWizard(CDBMEngine& engine, ExportRequest& request, QWidget* parent)
    : QWizard(parent), engine_(engine), request_(request) {
    SetUpRecordWizard(*this, WizardDirection::Export);
    addPage(new FormatPage(*this));
    addPage(new FilePage(*this));
    addPage(new KindPage(*this));
    addPage(new ConfirmPage(*this));
}

// An empty answer from the dialog keeps the path chosen before. A new one goes to the request,
// which page 2 checks, and to the edit, which the user sees.
void CExportWizard::browse() {
    const Target* t = targetOf(request_.format);
    if (!t) return;
    const std::string chosen = ui::chooseFile({.choice = ui::FileChoice::Save,
                                               .filter = t->filter,
                                               .defaultSuffix = t->extension,
                                               .owner = currentPage()});
    if (chosen.empty()) return;
    request_.path = chosen;
    pathEdit_->setText(QString::fromStdString(chosen));
}

void CExportWizard::refuse(const char* text) {
    ui::beep(ui::Icon::Warning);
    engine_.ShowMessage(text);
}

// The pages write to the request as they are left, so an answer of false does not mean that the
// request is unchanged.
bool ShowExportWizard(CDBMEngine& engine, ExportRequest& request) {
    CExportWizard wizard(engine, request, QApplication::activeWindow());
    return ui::runDialog(wizard) == QDialog::Accepted;
}

}  // namespace recgrid
