/*
 * Lets the user pair columns of a delimited spot text with the record fields by dragging, and
 * derives such a pairing from a title row. The constructor reads the source, fills both lists and
 * starts working_ from the given map; edits go to working_, and output_ receives it when accept
 * finds nothing missing. During a drag the start method waits in the drag runner while the lists'
 * events call the dialog's over and drop methods; it then changes working_ according to the action
 * returned. Map entries are 1-based column numbers, with 0 for none.
 */
#include "recgrid/wizards/field_match_dialog.h"
#include "recgrid/wizards/source_file.h"

#include "recgrid/engine/recgrid_ids.h"
#include "recgrid/exchange/spot_text_format_ids.h"
#include "recgrid/exchange/spot_text_reader.h"

#include "platform/ui/message_box.h"
#include "platform/ui/runners.h"

#include <QCheckBox>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <fstream>
#include <sstream>

namespace recgrid {

namespace {

// This must equal the number of targetCaptions: 13 plain ones, 10 + 5 + 5 + 5 + 5 numbered ones
// and the last, 13 + 30 + 1 = 44.
constexpr int kTargetRows = 44;
constexpr int kAddressEntry = 5;  // 住所, field 6
constexpr int kZipCodeEntry = 9;  // 郵便番号, field 10

// GCC 12 takes the inlined copies of these short captions into the list for copies out of
// bounds, past their end or of more than PTRDIFF_MAX bytes; each is a few bytes.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wstringop-overflow"
#pragma GCC diagnostic ignored "-Wstringop-overread"
#pragma GCC diagnostic ignored "-Warray-bounds"
std::vector<std::string> targetCaptions() {
    // The order is the row order of the target list and of the column map, so inserting a caption
    // shifts the entries after it and the row constants that point at them. Rows 13 to 42 are the
    // numbered fields (テキスト1 is 13, メモ1 is 23) and row 43 is the last.
    std::vector<std::string> captions = {"名称", "名称ヨミ", "緯度", "経度", "都道府県コード", "住所", "電話番号",
                                         "FAX番号", "URL", "郵便番号", "レコード", "キーワード", "メモ"};
    auto numbered = [&](std::string_view stem, int count) {
        for (int i = 1; i <= count; ++i) {
            std::string caption(stem);
            caption += std::to_string(i);
            captions.push_back(std::move(caption));
        }
    };
    numbered("テキスト", 10);
    numbered("メモ", 5);
    numbered("数値", 5);
    numbered("日付/時刻", 5);
    numbered("通貨", 5);
    captions.push_back("ハイパーリンク文字列");
    return captions;
}
#pragma GCC diagnostic pop

QFont listFont() {
    QFont font(QString::fromUtf8("ＭＳ ゴシック"));
    font.setPixelSize(12);
    font.setWeight(QFont::Normal);
    return font;
}

QString fieldText(const QMimeData& data) {
    return QString::fromUtf8(data.data(QString::fromUtf8(kCnvFieldFormat)));
}

// The two lists: they start drags from their rows and pass what is dragged over them and dropped
// on them to the dialog, which owns the drag state.
class FieldList : public QTreeWidget {
public:
    FieldList(CFieldMatchDialog& dialog, bool source) : dialog_(dialog), source_(source) {
        setRootIsDecorated(false);
        setSelectionMode(QAbstractItemView::SingleSelection);
        setSelectionBehavior(QAbstractItemView::SelectRows);
        setDragEnabled(true);
        setAcceptDrops(true);
        viewport()->setAcceptDrops(true);
        setDropIndicatorShown(false);
        setFont(listFont());
    }

protected:
    // This replaces Qt's own item drag, so the dialog sets the payload and the allowed action. The
    // row is passed, not the item, because the map is kept by row.
    void startDrag(Qt::DropActions) override {
        QTreeWidgetItem* item = currentItem();
        if (!item) return;
        const int row = indexOfTopLevelItem(item);
        if (source_) {
            dialog_.startSourceDrag(row);
        } else {
            dialog_.startTargetDrag(row);
        }
    }
    void dragEnterEvent(QDragEnterEvent* event) override { answer(event, event->position().toPoint()); }
    void dragMoveEvent(QDragMoveEvent* event) override { answer(event, event->position().toPoint()); }
    void dropEvent(QDropEvent* event) override {
        // The action set here is what the start method gets back from the drag runner: CopyAction
        // makes startSourceDrag set a map entry, LinkAction makes startTargetDrag clear one.
        const bool taken = source_ ? dialog_.dropOnSource(*event->mimeData()) : dialog_.dropOnTarget(*event->mimeData());
        if (taken) {
            event->setDropAction(source_ ? Qt::LinkAction : Qt::CopyAction);
            event->accept();
        } else {
            event->ignore();
        }
    }

private:
    void answer(QDropEvent* event, const QPoint& at) {
        if (!event->mimeData()->hasFormat(QString::fromUtf8(kCnvFieldFormat))) {
            event->ignore();
            return;
        }
        // A point below the last row has no item and gives row -1; dragOverTarget then keeps the
        // current row and still allows the copy.
        const Qt::DropAction action =
            source_ ? dialog_.dragOverSource() : dialog_.dragOverTarget(indexOfTopLevelItem(itemAt(at)));
        if (action == Qt::IgnoreAction) {
            event->ignore();
            return;
        }
        event->setDropAction(action);
        event->accept();
    }

