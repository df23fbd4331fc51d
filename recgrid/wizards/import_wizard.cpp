/*
 * Runs the four import pages and writes what the user sets straight into the caller's
 * ImportRequest. Each page's validatePage stores its part of the request before the next page's
 * initializePage reads it. The pages share their controls and marker_ through the wizard, and
 * marker_ tells a page whether it was entered from the page before and must be rebuilt. A text's
 * version is found only when its file is chosen, so textFormat can change on page 2. The column
 * map comes last, since it depends on the source kind, the format and the options.
 */
#include "recgrid/wizards/import_wizard.h"
#include "recgrid/wizards/source_file.h"

#include "recgrid/engine/dbm_engine.h"
#include "recgrid/export/wizard_frame.h"
#include "recgrid/exchange/spot_text_format_ids.h"
#include "recgrid/exchange/spot_text_reader.h"
#include "recgrid/import/import_engine.h"
#include "recgrid/spf/spf_reader.h"
#include "recgrid/wizards/field_match_dialog.h"
#include "recgrid/wizards/import_source_tree.h"

#include "platform/com/gui/icon.h"
#include "platform/com/safearray.h"
#include "platform/ui/message_box.h"
#include "platform/ui/runners.h"
#include "reclib/mwdb_interface.h"

#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <array>
#include <fstream>
#include <sstream>

