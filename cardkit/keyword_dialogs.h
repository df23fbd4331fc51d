#pragma once
// The keyword select dialog (the keywords of a card, chosen from the database's keyword table) and
// the keyword table dialog (the table itself). Both take the keywords of the most recently made
// card document.
#include "cardkit32_export.h"

#include <QDialog>

#include <string>
#include <vector>

class QLineEdit;
class QListWidget;
class QPushButton;

namespace cardkit {

inline constexpr const char* kKeywordSelectTitle = "キーワードの選択";
inline constexpr const char* kKeywordTableTitle = "キーワードテーブルの編集";
inline constexpr const char* kMsgKeywordTooLong = "キーワードの長さが%dバイトを超えるので、\n追加できません。";

class CARDKIT32_EXPORT CKeywordSelectDialog : public QDialog {
public:
    explicit CKeywordSelectDialog(QWidget* parent = nullptr);

    void SetKeywordText(const std::string& text);
    const std::string& GetKeywordText() const { return keywords_; }
    void SetMaxLength(int bytes) { maxLength_ = bytes; }

    // Adds a keyword to the selected list: true when it is there afterwards, false (after the
    // message) when the comma-joined text would pass the maximum length.
    bool AddSelected(const std::string& word);
    // The buttons' reactions, also driven directly by the tests.
    void OnSelect();
    void OnRelease();
    void OnAddToTable();
    void OnEditTable();
    void OnTextChanged();
    void OnTableDoubleClick(int row);
    void FillTable();
    void UpdateButtons();

    QListWidget* TableList() const { return table_; }
    QListWidget* SelectedList() const { return selected_; }
    QLineEdit* Edit() const { return edit_; }
    QPushButton* SelectButton() const { return select_; }
    QPushButton* ReleaseButton() const { return release_; }
    QPushButton* AddButton() const { return add_; }

    void accept() override;

private:
    void showEvent(QShowEvent* event) override;
    void Fill();

    std::string keywords_;
    int maxLength_ = 255;
    bool filled_ = false;
    QListWidget* table_ = nullptr;
    QListWidget* selected_ = nullptr;
    QLineEdit* edit_ = nullptr;
    QPushButton* select_ = nullptr;
    QPushButton* release_ = nullptr;
    QPushButton* add_ = nullptr;
    QPushButton* editTable_ = nullptr;
};

class CARDKIT32_EXPORT CKeywordTableDialog : public QDialog {
public:
    explicit CKeywordTableDialog(QWidget* parent = nullptr);

    void OnAdd();
    void OnDelete();
    void OnTextChanged();
    void UpdateButtons();

    QListWidget* List() const { return list_; }
    QLineEdit* Edit() const { return edit_; }
    QPushButton* AddButton() const { return add_; }
    QPushButton* DeleteButton() const { return delete_; }

    // Without a card document the dialog stays open; else the removed keywords leave the table and
    // the listed ones are added.
    void accept() override;

private:
    std::vector<std::string> removed_;
    QListWidget* list_ = nullptr;
    QLineEdit* edit_ = nullptr;
    QPushButton* add_ = nullptr;
    QPushButton* delete_ = nullptr;
};

}  // namespace cardkit