    CFieldMatchDialog& dialog_;
    bool source_;
};

}  // namespace

// With a comma, a,"b,c",d gives a, "b,c" and d. An empty column between two separators is kept,
// but a separator at the very end adds none, because at then equals the line's size and the loop
// ends.
std::vector<std::string> RawDelimitedColumns(const std::string& line, char separator) {
    std::vector<std::string> columns;
    size_t at = 0;
    while (at < line.size()) {
        if (line[at] != '"') {
            const size_t end = line.find(separator, at);
            columns.push_back(line.substr(at, end == std::string::npos ? std::string::npos : end - at));
            if (end == std::string::npos) return columns;
            at = end + 1;
            continue;
        }
        // A quoted column runs to the quote before a separator or the line's end, doubled quotes
        // inside; it is kept with its quotes.
        size_t i = at + 1;
        bool closed = false;
        while (i < line.size()) {
            if (line[i] != '"') {
                ++i;
            } else if (i + 1 < line.size() && line[i + 1] == '"') {
                // A doubled quote is skipped as a pair, so its second half cannot be taken for the
                // closing one.
                i += 2;
            } else if (i + 1 == line.size() || line[i + 1] == separator) {
                closed = true;
                break;
            } else {
                // A quote followed by ordinary text does not close the column. In "a"b",c the
                // quote after a is passed over, and the one after b closes because the separator
                // follows it.
                ++i;
            }
        }
        if (!closed) {
            // With no closing quote the rest of the line, separators included, becomes one column.
            columns.push_back(line.substr(at));
            return columns;
        }
        columns.push_back(line.substr(at, i + 1 - at));
        if (i + 1 == line.size()) return columns;
        at = i + 2;
    }
    return columns;
}

std::string ShownColumnText(const std::string& raw) {
    // The length check keeps a lone quote from passing as both the opening and the closing one.
    if (raw.size() < 2 || raw.front() != '"' || raw.back() != '"') return raw;
    std::string shown;
    for (size_t i = 1; i + 1 < raw.size(); ++i) {
        shown += raw[i];
        // In "a""b" the quote at index 2 is copied and the one at 3 skipped, which gives a"b. The
        // bound on i + 2 keeps the closing quote from being paired with the one before it.
        if (raw[i] == '"' && i + 2 < raw.size() && raw[i + 1] == '"') ++i;
    }
    return shown;
}

// Titles 緯度 and 名称, in that order, give map[0] = 2 and map[2] = 1, with 0 in the other entries.
std::vector<int32_t> ColumnMapByTitles(const std::vector<std::string>& titles) {
    const std::vector<std::string> captions = targetCaptions();
    std::vector<int32_t> map(captions.size(), 0);
    const auto named = [&](const std::string& name) -> int32_t {
        // The search runs left to right, so of two equal titles the first wins; adding 1 leaves 0
        // free for no match.
        for (size_t c = 0; c < titles.size(); ++c)
            if (titles[c] == name) return static_cast<int32_t>(c + 1);
        return 0;
    };
    constexpr size_t kFirstNumbered = 13;  // テキスト1
    constexpr size_t kLockRow = 10;         // レコード, the lock flag
    for (size_t row = 0; row < captions.size(); ++row) {
        int32_t column = named(captions[row]);
        // The prefixed name is tried when the bare caption is missing. The test on row + 1 leaves
        // out the last caption, which has no number, so rows 13 to 42 qualify.
        if (column == 0 && row >= kFirstNumbered && row + 1 < captions.size())
            column = named("オプション" + captions[row]);
        if (column == 0 && row == kLockRow) column = named("ロックフラグ");
        map[row] = column;
    }
    return map;
}

std::vector<int32_t> TitleRowColumnMap(const std::string& sourcePath, int textFormat) {
    std::string bytes;
    if (!readSourceFile(sourcePath, bytes)) return {};
    const std::vector<std::string> lines = SplitTextLines(bytes);
    if (lines.empty()) return {};
    std::vector<std::string> titles;
    for (const std::string& raw : RawDelimitedColumns(lines.front(), textFormat == kTextCommaSeparated ? ',' : '\t'))
        titles.push_back(ShownColumnText(raw));
    std::vector<int32_t> map = ColumnMapByTitles(titles);
    // Empty stands for having no map; 44 zeros would look like a given map that sets nothing.
    if (std::all_of(map.begin(), map.end(), [](int32_t v) { return v == 0; })) map.clear();
    return map;
}

CFieldMatchDialog::CFieldMatchDialog(FieldMatchInput input, QWidget* parent)
    : QDialog(parent), input_(std::move(input)) {
    separator_ = input_.textFormat == kTextCommaSeparated ? ',' : '\t';
    setWindowTitle(QString::fromUtf8("フィールドの一致"));
    setFont(QFont(QString::fromUtf8("ＭＳ Ｐゴシック"), 9));

    auto* layout = new QVBoxLayout(this);
    auto* help = new QLabel(QString::fromUtf8(
        "左側のソースファイルからフィールドをドラッグし、右側の適切なフィールド位置でドロップします。"
        "右側のリストからフィールドを削除するには、削除するアイテムを左側のリストへドラッグします。"));
    help->setWordWrap(true);
    layout->addWidget(help);

    auto* groups = new QHBoxLayout;
    auto* from = new QGroupBox(QString::fromUtf8("インポート元："));
    auto* fromLayout = new QVBoxLayout(from);
    fromLayout->addWidget(new QLabel(QString::fromUtf8(input_.textFormat == kTextCommaSeparated ? "カンマ区切りテキスト"
                                                                                           : "タブ区切りテキスト")));
    fromLayout->addWidget(new QLabel(QString::fromStdString(input_.sourcePath)));
    auto* titleBox = new QCheckBox(QString::fromUtf8("先頭行にフィールド名を含む(&R)"));
    titleBox->setChecked(input_.titleRow);
    titleBox->setEnabled(false);
    fromLayout->addWidget(titleBox);
    auto* to = new QGroupBox(QString::fromUtf8("インポート先："));
    auto* toLayout = new QVBoxLayout(to);
    toLayout->addWidget(new QLabel(QString::fromUtf8("TorvekⅣデータベース")));
    toLayout->addWidget(new QLabel(QString::fromStdString(input_.targetPath)));
    auto* namesBox = new QCheckBox(QString::fromUtf8("先頭レコードにフィールド名を入れる(&F)"));
    namesBox->setEnabled(false);
    toLayout->addWidget(namesBox);
    groups->addWidget(from);
    groups->addWidget(to);
    layout->addLayout(groups);

    auto* lists = new QHBoxLayout;
    sourceList_ = new FieldList(*this, true);
    sourceList_->setHeaderLabels({QString::fromUtf8("フィールド"), QString::fromUtf8("値")});
    targetList_ = new FieldList(*this, false);
    targetList_->setHeaderLabels({QString::fromUtf8("フィールド"), QString::fromUtf8("元のフィールド")});
    for (QTreeWidget* list : {sourceList_, targetList_}) {
        list->setMinimumSize(270, 160);
        list->header()->setSectionResizeMode(QHeaderView::Stretch);
    }
    lists->addWidget(sourceList_);
    lists->addWidget(targetList_);
    layout->addLayout(lists);

    auto* buttons = new QHBoxLayout;
    previous_ = new QPushButton(QString::fromUtf8("< 前へ(&P)"));
    next_ = new QPushButton(QString::fromUtf8("次へ(&N) >"));
    auto* clear = new QPushButton(QString::fromUtf8("すべてｸﾘｱ(&C)"));
    auto* defaults = new QPushButton(QString::fromUtf8("既定値に戻す(&D)"));
    auto* ok = new QPushButton(QString::fromUtf8("OK"));
    auto* cancel = new QPushButton(QString::fromUtf8("ｷｬﾝｾﾙ"));
    ok->setDefault(true);
    connect(previous_, &QPushButton::clicked, this, [this] { showPrevious(); });
    connect(next_, &QPushButton::clicked, this, [this] { showNext(); });
    connect(clear, &QPushButton::clicked, this, [this] { clearAll(); });
    connect(defaults, &QPushButton::clicked, this, [this] { restoreDefaults(); });
    connect(ok, &QPushButton::clicked, this, [this] { accept(); });
    connect(cancel, &QPushButton::clicked, this, [this] { reject(); });
    for (QPushButton* b : {previous_, next_, clear, defaults}) buttons->addWidget(b);
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);

