#pragma once
// CExportWizard: the four pages that fill the engine's export request: the target format, the
// target file with the coordinate unit, the kinds and object types (the export kind tree), and a
// last page before Finish. A page entered forward starts afresh; one reached by Back keeps what
// the user set (the step marker below).
//
// The sheet is shown through the suite's dialog runner and asks for its file through
// ui::chooseFiles, so tests drive it without a modal loop.
#include <QWizard>

#include <string>

class QCheckBox;
class QLineEdit;
class QListWidget;

namespace recgrid {

class CDBMEngine;
class CExportKindTree;
struct ExportRequest;

class CExportWizard : public QWizard {
public:
    CExportWizard(CDBMEngine& engine, ExportRequest& request, QWidget* parent = nullptr);

    // Which page moved last: 1 page 1 set up or left forward, 2 page 2 left either way, 3 page 3
    // left either way, 4 page 4 left by Back. Page 2 starts afresh after 1, page 3 after 2.
    int marker() const { return marker_; }

    // The controls, for the pages' own use and for tests.
    QListWidget* formatList() const { return formats_; }
    QLineEdit* pathEdit() const { return pathEdit_; }
    QCheckBox* unitBox() const { return unitBox_; }
    CExportKindTree* kindTree() const { return tree_; }
    // Presses "参照..." on page 2.
    void browse();

private:
    class FormatPage;
    class FilePage;
    class KindPage;
    class ConfirmPage;
    friend class FormatPage;
    friend class FilePage;
    friend class KindPage;
    friend class ConfirmPage;

    void refuse(const char* text);

    CDBMEngine& engine_;
    ExportRequest& request_;
    int marker_ = 0;
    QListWidget* formats_ = nullptr;
    QLineEdit* pathEdit_ = nullptr;
    QCheckBox* unitBox_ = nullptr;
    CExportKindTree* tree_ = nullptr;
};

// The engine's export wizard: builds the sheet over the active window, runs it and answers true
// for Finish.
bool ShowExportWizard(CDBMEngine& engine, ExportRequest& request);

}  // namespace recgrid
