#pragma once
// The user query editor "検索条件": the user composes a condition over table spot or table object
// of the open database as rows, saves it as a user query ("TKSpot/..." or "TKObject/..."), loads
// one back into rows and deletes one. Its save and load dialogs pick the name. All three run
// through ui::runDialog and ask through ui::messageBox, so tests drive them without a modal loop.
#include "recgrid/queryedit/query_rows.h"

#include <QDialog>

#include <functional>
#include <map>
#include <string>
#include <vector>

class QComboBox;
class QDateEdit;
class QTreeWidget;

namespace reclib {
class CMWDBInterface;
}

namespace recgrid {

// Control ids of the editor, as its dialog resource numbers them. The text edit box, the
// date panel's "～" and the currency panel's first "￥" have none there and get ids of their own.
namespace queryedit_id {
inline constexpr int Close = 1;
inline constexpr int TextEdit = 400;
inline constexpr int FieldList = 401;
inline constexpr int KeywordList = 402;
inline constexpr int TextOperator = 403;
inline constexpr int NumberOperator = 404;
inline constexpr int NumberFrom = 405;
inline constexpr int NumberTo = 406;
inline constexpr int DateOperator = 407;
inline constexpr int CurrencyOperator = 408;
inline constexpr int CurrencyFrom = 409;
inline constexpr int CurrencyTo = 410;
inline constexpr int SpotMode = 423;
inline constexpr int ObjectMode = 424;
inline constexpr int And = 425;
inline constexpr int Or = 426;
inline constexpr int Not = 440;
inline constexpr int AddRow = 442;
inline constexpr int ChangeRow = 443;
inline constexpr int DeleteRow = 444;
inline constexpr int Load = 445;
inline constexpr int Save = 446;
inline constexpr int DeleteQuery = 447;
inline constexpr int NumberTilde = 453;
inline constexpr int CurrencyTilde = 454;
inline constexpr int CurrencyToYen = 455;
inline constexpr int ConditionList = 467;
inline constexpr int DateFrom = 485;
inline constexpr int DateTo = 486;
inline constexpr int DateTilde = 490;
inline constexpr int CurrencyFromYen = 491;
}  // namespace queryedit_id

// The save dialog "クエリー保存": an editable combo of the mode's names. OK checks the name and
// hands it to the store function; the dialog closes only when that stored it.
class CQuerySaveDialog : public QDialog {
public:
    // store(name, exists) answers whether the query was stored.
    using Store = std::function<bool(const std::string& name, bool exists)>;
    CQuerySaveDialog(const std::vector<std::string>& names, Store store, QWidget* parent = nullptr);
    QComboBox* nameBox() const { return box_; }
    std::string name() const;
    void accept() override;

private:
    std::vector<std::string> names_;
    Store store_;
    QComboBox* box_;
};

// The load dialog "クエリー読み込み": a list of the mode's names, the first selected.
class CQueryLoadDialog : public QDialog {
public:
    explicit CQueryLoadDialog(const std::vector<std::string>& names, QWidget* parent = nullptr);
    QComboBox* nameBox() const { return box_; }
    std::string name() const;

private:
    QComboBox* box_;
};

class CQueryEditDialog : public QDialog {
public:
    explicit CQueryEditDialog(reclib::CMWDBInterface& connection, QWidget* parent = nullptr);

    bool spotMode() const { return spots_; }
    const std::string& queryName() const { return queryName_; }
    bool modified() const { return modified_; }
    const std::vector<QueryField>& fields() const { return fields_; }
    std::vector<QueryRow> rows() const;
    // A control by its id (null for an unknown id).
    QWidget* control(int id) const;

    // What the buttons do.
    void addRow();
    void changeRow();
    void deleteRow();
    // true when the save dialog stored the condition.
    bool saveQuery();
    void loadQuery();
    void deleteStoredQuery();
    void switchMode(bool spots);
    void closeEditor();
    void reject() override;

    // The names of the mode's stored queries, without the prefix.
    std::vector<std::string> storedNames() const;

private:
    void createControls();
    void reset();
    void chooseField(int index);
    void updateRangeControls();
    void updateButtons();
    void updateTitle();
    void onSelectionChanged();
    int currentRow() const;
    int shownItemType() const;
    QueryRow rowFromControls(bool first) const;
    void putRow(int index, const QueryRow& row);
    void appendRow(const QueryRow& row);
    void showRowInControls(const QueryRow& row);
    void fillRange(const QueryField& field);
    bool askToSave();
    template <class Call> auto withUserQuery(Call call);

    reclib::CMWDBInterface& connection_;
    bool spots_ = true;
    std::string queryName_;
    bool modified_ = false;
    bool filling_ = false;
    std::vector<QueryField> fields_;
    std::map<int, QWidget*> controls_;
    std::map<int, std::vector<QWidget*>> panels_;  // by item type
    QComboBox* fieldList_ = nullptr;
    QComboBox* keywordList_ = nullptr;
    QDateEdit* dateFrom_ = nullptr;
    QDateEdit* dateTo_ = nullptr;
    QTreeWidget* list_ = nullptr;
};

}  // namespace recgrid