    // showMap sets text on existing rows, so the target rows must be there before it runs.
    for (const std::string& caption : targetCaptions())
        targetList_->addTopLevelItem(new QTreeWidgetItem(QStringList{QString::fromStdString(caption), QString()}));

    std::string firstLine;
    read_ = readLines(spotLines_, firstLine);
    if (read_) {
        // Row r of the source list stands for column r + 1 in the map. Without a title row the
        // names are the values of the first chosen line.
        names_ = RawDelimitedColumns(firstLine, separator_);
        // Names and values are shown as the user reads them: quoted ones without their quotes.
        for (std::string& name : names_) {
            name = ShownColumnText(name);
            sourceList_->addTopLevelItem(new QTreeWidgetItem(QStringList{QString::fromStdString(name), QString()}));
        }
    } else {
        spotLines_.clear();
    }
    previous_->setEnabled(false);
    next_->setEnabled(spotLines_.size() > 1);
    showLine();
    // This needs names_ filled, since the map holds only numbers. When the source was not read,
    // names_ is empty and no field shows a column.
    showMap(input_.givenMap);
    // A given map keeps its own length, so code that indexes working_ by row has to check the
    // bound first.
    working_ = input_.givenMap.empty() ? std::vector<int32_t>(kTargetRows, 0) : input_.givenMap;
}

