#pragma once
// The two modal dialogs over one spot kind: the kind properties dialog "種別のプロパティ" (name,
// memo and icon of a kind, filled and read by its caller) and, opened from it, the kind icon
// selection dialog "種別アイコン選択" that lists every stored icon, registers a new one from an
// .ico file and deletes an icon nothing uses. Only the icon dialog writes: registering and
// deleting change table icon at once, and Cancel does not take that back.
#include <QDialog>

#include <cstdint>
#include <span>
#include <string>
#include <vector>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTabWidget;

namespace reclib {
class CAttribTable;
}

namespace recgrid {

// Icon ids below this one are the database's own icons and are never deleted.
inline constexpr int32_t kFirstUserIconId = 172;

// The bytes an .ico file gives the icon table: everything after its directory. Empty when the file
// is not an icon file the suite can show: reserved 0, type 1, at least one image, every directory
// entry inside the file and a first image the icon decoder reads (a PNG-compressed one is refused).
std::vector<uint8_t> iconDataOfIconFile(std::span<const uint8_t> file);

class CAttribIconDialog : public QDialog {
public:
    CAttribIconDialog(QWidget* parent, reclib::CAttribTable& kinds);

    // The chosen icon: the one given, or after OK the selected one.
    void setIconId(int32_t id);
    int32_t iconId() const { return iconId_; }

    // "ｱｲｺﾝ登録" (an .ico file asked through ui::chooseFiles) and "ｱｲｺﾝ削除" as the buttons run them.
    void registerIcon();
    void deleteIcon();

    QListWidget* iconList() const { return list_; }
    QPushButton* registerButton() const { return register_; }
    QPushButton* deleteButton() const { return delete_; }
    const std::vector<int32_t>& iconIds() const { return ids_; }

    void accept() override;

private:
    void rebuild();
    void appendItem(int position);
    void updateDeleteButton();
    bool deletable(int32_t id);

    reclib::CAttribTable& kinds_;
    QListWidget* list_ = nullptr;
    QPushButton* register_ = nullptr;
    QPushButton* delete_ = nullptr;
    std::vector<int32_t> ids_;
    int32_t iconId_ = 0;
};

class CAttribPropDialog : public QDialog {
public:
    CAttribPropDialog(QWidget* parent, reclib::CAttribTable& kinds);

    void setName(const std::string& name);
    void setMemo(const std::string& memo);
    void setIconId(int32_t id);
    const std::string& name() const { return name_; }
    const std::string& memo() const { return memo_; }
    int32_t iconId() const { return iconId_; }

    // "アイコンの変更...": the icon dialog over the current icon; OK there shows its choice.
    void changeIcon();

    QTabWidget* tabs() const { return tabs_; }
    QLabel* iconLabel() const { return icon_; }
    QLineEdit* nameEdit() const { return nameEdit_; }
    QLineEdit* memoEdit() const { return memoEdit_; }
    QPushButton* changeButton() const { return change_; }

    void accept() override;

private:
    void showIcon();

    reclib::CAttribTable& kinds_;
    QTabWidget* tabs_ = nullptr;
    QLabel* icon_ = nullptr;
    QLineEdit* nameEdit_ = nullptr;
    QLineEdit* memoEdit_ = nullptr;
    QPushButton* change_ = nullptr;
    std::string name_;
    std::string memo_;
    int32_t iconId_ = 0;
};

}  // namespace recgrid