namespace recgrid {

namespace {

// One choice on page 1, with what it puts into the request and what the file dialog needs for it.
struct Source {
    const char* entry;  // page 1's text
    int kind;
    int format;
    const char* extension;
    // Pairs of description and pattern divided by bars, with a double bar at the end.
    const char* filter;
};
// The order is that of the rows on page 1: SourcePage uses the row number as an index into this
// table and preselects the last entry. The first entry carries kTextUnsupported because its
// version is not known until examineText has read the file.
constexpr std::array<Source, 5> kSources = {{
    {"Torvek Ver.1.0型／Ⅱ型テキスト", kImportSourceText, kTextUnsupported, "TXT",
     "Torvek Ver.1.0型／Ⅱ型テキスト(*.txt)|*.txt|全てのファイル(*.*)|*.*||"},
    {"タブ区切りテキスト", kImportSourceText, kTextTabSeparated, "TXT",
     "タブ区切りテキスト(*.txt)|*.txt|全てのファイル(*.*)|*.*||"},
    {"カンマ区切りテキスト", kImportSourceText, kTextCommaSeparated, "CSV",
     "カンマ区切りテキスト(*.csv)|*.csv|全てのファイル(*.*)|*.*||"},
    {"Torvek Ver.1.0／Ⅱデータベース", kImportSourceOlderDatabase, kTextUnsupported, "SPF",
     "Torvek Ver.1.0／Ⅱデータベース(*.spf)|*.spf|全てのファイル(*.*)|*.*||"},
    {"TorvekⅢ／Ⅳデータベース", kImportSourceSpotDatabase, kTextUnsupported, "DBM",
     "TorvekⅢ／Ⅳデータベース(*.dbm)|*.dbm|全てのファイル(*.*)|*.*||"},
}};

// Index i means the same option here, in kOptionTexts, in options_ and in the enabled array of
// FilePage::initializePage. A change of order has to be made in all of them.
constexpr std::array<ImportOption, 6> kOptionIds = {kOptionTitleRow,      kOptionUnit256,   kOptionGeocodeAddress,
                                                    kOptionGeocodeZipCode, kOptionHyperlink, kOptionKindFolders};
constexpr std::array<const char*, 6> kOptionTexts = {
    "先頭行にフィールド名を含む", "緯度経度単位1/256秒",
    "住所地緯度経度変換",         "郵便番号緯度経度変換",
    "ネットワークID（URL）をハイパーリンク文字列にする", "種別フォルダを取り込む"};

// The older database reader's codes for a file without its index.
constexpr int32_t kMissingIndexCodes[] = {84, 85};

// Finds the table row for the request's current kind and format. Database kinds match by kind
// alone. A text that is neither tab nor comma separated maps to the kTextUnsupported row, so once
// examineText has stored kTextVersion20, for instance, a second browse still finds its filter.
// Null when no row has the kind, as with the 0 the constructor sets.
const Source* sourceOf(int kind, int format) {
    for (const Source& s : kSources) {
        if (s.kind != kind) continue;
        if (kind != kImportSourceText) return &s;
        const bool delimited = format == kTextTabSeparated || format == kTextCommaSeparated;
        if (delimited ? s.format == format : s.format == kTextUnsupported) return &s;
    }
    return nullptr;
}

}  // namespace

// ---- page 1: the kind of source

class CImportWizard::SourcePage : public QWizardPage {
public:
    explicit SourcePage(CImportWizard& w) : wizard_(w) {
        setTitle(QString::fromUtf8("インポートウィザード 1/4"));
        auto* layout = new QVBoxLayout(this);
        w.sources_ = AddChoiceList(*layout, "インポートする種類の選択(&S)");
    }
    void initializePage() override {
        // The rows are added afresh on each call, so the old ones must go first or they would
        // double and no longer match kSources.
        wizard_.sources_->clear();
        for (const Source& s : kSources) wizard_.sources_->addItem(QString::fromUtf8(s.entry));
        wizard_.sources_->setCurrentRow(static_cast<int>(kSources.size()) - 1);
        wizard_.marker_ = 1;
    }
    bool validatePage() override {
        const QList<QListWidgetItem*> chosen = wizard_.sources_->selectedItems();
        // Without a selected row the page stays, with no message.
        if (chosen.isEmpty()) return false;
        const Source& s = kSources[static_cast<size_t>(wizard_.sources_->row(chosen.front()))];
        wizard_.request_.sourceKind = s.kind;
        // This also drops a version recognized earlier: choosing the versioned text again sets the
        // format back to kTextUnsupported, which page 2 relies on to tell that source from the
        // delimited ones.
        wizard_.request_.textFormat = s.format;
        wizard_.marker_ = 1;
        return true;
    }

private:
    CImportWizard& wizard_;
};

// ---- page 2: the file and the options

class CImportWizard::FilePage : public QWizardPage {
public:
    // Creates the controls page 2 shows and stores them in the wizard, where browse, examineText
    // and option reach them.
    explicit FilePage(CImportWizard& w) : wizard_(w) {
        setTitle(QString::fromUtf8("インポートウィザード 2/4"));
        auto* layout = new QVBoxLayout(this);
        w.pathEdit_ = AddFileRow(*layout, "インポートするファイル名(&E)", [this] { wizard_.browse(); });
        auto* options = new QGroupBox(QString::fromUtf8("オプション"));
        auto* optionLayout = new QVBoxLayout(options);
        for (size_t i = 0; i < kOptionIds.size(); ++i) {
            w.options_[i] = new QCheckBox(QString::fromUtf8(kOptionTexts[i]));
            optionLayout->addWidget(w.options_[i]);
        }
        // A text is placed by its address or by its zip code, never both.
        QCheckBox* address = w.option(kOptionGeocodeAddress);
        QCheckBox* zip = w.option(kOptionGeocodeZipCode);
        connect(address, &QCheckBox::toggled, this, [zip](bool on) {
            // Unticking calls the other box's handler with false, which does nothing, so the two
            // handlers do not chase each other.
            if (on) zip->setChecked(false);
        });
        connect(zip, &QCheckBox::toggled, this, [address](bool on) {
            if (on) address->setChecked(false);
        });
        layout->addWidget(options);
        layout->addStretch();
    }
    void initializePage() override {
        // Only an arrival from page 1 resets the page; otherwise the path and options would be
        // lost.
        if (wizard_.marker_ != 1) return;
        ImportRequest& r = wizard_.request_;
        // The boxes are unticked before any is disabled. A disabled box is still read by
        // validatePage, so an old tick left in it would go into the request.
        for (QCheckBox* box : wizard_.options_) box->setChecked(false);
        wizard_.pathEdit_->clear();
        r.sourcePath.clear();
        // Enabled per source: title row, unit, address, zip code, hyperlink, kind folders.
        std::array<bool, 6> enabled{};
        // Page 1 has just set the format, so kTextUnsupported still means versioned text here. Its
        // unit box stays disabled and is set by examineText from the version found.
        if (r.sourceKind == kImportSourceText && r.textFormat == kTextUnsupported) {
            enabled = {false, false, false, false, true, false};
        } else if (r.sourceKind == kImportSourceText) {
            enabled = {true, true, true, true, false, false};
        } else if (r.sourceKind == kImportSourceOlderDatabase) {
            enabled = {false, false, false, false, true, true};
            // Ticked while disabled: the user cannot change the unit for a database, yet
            // validatePage reads the box and sets unit256 to true.
            wizard_.option(kOptionUnit256)->setChecked(true);
        } else {
            enabled = {false, false, false, false, false, true};
            wizard_.option(kOptionUnit256)->setChecked(true);
        }
        for (size_t i = 0; i < enabled.size(); ++i) wizard_.options_[i]->setEnabled(enabled[i]);
    }
    // Checks that the source can be opened and only then copies the options into the request, so a
    // refusal leaves the earlier flags as they were. Text has no branch of its own, because
    // examineText has already cleared the path of an unsuitable file.
    bool validatePage() override {
        ImportRequest& r = wizard_.request_;
        // The path is tested in the request, where browse puts it, and not in the edit field.
        if (r.sourcePath.empty()) {
            wizard_.refuse("ファイルを選択して下さい");
            return false;
        }
        if (r.sourceKind == kImportSourceOlderDatabase) {
            SpfReader* reader = wizard_.olderDatabaseReader();
            // Without a reader the code is -1, which is not among the missing-index codes and so
            // gives the general message.
            const int32_t code = reader ? reader->AddFile(r.sourcePath) : -1;
            if (code != 0) {
                const bool noIndex = std::find(std::begin(kMissingIndexCodes), std::end(kMissingIndexCodes), code) !=
                                     std::end(kMissingIndexCodes);
                wizard_.refuse(noIndex ? "インデックスが無いので読み込めません" : "データベースが読み込めません");
                return false;
            }
            // The file was attached for the check alone; the source tree attaches it again when
            // page 3 is built.
            reader->CloseFile();
        } else if (r.sourceKind == kImportSourceSpotDatabase) {
            reclib::CMwConvert source;
            if (source.OpenDBReadOnly(r.sourcePath) != reclib::kOk) {
                wizard_.refuse("データベースが読み込めません");
                return false;
            }
            source.CloseDB();
        }
        // The boxes are read whether enabled or not, which is how the fixed unit of the database
        // sources gets through.
        r.titleRow = wizard_.option(kOptionTitleRow)->isChecked();
        r.unit256 = wizard_.option(kOptionUnit256)->isChecked();
        r.geocodeByAddress = wizard_.option(kOptionGeocodeAddress)->isChecked();
        r.geocodeByZipCode = wizard_.option(kOptionGeocodeZipCode)->isChecked();
        r.networkIdAsHyperlink = wizard_.option(kOptionHyperlink)->isChecked();
        r.takeOverKindFolders = wizard_.option(kOptionKindFolders)->isChecked();
        wizard_.marker_ = 2;
        return true;
    }
    // Going back leaves 2 here, but page 1 sets 1 again when it is left, so the next way forward
    // resets this page.
    void cleanupPage() override { wizard_.marker_ = 2; }

private:
    CImportWizard& wizard_;
};

// ---- page 3: the target kind and what to take from the source

class CImportWizard::SelectPage : public QWizardPage {
public:
    explicit SelectPage(CImportWizard& w) : wizard_(w) {
        setTitle(QString::fromUtf8("インポートウィザード 3/4"));
        auto* layout = new QHBoxLayout(this);
        w.kinds_ = new QTreeWidget;
        w.kinds_->setColumnCount(1);
        w.kinds_->setHeaderLabels({QString::fromUtf8("インポート先種別")});
        w.kinds_->header()->setStretchLastSection(true);
        w.kinds_->setRootIsDecorated(false);
        w.kinds_->setSelectionMode(QAbstractItemView::SingleSelection);
        w.kinds_->setSelectionBehavior(QAbstractItemView::SelectRows);
        w.kinds_->setIconSize(QSize(16, 16));
        w.kinds_->setFont(ListFont());
        w.kinds_->setMinimumSize(125, 210);
        // One checked kind at a time: checking a row unchecks the others.
        connect(w.kinds_, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item, int) {
            // Handles only a row that becomes checked. Unchecking the checked row is allowed and
            // leaves none, which validatePage then refuses. The flag keeps out the changes made
            // below and those made by fillKindList.
            if (wizard_.kindRuleActive_ || item->checkState(0) != Qt::Checked) return;
            wizard_.kindRuleActive_ = true;
            for (int i = 0; i < wizard_.kinds_->topLevelItemCount(); ++i) {
                QTreeWidgetItem* other = wizard_.kinds_->topLevelItem(i);
                // Each setCheckState emits itemChanged again and so re-enters this handler while
                // the flag is set.
                if (other != item) other->setCheckState(0, Qt::Unchecked);
            }
            wizard_.kinds_->setCurrentItem(item);
            wizard_.kindRuleActive_ = false;
        });
        auto* arrow = new QLabel;
        arrow->setPixmap(QApplication::style()->standardIcon(QStyle::SP_ArrowLeft).pixmap(32, 32));
        w.tree_ = new CImportSourceTree;
        w.tree_->setFont(ListFont());
        w.tree_->setMinimumSize(165, 210);
        layout->addWidget(w.kinds_);
        layout->addWidget(arrow);
        layout->addWidget(w.tree_);
    }
    void initializePage() override {
        // The lists are rebuilt only when page 2 was the last page left, which keeps the ticks
        // otherwise.
        if (wizard_.marker_ != 2) return;
        const ImportRequest& r = wizard_.request_;
        QApplication::setOverrideCursor(Qt::WaitCursor);
        if (r.takeOverKindFolders) {
            // With the source's kind folders taken over, no target kind is asked for, so the list
            // stays empty.
            wizard_.kinds_->clear();
        } else {
            wizard_.fillKindList();
        }
        SpfReader* reader = r.sourceKind == kImportSourceOlderDatabase ? wizard_.olderDatabaseReader() : nullptr;
        const bool read = wizard_.tree_->Fill(r.sourceKind, r.textFormat, r.sourcePath, r.titleRow, reader);
        // Restored before the message, so the wait cursor does not stay on while the user has to
        // answer.
        QApplication::restoreOverrideCursor();
        // The page still opens after a failed read, with an empty tree.
        if (!read) wizard_.refuse("インポート元ファイルが読み込めません");
    }
    // Asks for the target kind first and for the selection second, so a user who has set neither
    // sees one message at a time.
    bool validatePage() override {
        ImportRequest& r = wizard_.request_;
        if (!r.takeOverKindFolders) {
            const int kind = wizard_.checkedKind();
            if (kind < 0) {
                wizard_.refuse("インポート先種別が選択されていません");
                return false;
            }
            // The row number serves as the kind's position because fillKindList adds the rows in
            // the order of the attribute table.
            r.targetKindPosition = kind;
        } else {
            wizard_.kinds_->clear();
        }
        const com::Variant selection = wizard_.tree_->GetSelection();
        if (selection.type() == com::VT_EMPTY) {
            wizard_.refuse("インポート元スポットが選択されていません");
            return false;
        }
        const com::SafeArray array = com::SafeArray::copyOf(selection.parray);
        // Cleared first, since the page can be left forward more than once and the items would
        // otherwise pile up.
        r.chosenItems.clear();
        // Indexes count from the array's own lower bound: with a lower bound of 1 and three
        // elements, 1, 2 and 3 are read.
        for (uint32_t i = 0; i < array.size(); ++i)
            r.chosenItems.push_back(array.at(array.lowerBound() + static_cast<int32_t>(i)).toInt32());
        wizard_.marker_ = 3;
        return true;
    }
    void cleanupPage() override { wizard_.marker_ = 3; }

private:
    CImportWizard& wizard_;
};

