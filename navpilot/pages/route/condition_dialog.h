#pragma once
// CConditionDialog: the small modal dialog in which the condition panel edits one part of the
// search condition: the radius (kind 0, one row chosen), the prefectures (1), the genres (2) or the
// Town Page genres (3) (rows checked). OK writes the dialog's choice into the condition; Cancel
// changes nothing. Made for one DoModal, run through the modal-dialog runner. GUI thread only.
#include <QDialog>

#include <cstdint>

class QListWidget;
class QPushButton;

namespace navpilot {

class CConditionPanel;
class SearchConditionModel;

enum ConditionDialogKind : int32_t {
    kConditionRadius = 0,
    kConditionPrefectures = 1,
    kConditionGenres = 2,
    kConditionTownPageGenres = 3,
};

// The controls' names (their template IDs).
inline constexpr int32_t kConditionCheckListId = 1164;
inline constexpr int32_t kConditionPlainListId = 1165;

class CConditionDialog : public QDialog {
public:
    CConditionDialog(QWidget* parent, const CConditionPanel& panel, SearchConditionModel& condition, int32_t kind);

    // 1 (OK) or 2 (Cancel).
    int DoModal();

    int32_t GetKind() const { return kind_; }
    QListWidget* GetCheckList() const { return checkList_; }
    QListWidget* GetPlainList() const { return plainList_; }
    QPushButton* GetOkButton() const { return ok_; }
    QPushButton* GetCancelButton() const { return cancel_; }

    void accept() override;

protected:
    // The kind's list filled and its title, then the condition's choice preset.
    bool OnInitDialog();
    void OnOK();

private:
    const CConditionPanel& panel_;
    SearchConditionModel& condition_;
    int32_t kind_;
    QListWidget* checkList_ = nullptr;
    QListWidget* plainList_ = nullptr;
    QPushButton* ok_ = nullptr;
    QPushButton* cancel_ = nullptr;
};

}  // namespace navpilot
