#pragma once
// The two panes of ChartSetup's main window: the installed-map list and the prefectures of the
// selected map set.
#include <QTreeView>

#include <optional>
#include <string>

class QMimeData;
class QStandardItemModel;

namespace chartsetup {

class CChartSetupWnd;
class PrefListModel;

// A report list of the main window's splitter: single selection, whole rows, no editing. A
// command offered to the pane answers whether the pane handled it.
class CChartSetupView : public QTreeView {
public:
    explicit CChartSetupView(CChartSetupWnd& window);
    virtual bool HandleCommand(int id);
    // Whether the pane enables a command it handles; nothing for one it does not handle.
    virtual std::optional<bool> CommandEnabled(int id) const;

protected:
    void focusInEvent(QFocusEvent* event) override;
    CChartSetupWnd& window_;
};

// Told when the store refuses the list, before its file and why.
inline constexpr const char* kListNotSavedText = "参照先の一覧を保存できませんでした。";
// Told when a remove with the data leaves a file of the map set, before the file and why; the
// reference then stays (kReferenceKeptText after the reason).
inline constexpr const char* kDataNotErasedText = "地図データを消去できませんでした。";
inline constexpr const char* kReferenceKeptText = "参照先は一覧に残しました。";
// Told when the map set's files went but its emptied folder stays, before the folder and why.
inline constexpr const char* kFolderNotErasedText = "地図のフォルダを削除できませんでした。";

class CMapListView final : public CChartSetupView {
public:
    static constexpr const char* kDragFormat = "ChartSetup.Map.##";
    // Dialog answers of the remove command.
    enum RemoveChoice { kRemoveCancel = 0, kRemoveReference = 1, kRemoveWithData = 2 };

    explicit CMapListView(CChartSetupWnd& window);

    // Saves the list (when it changed) and fills the rows again; selects and shows `select`. A save
    // the store refuses is told with the store's file and why, and the rows show what the store
    // still holds, none selected: false then.
    bool RefreshList(std::optional<int> select = std::nullopt);
    std::optional<int> SelectedRow() const;
    bool HandleCommand(int id) override;
    std::optional<bool> CommandEnabled(int id) const override;
    // The row the drop band is drawn at, -1 for none.
    int IndicatorRow() const { return indicator_; }
    // Whether the band is at the row's top edge (else its bottom edge).
    bool IndicatorAtTop() const { return dragRow_ >= indicator_; }
    // Drags the selected row (the view starts it when the mouse moves with the button down).
    void startDrag(Qt::DropActions supportedActions) override;

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) override;
    // The current row is the selected one: the row the list shows as current (the first, once the
    // list has the keyboard) has its prefectures shown below without a click.
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;

private:
    void Move(int delta);
    void Remove();
    bool OwnDrag(const QMimeData* data) const;
    void setIndicator(int row);

    QStandardItemModel* model_ = nullptr;
    const QMimeData* dragData_ = nullptr;  // the data of the drag this view runs
    int dragRow_ = -1;
    int indicator_ = -1;
    bool refilling_ = false;  // rows go and come while RefreshList runs
};

class CPrefListView final : public CChartSetupView {
public:
    explicit CPrefListView(CChartSetupWnd& window);
    // The prefectures of the slot, or none to clear.
    void ShowEntry(std::optional<int> slot);
    const std::string& ShownPath() const { return path_; }
    // The codes of the rows, in order.
    std::vector<int> Codes() const;

private:
    PrefListModel* model_ = nullptr;
    std::string path_;
};

}  // namespace chartsetup