// ---- page 4: the column map and Finish

class CImportWizard::FinishPage : public QWizardPage {
public:
    // Finish is offered here, and isComplete keeps it disabled until there is a column map.
    explicit FinishPage(CImportWizard& w) : wizard_(w) {
        setTitle(QString::fromUtf8("インポートウィザード 4/4"));
        setFinalPage(true);
        auto* layout = new QVBoxLayout(this);
        layout->addWidget(new QLabel(QString::fromUtf8("インポートを実行します。")));
        layout->addWidget(new QLabel(QString::fromUtf8("この操作は数分かかります。キャンセルできません。")));
        w.matchButton_ = new QPushButton(QString::fromUtf8("フィールドの一致(&M)..."));
        connect(w.matchButton_, &QPushButton::clicked, this, [this] { wizard_.matchFields(); });
        auto* row = new QHBoxLayout;
        row->addWidget(w.matchButton_);
        row->addStretch();
        layout->addLayout(row);
        layout->addStretch();
    }
    void initializePage() override {
        ImportRequest& r = wizard_.request_;
        const bool delimited = r.sourceKind == kImportSourceText &&
                               (r.textFormat == kTextTabSeparated || r.textFormat == kTextCommaSeparated);
        // Only delimited text has columns the user can match; the other sources get a fixed map
        // below.
        wizard_.matchButton_->setVisible(delimited);
        // The map is rebuilt after page 3 only. For delimited text without a title row it stays
        // empty, so Finish waits until the matching dialog has been accepted.
        if (wizard_.marker_ == 3) {
            r.columnMap.clear();
            if (r.sourceKind == kImportSourceText && !delimited) {
                // The hyperlink option is part of the map, so the options must be in the request
                // before this runs.
                const VersionedColumnMap map = VersionedTextColumnMap(r.networkIdAsHyperlink);
                r.columnMap.assign(map.begin(), map.end());
            } else if (r.sourceKind == kImportSourceOlderDatabase) {
                const VersionedColumnMap map = VersionedTextColumnMap(r.networkIdAsHyperlink);
                r.columnMap.assign(map.begin(), map.end());
                // An older database takes the versioned text's map and five further entries, 44 to
                // 48.
                for (int32_t ole = 44; ole <= 48; ++ole) r.columnMap.push_back(ole);
            } else if (r.sourceKind == kImportSourceSpotDatabase) {
                // Fields 1 to 54 map to themselves.
                for (int32_t field = 1; field <= 54; ++field) r.columnMap.push_back(field);
            } else if (delimited && r.titleRow) {
                // A title row names the columns: those named as the fields (as the export names
                // them) are matched already, and the matching dialog opens on them.
                r.columnMap = TitleRowColumnMap(r.sourcePath, r.textFormat);
            }
        }
        // The map is not a control the wizard watches, so it has to be told to ask isComplete
        // again.
        Q_EMIT completeChanged();
    }
    bool isComplete() const override { return !wizard_.request_.columnMap.empty(); }
    bool validatePage() override {
        // Repeats the test of isComplete for a call that does not come through the enabled button,
        // and gives a message.
        if (wizard_.request_.columnMap.empty()) {
            wizard_.refuse("一致するフィールドがありません");
            return false;
        }
        return true;
    }
    void cleanupPage() override { wizard_.marker_ = 4; }
    // Lets the wizard announce a new map from outside the page, after matchFields has replaced it.
    void changed() { Q_EMIT completeChanged(); }

private:
    CImportWizard& wizard_;
};

