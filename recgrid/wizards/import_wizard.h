#pragma once
// CImportWizard: the four pages that fill the engine's import request: the kind of source, the
// file with its options, the target kind and what to take from the source (the import source
// tree), and a last page with the column map (for delimited text made in the field matching
// dialog) before Finish. A page entered forward starts afresh; one reached by Back keeps what
// the user set (the step marker below).
//
// Text files are examined when chosen, older spot databases attached and detached, spot databases
// opened read-only and closed: nothing in a source changes. The sheet is shown through the
// suite's dialog runner and asks for its file through ui::chooseFiles, so tests drive the wizard
// without a modal loop.
#include <QWizard>

#include <string>

class QCheckBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTreeWidget;

namespace recgrid {

class CDBMEngine;
class CImportSourceTree;
class SpfReader;
struct ImportRequest;

// The option check boxes of page 2, by their numbers.
enum ImportOption {
    kOptionTitleRow = 440,
    kOptionUnit256 = 441,
    kOptionGeocodeAddress = 489,
    kOptionGeocodeZipCode = 490,
    kOptionHyperlink = 491,
    kOptionKindFolders = 492,
};

class CImportWizard : public QWizard {
public:
    // Resets the request's source kind, text format, path and six option flags.
    CImportWizard(CDBMEngine& engine, ImportRequest& request, QWidget* parent = nullptr);

    // Which page moved last: 1 page 1 set up or left forward, 2 page 2 left either way, 3 page 3
    // left either way, 4 page 4 left by Back.
    int marker() const { return marker_; }

    // The older database reader to check with and list from (tests: one whose system file is in
    // their data root). Not owned. Without one the process's reader is used.
    void setOlderDatabaseReader(SpfReader* reader) { reader_ = reader; }

    // The controls, for the pages' own use and for tests.
    QListWidget* sourceList() const { return sources_; }
    QLineEdit* pathEdit() const { return pathEdit_; }
    QCheckBox* option(ImportOption id) const;
    QTreeWidget* targetKindList() const { return kinds_; }
    CImportSourceTree* sourceTree() const { return tree_; }
    QPushButton* matchButton() const { return matchButton_; }
    // Presses "参照..." on page 2.
    void browse();
    // Presses "フィールドの一致(&M)..." on page 4.
    void matchFields();
    // The position of the first checked row of the target kind list, or -1.
    int checkedKind() const;

private:
    class SourcePage;
    class FilePage;
    class SelectPage;
    class FinishPage;
    friend class SourcePage;
    friend class FilePage;
    friend class SelectPage;
    friend class FinishPage;

    void refuse(const char* text);
    SpfReader* olderDatabaseReader();
    void examineText();
    void fillKindList();
    void updateFinish();

    CDBMEngine& engine_;
    ImportRequest& request_;
    SpfReader* reader_ = nullptr;
    int marker_ = 0;
    QListWidget* sources_ = nullptr;
    QLineEdit* pathEdit_ = nullptr;
    QCheckBox* options_[6] = {};
    QTreeWidget* kinds_ = nullptr;
    CImportSourceTree* tree_ = nullptr;
    QPushButton* matchButton_ = nullptr;
    QWizardPage* finishPage_ = nullptr;
    bool kindRuleActive_ = false;
};

// The engine's import wizard: builds the sheet over the active window, runs it and answers true
// for Finish.
bool ShowImportWizard(CDBMEngine& engine, ImportRequest& request);

}  // namespace recgrid
