#pragma once
// CFieldMatchDialog: which column of a tab- or comma-separated spot text feeds which field of the
// spot record. Field names are dragged from the source list (the file's columns) onto the target
// list (the 44 record fields) and back; the chosen spot lines can be paged through to see what
// each column holds. The output is the 44-entry column map of the import (spot_text_reader.h).
//
// The working map and the drag state belong to the dialog. Drags carry the field name as UTF-8
// text under "torvek.CnvField", inside the process, and run through the suite's drag runner.
#include <QDialog>

#include <cstdint>
#include <string>
#include <vector>

class QCheckBox;
class QLabel;
class QMimeData;
class QPushButton;
class QTreeWidget;

namespace recgrid {

struct FieldMatchInput {
    int textFormat = 0;  // 19 tab-, 20 comma-separated
    std::string sourcePath;
    std::string targetPath;
    bool titleRow = false;
    std::vector<int32_t> chosenLines;
    std::vector<int32_t> givenMap;  // empty: none
    bool geocodeByAddress = false;
    bool geocodeByZipCode = false;
};

class CFieldMatchDialog : public QDialog {
public:
    explicit CFieldMatchDialog(FieldMatchInput input, QWidget* parent = nullptr);

    // False when the source could not be read at opening: the dialog then holds nothing of it.
    bool sourceRead() const { return read_; }
    // After OK: the working map as it was checked; empty otherwise.
    const std::vector<int32_t>& columnMap() const { return output_; }
    const std::vector<int32_t>& workingMap() const { return working_; }
    int currentLine() const { return current_; }

    QTreeWidget* sourceList() const { return sourceList_; }
    QTreeWidget* targetList() const { return targetList_; }
    QPushButton* previousButton() const { return previous_; }
    QPushButton* nextButton() const { return next_; }

    void showPrevious();
    void showNext();
    void clearAll();
    void restoreDefaults();
    void accept() override;

    // The drags, as the lists run them: started from a row, over and dropped onto a list.
    void startSourceDrag(int row);
    void startTargetDrag(int row);
    // The effect over the target list at row (the row then selected), and the drop there.
    Qt::DropAction dragOverTarget(int row);
    bool dropOnTarget(const QMimeData& data);
    // The effect over the source list, and the drop there.
    Qt::DropAction dragOverSource();
    bool dropOnSource(const QMimeData& data);

    enum class DragList { None, Source, Target };
    DragList dragList() const { return dragList_; }

private:
    bool readLines(std::vector<std::string>& spotLines, std::string& firstLine);
    void showLine();
    void showMap(const std::vector<int32_t>& map);
    void refuse(const char* text);

    FieldMatchInput input_;
    char separator_ = '\t';
    bool read_ = false;
    std::vector<std::string> spotLines_;  // the chosen lines' texts, in chosen order
    std::vector<std::string> names_;      // source field names
    std::vector<int32_t> working_;
    std::vector<int32_t> output_;
    int current_ = 0;
    DragList dragList_ = DragList::None;
    int sourceRow_ = -1;
    int targetRow_ = -1;
    QTreeWidget* sourceList_ = nullptr;
    QTreeWidget* targetList_ = nullptr;
    QPushButton* previous_ = nullptr;
    QPushButton* next_ = nullptr;
};

// The columns of a delimited line split as the reader splits them, quotes kept.
std::vector<std::string> RawDelimitedColumns(const std::string& line, char separator);
// A raw column as the user reads it: a quoted one without its quotes, doubled quotes single.
std::string ShownColumnText(const std::string& raw);
// The column map that matches the record fields to a title row's column names (unquoted): a
// field takes the first column named as its caption, as the delimited export names it
// ("オプション" before the numbered fields, "ロックフラグ" for "レコード"). 44 entries, 0 where
// no column matched.
std::vector<int32_t> ColumnMapByTitles(const std::vector<std::string>& titles);
// The same over a delimited text's first line (format 19 tab-, 20 comma-separated); empty when the
// file cannot be read or no column matched.
std::vector<int32_t> TitleRowColumnMap(const std::string& sourcePath, int textFormat);

}  // namespace recgrid