// The request is held by reference and must outlive the wizard. The members reset here are those
// page 1 and page 2 set; the target kind, the chosen items and the column map are filled by the
// later pages.
CImportWizard::CImportWizard(CDBMEngine& engine, ImportRequest& request, QWidget* parent)
    : QWizard(parent), engine_(engine), request_(request) {
    request_.sourceKind = 0;
    request_.textFormat = 0;
    request_.sourcePath.clear();
    request_.titleRow = false;
    request_.unit256 = false;
    request_.geocodeByAddress = false;
    request_.geocodeByZipCode = false;
    request_.networkIdAsHyperlink = false;
    request_.takeOverKindFolders = false;
    SetUpRecordWizard(*this, WizardDirection::Import);
    // The order of these calls is the order of the pages, and the marker values depend on it. Each
    // page constructor fills in the wizard's control pointers, so all controls exist once this
    // constructor is done.
    addPage(new SourcePage(*this));
    addPage(new FilePage(*this));
    addPage(new SelectPage(*this));
    auto* finish = new FinishPage(*this);
    // Kept as a plain QWizardPage, because FinishPage is only declared in the header; updateFinish
    // casts it back.
    finishPage_ = finish;
    addPage(finish);
}

// Looks up the box by its number through kOptionIds. Null for a number that is not in the table.
QCheckBox* CImportWizard::option(ImportOption id) const {
    for (size_t i = 0; i < kOptionIds.size(); ++i) {
        if (kOptionIds[i] == id) return options_[i];
    }
    return nullptr;
}

