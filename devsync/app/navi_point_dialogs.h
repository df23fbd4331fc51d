#pragma once
// The dialogs of the navigation export's points page: the point information dialog
// ("地点情報設定") over NaviPointDialogModel, and the two pickers it and the page open, the mark
// picker ("マーク選択", the 49 marks a user may give) and the 3-D mark picker ("立体マーク選択", the
// 35 3-D marks named for the model). The rules live in the models; these only show them.
//
// Every dialog runs through ui::runDialog, so tests answer it with the dialog hook.
#include "devsync/app/navi_point_dialog_model.h"

#include <QDialog>

#include <cstdint>
#include <optional>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace devsync {

// The marks a user may choose: 0 to 48 (49 to 53 belong to the avoid points).
inline constexpr int kNaviChoosableMarks = 49;

class CNaviMarkDlg : public QDialog {
public:
    CNaviMarkDlg(int32_t mark, QWidget* parent = nullptr);
    // One icon per mark, labelled with its two-digit number; the current one selected.
    QListWidget* List() const { return list_; }
    // The selected mark (the one given when none is selected).
    int32_t Mark() const;

private:
    QListWidget* list_ = nullptr;
    int32_t given_;
};

class CNavi3dMarkDlg : public QDialog {
public:
    CNavi3dMarkDlg(int32_t mark3d, int model, QWidget* parent = nullptr);
    QListWidget* List() const { return list_; }
    int32_t Mark3d() const;

private:
    QListWidget* list_ = nullptr;
    int32_t given_;
};

// The pickers run over `parent`: the chosen mark, nothing when cancelled.
std::optional<int32_t> ChooseNaviMark(QWidget* parent, int32_t current);
std::optional<int32_t> ChooseNavi3dMark(QWidget* parent, int32_t current, int model);

class CNaviPointDlg : public QDialog {
public:
    enum ControlId : int {
        kIdMark = 1000,
        kIdMark3d = 1001,
        kIdName = 1008,
        kIdReading = 1009,
        kIdPhone = 1010,
        kIdHome = 1017,
        kIdAvoid = 1018,
        kIdSound = 1019,
        kIdAvoidNumber = 1020,
    };

    explicit CNaviPointDlg(NaviPointDialogModel model, QWidget* parent = nullptr);

    const NaviPointDialogModel& Model() const { return model_; }
    QLineEdit* NameEdit() const { return name_; }
    QLineEdit* ReadingEdit() const { return reading_; }
    QLineEdit* PhoneEdit() const { return phone_; }
    QPushButton* MarkButton() const { return mark_; }
    QPushButton* Mark3dButton() const { return mark3d_; }
    QComboBox* SoundList() const { return sound_; }
    QCheckBox* HomeBox() const { return home_; }
    QCheckBox* AvoidBox() const { return avoid_; }
    QComboBox* AvoidNumberList() const { return number_; }

    // OK: an empty name keeps the dialog open (after its message).
    void accept() override;

private:
    // Every control from the model.
    void Show();
    void Edited(QLineEdit* edit, void (NaviPointDialogModel::*set)(const std::string&));

    NaviPointDialogModel model_;
    QLineEdit* name_ = nullptr;
    QLineEdit* reading_ = nullptr;
    QLineEdit* phone_ = nullptr;
    QPushButton* mark_ = nullptr;
    QPushButton* mark3d_ = nullptr;
    QComboBox* sound_ = nullptr;
    QCheckBox* home_ = nullptr;
    QCheckBox* avoid_ = nullptr;
    QComboBox* number_ = nullptr;
};

}  // namespace devsync