bool CFieldMatchDialog::readLines(std::vector<std::string>& spotLines, std::string& firstLine) {
    std::string bytes;
    if (!readSourceFile(input_.sourcePath, bytes)) return false;
    const std::vector<std::string> lines = SplitTextLines(bytes);
    const std::vector<std::string> all = DelimitedSpotLines(lines, input_.titleRow);
    // A missing line is pushed as empty text, not skipped, so that position k in spotLines stays
    // the k-th chosen line, which current_ relies on.
    for (int32_t n : input_.chosenLines) {
        // A chosen line the file no longer has shows no values.
        spotLines.push_back(n >= 0 && static_cast<size_t>(n) < all.size() ? all[static_cast<size_t>(n)] : std::string());
    }
    if (input_.titleRow) {
        firstLine = lines.empty() ? std::string() : lines.front();
    } else {
        firstLine = spotLines.empty() ? std::string() : spotLines.front();
    }
    return true;
}

// Paging changes the value column alone; the names and the map stay as they are.
void CFieldMatchDialog::showLine() {
    std::vector<std::string> values;
    if (current_ >= 0 && static_cast<size_t>(current_) < spotLines_.size())
        values = RawDelimitedColumns(spotLines_[static_cast<size_t>(current_)], separator_);
    // Columns beyond the named ones have no row; rows beyond the line's columns show nothing.
    for (int row = 0; row < sourceList_->topLevelItemCount(); ++row) {
        const size_t i = static_cast<size_t>(row);
        sourceList_->topLevelItem(row)->setText(1, i < values.size() ? QString::fromStdString(ShownColumnText(values[i]))
                                                                      : QString());
    }
}

