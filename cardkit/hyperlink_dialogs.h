#pragma once
// The hyperlink edit dialog (the links of a card: files, web and mail addresses, other cards) and
// the spot select dialog (one record of the user's database for a card link).
#include "cardkit32_export.h"

#include <QDialog>

#include <string>

class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;

namespace cardkit {

class CHyperLinkList;

inline constexpr const char* kHyperLinkEditTitle = "ハイパーリンクの編集";
inline constexpr const char* kSpotSelectTitle = "スポットの選択";

class CARDKIT32_EXPORT CHyperLinkEditDialog : public QDialog {
public:
    explicit CHyperLinkEditDialog(QWidget* parent = nullptr);

    // The item's list (not owned): copied in now, written back on OK.
    void SetTarget(CHyperLinkList* target);
    CHyperLinkList* List() const { return list_; }
    QLineEdit* Edit() const { return edit_; }

    void OnAdd();
    void OnAddSpot();
    void OnDelete();
    void OnMoveUp();
    void OnMoveDown();
    // "...": an existing file (ui::chooseFiles), its full path into the edit.
    void OnBrowse();
    void accept() override;

private:
    CHyperLinkList* target_ = nullptr;
    CHyperLinkList* list_ = nullptr;
    QLineEdit* edit_ = nullptr;
};

class CARDKIT32_EXPORT CSpotSelectDialog : public QDialog {
public:
    explicit CSpotSelectDialog(QWidget* parent = nullptr);

    // Fills the record list from the table chosen: spots or figures.
    void OnTableChanged();
    void accept() override;

    QRadioButton* SpotButton() const { return spots_; }
    QRadioButton* FigureButton() const { return figures_; }
    QListWidget* RecordList() const { return records_; }

    int16_t GetRecordType() const { return recordType_; }
    int32_t GetRecordID() const { return recordId_; }
    const std::string& GetRecordName() const { return recordName_; }

private:
    QRadioButton* spots_ = nullptr;
    QRadioButton* figures_ = nullptr;
    QListWidget* records_ = nullptr;
    int16_t recordType_ = 1;
    int32_t recordId_ = -1;
    std::string recordName_;
};

}  // namespace cardkit
