#pragma once
// The dialog that names a map shortcut for the favourites menu and chooses its scale: the twelve
// scale levels a shortcut can record, and the caller's own scale when it is none of them.
#include <QDialog>
#include <QPixmap>

#include <cstdint>
#include <string>

class QComboBox;
class QLabel;
class QLineEdit;

namespace torvek {

class CAddFavoriteDlg : public QDialog {
public:
    static constexpr int kTemplateId = 1064;
    static constexpr int kIdName = 1065;
    static constexpr int kIdScale = 1066;
    static constexpr int kIconId = 186;

    explicit CAddFavoriteDlg(QWidget* parent = nullptr);

    // Set before the run; read back after OK (Cancel leaves them as they were).
    std::string name;
    int32_t realScale = 0;

    // Fills the controls from the members, then runs modally: QDialog::Accepted after OK.
    int DoModal();
    // The controls from the members (DoModal does this first).
    void OnInitDialog();
    // OK: the name checked (a refused one keeps the dialog open with its text), then the members set.
    void OnOK();

    QLineEdit* NameEdit() const { return nameEdit_; }
    QComboBox* ScaleBox() const { return scaleBox_; }
    QLabel* IconLabel() const { return icon_; }

    void accept() override { OnOK(); }

private:
    QLineEdit* nameEdit_;
    QComboBox* scaleBox_;
    QLabel* icon_;
};

// The characters a favourite's name cannot hold (it becomes a file name).
inline constexpr const char* kFavoriteNameForbidden = "\\/:,;*?\"<>|";
// The dialog's icon, a favourites folder with a star being added, 32 by 32 pixels.
QPixmap AddFavoriteIcon();

}  // namespace torvek