void CFieldMatchDialog::showMap(const std::vector<int32_t>& map) {
    for (int row = 0; row < targetList_->topLevelItemCount(); ++row) {
        const size_t i = static_cast<size_t>(row);
        const int32_t v = i < map.size() ? map[i] : 0;
        // With three names, entry 3 shows names_[2] and entry 4 shows nothing. An entry beyond the
        // names still stays in working_, since this method changes only the display.
        const bool named = v > 0 && static_cast<size_t>(v) <= names_.size();
        targetList_->topLevelItem(row)->setText(1, named ? QString::fromStdString(names_[static_cast<size_t>(v - 1)])
                                                         : QString());
    }
}

void CFieldMatchDialog::showPrevious() {
    if (current_ <= 0) return;
    --current_;
    next_->setEnabled(true);
    previous_->setEnabled(current_ > 0);
    showLine();
}

void CFieldMatchDialog::showNext() {
    // Adding 1 on the left, instead of subtracting it from the size, keeps an empty list from
    // wrapping round to a huge number.
    if (static_cast<size_t>(current_) + 1 >= spotLines_.size()) return;
    ++current_;
    previous_->setEnabled(true);
    next_->setEnabled(static_cast<size_t>(current_) + 1 < spotLines_.size());
    showLine();
}

void CFieldMatchDialog::clearAll() {
    for (int row = 0; row < targetList_->topLevelItemCount(); ++row) targetList_->topLevelItem(row)->setText(1, {});
    // The entries are zeroed and the length kept, because a later drop is recorded only if its row
    // is below working_.size().
    std::fill(working_.begin(), working_.end(), 0);
}

void CFieldMatchDialog::restoreDefaults() {
    // The defaults are the map the dialog was opened with, not a new match by titles. With none
    // given, the result is the same as clearAll.
    working_ = input_.givenMap.empty() ? std::vector<int32_t>(kTargetRows, 0) : input_.givenMap;
    showMap(input_.givenMap);
}

// In a unity batch GCC 12 takes the inlined copy of a short literal into the request's strings for
// one of more than PTRDIFF_MAX bytes (-Wstringop-overflow); the copies are a few bytes.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wstringop-overflow"
void CFieldMatchDialog::refuse(const char* text) {
    // A refused OK leaves no result behind, and the dialog stays open because accept does not go
    // on to QDialog::accept.
    output_.clear();
    ui::MessageBoxRequest request;
    request.text = text;
    request.caption = " ";  // a plain box: no caption, only OK
    request.buttons = ui::Buttons::Ok;
    request.icon = ui::Icon::None;
    ui::messageBox(request);
}
#pragma GCC diagnostic pop

void CFieldMatchDialog::accept() {
    // An entry that the map is too short to hold counts as unset.
    const auto entry = [this](int e) { return static_cast<size_t>(e) < working_.size() ? working_[e] : 0; };
    const bool anySet = std::any_of(working_.begin(), working_.end(), [](int32_t v) { return v != 0; });
    // Only the first failing check is told. With geocoding by address on and no field set, the
    // user is asked for the address, not told that the map is empty.
    if (input_.geocodeByAddress && entry(kAddressEntry) == 0) {
        refuse("住所地緯度経度変換を行うのに住所が設定されていません");
    } else if (input_.geocodeByZipCode && entry(kZipCodeEntry) == 0) {
        refuse("郵便番号緯度経度変換を行うのに郵便番号が設定されていません");
    } else if (!anySet) {
        refuse("変換先フィールドが設定されていません");
    } else {
        // The result is stored first because QDialog::accept emits accepted and finished, whose
        // receivers may read columnMap.
        output_ = working_;
        QDialog::accept();
    }
}

// ---- drags