void CImportWizard::browse() {
    // Null until page 1 has set a source kind; there is then no filter to offer and nothing
    // happens.
    const Source* s = sourceOf(request_.sourceKind, request_.textFormat);
    if (!s) return;
    const std::string chosen =
        ui::chooseFile({.filter = s->filter, .defaultSuffix = s->extension, .owner = currentPage()});
    // A cancelled dialog keeps the file chosen before.
    if (chosen.empty()) return;
    // The path is stored before the check because examineText reads the file through the request
    // and clears the path again if the format does not fit.
    request_.sourcePath = chosen;
    pathEdit_->setText(QString::fromStdString(chosen));
    if (request_.sourceKind == kImportSourceText) examineText();
}

// Checks a newly chosen text against the format from page 1. Delimited text only has to pass for
// its separator, while versioned text also has its version recognized and stored. A file that
// fails is taken out of the request, so page 2 cannot be left with it.
void CImportWizard::examineText() {
    std::string bytes;
    bool supported = readSourceFile(request_.sourcePath, bytes);
    const std::vector<std::string> lines = supported ? SplitTextLines(bytes) : std::vector<std::string>{};
    if (!supported) {
        // A file that cannot be read is answered as one of no known format.
    } else if (request_.textFormat == kTextTabSeparated || request_.textFormat == kTextCommaSeparated) {
        supported = IsDelimitedText(lines, request_.textFormat == kTextCommaSeparated ? ',' : '\t');
    } else {
        const TextFormat version = RecognizeVersionedText(lines);
        supported = version != kTextUnsupported;
        if (supported) {
            // Replaces the kTextUnsupported from page 1, or the version of a file chosen before,
            // with the version found.
            request_.textFormat = version;
            // The unit follows the version: kTextVersion20 ticks the box and kTextVersion10
            // unticks it. The box is disabled for this source, so the user cannot set it.
            option(kOptionUnit256)->setChecked(version == kTextVersion20);
        }
    }
    if (!supported) {
        refuse("サポートされていないテキスト形式です");
        // The request and the edit field are cleared together, so the page does not show a path
        // that validatePage would treat as missing.
        request_.sourcePath.clear();
        pathEdit_->clear();
    }
}

