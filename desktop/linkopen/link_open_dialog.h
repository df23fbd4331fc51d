#pragma once
// LinkOpen's settings dialog: which program a tk map link opens. The radio buttons stand for the
// stored values "Torvek", "TorvekWeb" and "INetTorvek" (the last one disabled); with nothing stored
// Torvek's is checked, as links then open Torvek. OK stores the checked one in the product's
// "Common" key and closes; it is disabled while none is checked. A choice the settings file does
// not take is told (the file and why) and the dialog stays open.
#include <QDialog>
#include <QIcon>

#include <string>

class QAbstractButton;
class QButtonGroup;
class QPushButton;
class QRadioButton;

namespace linkopen {

inline constexpr const char* kAboutProgId = "qRC.Torvek.AboutDialogObject.5";
inline constexpr const char* kNoAboutText = "AboutDialogObjectの作成に失敗した";
inline constexpr const char* kAboutFailedText = "バージョン情報の表示 に失敗した";

// The program's own icon (16, 32 and 48 pixels): the suite's icon with an arrow that hands a link
// on. The program sets it as its application icon, which its windows and its About box show.
QIcon ProgramIcon();

class CLinkOpenDialog : public QDialog {
public:
    explicit CLinkOpenDialog(QWidget* parent = nullptr);

    // The stored value of the checked button; "" when none is checked.
    std::string CheckedValue() const;
    QRadioButton* RadioButton(int id) const;  // 1000, 1001 or 1002
    QPushButton* OkButton() const { return ok_; }
    QPushButton* CancelButton() const { return cancel_; }
    QPushButton* AboutButton() const { return about_; }

    void OnOK();
    void OnAbout();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QButtonGroup* choices_ = nullptr;
    QPushButton* ok_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QPushButton* about_ = nullptr;
};

}  // namespace linkopen