void CFieldMatchDialog::startSourceDrag(int row) {
    QTreeWidgetItem* item = sourceList_->topLevelItem(row);
    if (!item) return;
    auto* data = new QMimeData;
    data->setData(QString::fromUtf8(kCnvFieldFormat), item->text(0).toUtf8());
    // This state is set before the runner starts because the over and drop methods read it during
    // the drag. targetRow_ is reset so that a row from an earlier drag cannot be taken for this
    // one's.
    dragList_ = DragList::Source;
    sourceRow_ = row;
    targetRow_ = -1;
    QDrag drag(sourceList_);
    drag.setMimeData(data);
    const Qt::DropAction done = ui::runDrag(drag, Qt::CopyAction, Qt::CopyAction);
    // dropOnTarget has set targetRow_ by now. Source row 2 dropped on target row 5 gives
    // working_[5] = 3, replacing what was there; other fields fed by column 3 keep it.
    if (done == Qt::CopyAction && sourceRow_ != -1 && targetRow_ != -1 &&
        static_cast<size_t>(targetRow_) < working_.size())
        working_[static_cast<size_t>(targetRow_)] = sourceRow_ + 1;
    dragList_ = DragList::None;
}

void CFieldMatchDialog::startTargetDrag(int row) {
    QTreeWidgetItem* item = targetList_->topLevelItem(row);
    if (!item) return;
    auto* data = new QMimeData;
    data->setData(QString::fromUtf8(kCnvFieldFormat), item->text(0).toUtf8());
    // The text is cleared through the current item below, so the dragged row is made current.
    // dragOverTarget does not move it, as it ignores drags that began in its own list.
    targetList_->setCurrentItem(item);
    dragList_ = DragList::Target;
    targetRow_ = row;
    QDrag drag(targetList_);
    drag.setMimeData(data);
    const Qt::DropAction done = ui::runDrag(drag, Qt::LinkAction, Qt::LinkAction);
    if (done == Qt::LinkAction) {
        if (QTreeWidgetItem* selected = targetList_->currentItem()) selected->setText(1, {});
        // The map entry goes together with the shown text: dragging row 5 out sets working_[5] to
        // 0. Otherwise OK would still import a column the list no longer shows.
        if (targetRow_ != -1 && static_cast<size_t>(targetRow_) < working_.size())
            working_[static_cast<size_t>(targetRow_)] = 0;
    }
    dragList_ = DragList::None;
}

Qt::DropAction CFieldMatchDialog::dragOverTarget(int row) {
    if (dragList_ == DragList::Target) return Qt::IgnoreAction;
    // The current item marks where the drop will land, since dropOnTarget is given no position.
    if (QTreeWidgetItem* item = targetList_->topLevelItem(row)) targetList_->setCurrentItem(item);
    return Qt::CopyAction;
}

bool CFieldMatchDialog::dropOnTarget(const QMimeData& data) {
    if (dragList_ == DragList::Target || !data.hasFormat(QString::fromUtf8(kCnvFieldFormat))) return false;
    QTreeWidgetItem* selected = targetList_->currentItem();
    // The row is left for startSourceDrag, which writes the map entry once the drag has ended;
    // here only the shown text changes.
    targetRow_ = selected ? targetList_->indexOfTopLevelItem(selected) : -1;
    if (selected) selected->setText(1, fieldText(data));
    return true;
}

Qt::DropAction CFieldMatchDialog::dragOverSource() {
    if (dragList_ == DragList::Source) return Qt::IgnoreAction;
    sourceList_->clearSelection();
    return Qt::LinkAction;
}

bool CFieldMatchDialog::dropOnSource(const QMimeData& data) {
    if (dragList_ == DragList::Source || !data.hasFormat(QString::fromUtf8(kCnvFieldFormat))) return false;
    const QList<QTreeWidgetItem*> selected = sourceList_->selectedItems();
    // No map entry is touched here: startTargetDrag clears it when the runner returns LinkAction.
    // The row is -1 when nothing is selected, as after dragOverSource.
    sourceRow_ = selected.isEmpty() ? -1 : sourceList_->indexOfTopLevelItem(selected.front());
    return true;
}

}  // namespace recgrid