void CImportWizard::fillKindList() {
    // Held while the rows are built, so that itemChanged from the new rows does not run the
    // one-kind rule on a half-filled list.
    kindRuleActive_ = true;
    kinds_->clear();
    reclib::CAttribTable& kinds = engine_.connection().GetAttribTable();
    uint32_t count = 0;
    kinds.GetAttribNum(count);
    for (uint32_t i = 0; i < count; ++i) {
        std::string name;
        int32_t iconId = 0;
        kinds.GetAttribName(i, name);
        kinds.GetAttribIcon(i, iconId);
        auto* item = new QTreeWidgetItem(QStringList{QString::fromStdString(name)});
        item->setIcon(0, KindIconOf(engine_.connection(), iconId));
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        // Qt draws a check box only for an item whose check state has been set, so Unchecked has
        // to be given explicitly.
        item->setCheckState(0, Qt::Unchecked);
        kinds_->addTopLevelItem(item);
    }
    kindRuleActive_ = false;
}

int CImportWizard::checkedKind() const {
    for (int i = 0; i < kinds_->topLevelItemCount(); ++i) {
        if (kinds_->topLevelItem(i)->checkState(0) == Qt::Checked) return i;
    }
    return -1;
}

// Works on a copy of the request's values. The request's map is replaced only when the dialog is
// accepted, so a cancelled dialog leaves an earlier map in force.
void CImportWizard::matchFields() {
    FieldMatchInput input;
    input.textFormat = request_.textFormat;
    input.sourcePath = request_.sourcePath;
    engine_.connection().GetDBFileName(input.targetPath);
    input.titleRow = request_.titleRow;
    input.chosenLines = request_.chosenItems;
    // A map made before, from the title row or an earlier visit, is what the dialog opens on.
    input.givenMap = request_.columnMap;
    input.geocodeByAddress = request_.geocodeByAddress;
    input.geocodeByZipCode = request_.geocodeByZipCode;
    CFieldMatchDialog dialog(std::move(input), this);
    // The dialog reads the file when it is constructed, so a file gone since page 2 is reported
    // before anything is shown.
    if (!dialog.sourceRead()) {
        refuse("インポート元ファイルが読み込めません");
        return;
    }
    if (ui::runDialog(dialog) != QDialog::Accepted) return;
    request_.columnMap = dialog.columnMap();
    updateFinish();
}

// The cast holds because the constructor is the only place that sets finishPage_, and it stores a
// FinishPage.
void CImportWizard::updateFinish() { static_cast<FinishPage*>(finishPage_)->changed(); }

// A reader given from outside comes first and is returned as it is. The shared one is returned
// only with its system file open; null otherwise, which page 2 reports as an unreadable database.
SpfReader* CImportWizard::olderDatabaseReader() {
    if (reader_) return reader_;
    // The process's reader stays once its system file is attached.
    static SpfReader reader;
    static bool opened = false;
    // A failed opening is tried again at the next call, while a successful one is remembered for
    // later wizards too.
    if (!opened) opened = reader.OpenSystemDatabase();
    return opened ? &reader : nullptr;
}

void CImportWizard::refuse(const char* text) {
    ui::beep(ui::Icon::Warning);
    engine_.ShowMessage(text);
}

// The pages write into the request as they go, so after a cancel it can hold part of the settings;
// the caller should use it only when the answer is true.
bool ShowImportWizard(CDBMEngine& engine, ImportRequest& request) {
    CImportWizard wizard(engine, request, QApplication::activeWindow());
    return ui::runDialog(wizard) == QDialog::Accepted;
}

}  // namespace recgrid
