/*
 * Lets the user build a search as a list of condition rows and keep it as a stored query, in
 * either spot or object mode. The chosen field decides which operator and value controls show;
 * these become a row of texts, and selecting a row turns it back into control settings. The list
 * widget's texts are the only copy of the rows, built into a condition on saving and read back
 * from SQL on loading. The mode picks the table, name prefix and query object, and a filling flag
 * keeps handlers quiet during programmatic changes.
 */
#include "recgrid/queryedit/query_edit_dialog.h"

#include "recgrid/engine/recgrid_ids.h"

#include "geostore/gdi/font_faces.h"
#include "platform/art/art.h"
#include "platform/dao/database.h"
#include "platform/framework/clock.h"
#include "platform/ui/message_box.h"
#include "platform/ui/runners.h"
#include "reclib/mw_query.h"
#include "reclib/mwdb_interface.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace recgrid {

namespace id = queryedit_id;

namespace {

// The editor's pictures at the icon grid's 16 pixels: the condition rows' funnel (icon 311) and
// the row buttons' lists with what each does to them (icons 913, 911, 912).
QIcon pictureIcon(const char* name) { return QIcon(QPixmap::fromImage(art::picture(name, 16, 16))); }

// Exclusive limit, tested with >= when a query is stored: a length of 1023 passes and 1024 is
// refused.
constexpr int32_t kLongestSql = 1024;

QString qs(const std::string& s) { return QString::fromStdString(s); }
std::string ss(const QString& s) { return s.toStdString(); }

// The face substitutions are installed before the font is asked for by name. The size is in
// pixels, not points, to match the dialog's fixed pixel layout.
QFont dialogFont() {
    geostore::gdi::installJapaneseFaceSubstitutions();
    QFont font(QString::fromUtf8(geostore::gdi::kDefaultFaceName));
    font.setPixelSize(12);
    font.setWeight(QFont::Normal);
    return font;
}

// Only IDOK counts as consent, so any other way out of the box means no.
bool askOkCancel(const std::string& text, const std::string& caption = {}) {
    return ui::messageBox({text, caption, ui::Buttons::OkCancel, ui::Icon::Warning}) == ui::IDOK;
}

void refuse(const std::string& text) {
    ui::beep(ui::Icon::Warning);
    ui::messageBox(text, ui::Buttons::Ok, ui::Icon::Warning);
}

// A zero date, or one that cannot be split into parts, becomes today, so the date edits always
// have something to show.
QDate qdate(const com::Date& d) {
    const auto parts = com::splitDate(d.value);
    if (d.value == 0 || !parts) {
        const auto now = framework::localDateTime();
        return QDate(now.year, now.month, now.day);
    }
    return QDate(parts->year, parts->month, parts->day);
}

// Shared body of the save and load dialogs. The widgets are children of the dialog and die with
// it, so the returned pointer must not be deleted.
QComboBox* nameCombo(QDialog* dialog, const std::vector<std::string>& names, bool editable) {
    auto* box = new QComboBox(dialog);
    box->setEditable(editable);
    for (const auto& n : names) box->addItem(qs(n));
    auto* buttons = new QDialogButtonBox(dialog);
    buttons->addButton(QDialogButtonBox::Ok);
    buttons->addButton(QStringLiteral("ｷｬﾝｾﾙ"), QDialogButtonBox::RejectRole);
    // accept is virtual, so although the base member is named here, OK in the save dialog runs
    // CQuerySaveDialog::accept with its checks.
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    auto* layout = new QVBoxLayout(dialog);
    layout->addWidget(box);
    layout->addWidget(buttons);
    dialog->setFont(dialogFont());
    return box;
}

}  // namespace

// ---- save and load dialogs

CQuerySaveDialog::CQuerySaveDialog(const std::vector<std::string>& names, Store store, QWidget* parent)
    : QDialog(parent), names_(names), store_(std::move(store)) {
    setWindowTitle(QStringLiteral("クエリー保存"));
    box_ = nameCombo(this, names, true);
    // Adding items to an empty combo selects the first one. Clearing both index and text makes the
    // user type or pick a name instead of being offered an overwrite at once.
    box_->setCurrentIndex(-1);
    box_->setEditText({});
}

std::string CQuerySaveDialog::name() const { return ss(box_->currentText()); }

// Each early return leaves the dialog open, so the user can correct the name or cancel. It closes
// as accepted only after a name was given, any overwrite was confirmed and the store callback, if
// there is one, returned true.
void CQuerySaveDialog::accept() {
    const std::string typed = name();
    if (typed.empty()) {
        refuse("クエリー名称を入力して下さい");
        return;
    }
    // The comparison is exact, case included, and runs against the names handed to the
    // constructor. The result also tells the callback whether to update an existing query or
    // create a new one.
    const bool exists = std::find(names_.begin(), names_.end(), typed) != names_.end();
    if (exists && !askOkCancel("上書き保存しますか？")) return;
    if (store_ && !store_(typed, exists)) return;
    QDialog::accept();
}

CQueryLoadDialog::CQueryLoadDialog(const std::vector<std::string>& names, QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("クエリー読み込み"));
    box_ = nameCombo(this, names, false);
    box_->setCurrentIndex(names.empty() ? -1 : 0);
}

// Index -1, as with an empty list, gives an empty name, which loadQuery takes as nothing to load.
std::string CQueryLoadDialog::name() const { return box_->currentIndex() < 0 ? std::string() : ss(box_->currentText()); }

// ---- the editor

CQueryEditDialog::CQueryEditDialog(reclib::CMWDBInterface& connection, QWidget* parent)
    : QDialog(parent), connection_(connection) {
    createControls();
    updateTitle();
    reset();
}

// Runs the call on the query object of the current mode. The callable takes auto& so that it can
// be compiled against both getters, and it must return the same type for both, because the return
// type is deduced from two return statements.
template <class Call> auto CQueryEditDialog::withUserQuery(Call call) {
    if (spots_) return call(connection_.GetUserSpotQuery());
    return call(connection_.GetUserObjectQuery());
}

// Returns null for an id that was not registered. Callers here use the result unchecked, so an id
// has to go through place in createControls before any method asks for it.
QWidget* CQueryEditDialog::control(int controlId) const {
    const auto it = controls_.find(controlId);
    return it == controls_.end() ? nullptr : it->second;
}

void CQueryEditDialog::createControls() {
    setFont(dialogFont());
    setFixedSize(315, 350);
    // Takes the four edges, not a size: 10, 10, 90, 30 gives a widget 80 wide and 20 high. It also
    // registers the widget under its id, which is what control searches.
    const auto place = [this](int controlId, QWidget* w, int l, int t, int r, int b) {
        w->setGeometry(l, t, r - l, b - t);
        controls_[controlId] = w;
        return w;
    };
    const auto label = [this](const char* text) {
        auto* l = new QLabel(QString::fromUtf8(text), this);
        l->setAlignment(Qt::AlignCenter);
        return l;
    };
    const auto operators = [this](int itemType) {
        auto* box = new QComboBox(this);
        for (const auto& t : operatorTexts(itemType)) box->addItem(qs(t));
        return box;
    };
    const auto editableCombo = [this] {
        auto* box = new QComboBox(this);
        box->setEditable(true);
        return box;
    };
    // Unlike place, this takes a left edge, a top edge and a width, with the height fixed at 24:
    // 10, 100, 30 covers x 10 to 40 and y 100 to 124.
    const auto button = [&](int controlId, const QString& text, int l, int t, int w) {
        auto* b = new QPushButton(text, this);
        place(controlId, b, l, t, l + w, t + 24);
        return b;
    };

    // Mode and connective.
    auto* spotMode = new QRadioButton(QStringLiteral("スポット"), this);
    auto* objectMode = new QRadioButton(QStringLiteral("図形"), this);
    place(id::SpotMode, spotMode, 10, 10, 90, 30);
    place(id::ObjectMode, objectMode, 95, 10, 160, 30);
    // Radio buttons with one parent exclude each other by default. Without separate groups for
    // mode and connective, choosing OR would uncheck the spot or object button.
    auto* modes = new QButtonGroup(this);
    modes->addButton(spotMode);
    modes->addButton(objectMode);
    spotMode->setChecked(true);
    auto* notBox = new QCheckBox(QStringLiteral("NOT"), this);
    auto* andJoin = new QRadioButton(QStringLiteral("AND"), this);
    auto* orJoin = new QRadioButton(QStringLiteral("OR"), this);
    place(id::Not, notBox, 140, 45, 190, 65);
    place(id::And, andJoin, 195, 45, 250, 65);
    place(id::Or, orJoin, 255, 45, 305, 65);
    auto* joins = new QButtonGroup(this);
    joins->addButton(andJoin);
    joins->addButton(orJoin);
    andJoin->setChecked(true);

    // The field list and the four panels.
    fieldList_ = new QComboBox(this);
    place(id::FieldList, fieldList_, 10, 45, 130, 65);
    auto* textEdit = new QLineEdit(this);
    place(id::TextEdit, textEdit, 10, 70, 200, 90);
    // Shares its rectangle with the text edit above; chooseField shows one of the two, depending
    // on the field.
    keywordList_ = new QComboBox(this);
    place(id::KeywordList, keywordList_, 10, 70, 200, 90);
    place(id::TextOperator, operators(kItemText), 205, 70, 305, 90);
    place(id::NumberOperator, operators(kItemNumber), 10, 70, 60, 90);
    place(id::NumberFrom, editableCombo(), 70, 70, 180, 90);
    place(id::NumberTilde, label(kRangeMark), 180, 75, 195, 95);
    place(id::NumberTo, editableCombo(), 195, 70, 305, 90);
    place(id::DateOperator, operators(kItemDate), 10, 70, 85, 90);
    dateFrom_ = new QDateEdit(this);
    dateTo_ = new QDateEdit(this);
    for (QDateEdit* d : {dateFrom_, dateTo_}) {
        d->setDisplayFormat(QStringLiteral("yyyy/MM/dd"));
        d->setCalendarPopup(true);
    }
    place(id::DateFrom, dateFrom_, 90, 70, 190, 90);
    place(id::DateTilde, label(kRangeMark), 190, 75, 205, 95);
    place(id::DateTo, dateTo_, 205, 70, 305, 90);
    place(id::CurrencyOperator, operators(kItemCurrency), 10, 70, 70, 90);
    place(id::CurrencyFromYen, label("￥"), 70, 75, 85, 95);
    place(id::CurrencyFrom, editableCombo(), 85, 70, 175, 90);
    place(id::CurrencyTilde, label(kRangeMark), 180, 75, 195, 95);
    place(id::CurrencyToYen, label("￥"), 200, 75, 215, 95);
    place(id::CurrencyTo, editableCombo(), 215, 70, 305, 90);
    // Maps each item type to the widgets that belong to it. The four panels overlap in the same
    // strip of the dialog, so a new control in that strip must be listed here or chooseField will
    // never hide it.
    panels_[kItemText] = {textEdit, keywordList_, control(id::TextOperator)};
    panels_[kItemNumber] = {control(id::NumberOperator), control(id::NumberFrom), control(id::NumberTilde),
                            control(id::NumberTo)};
    panels_[kItemDate] = {control(id::DateOperator), dateFrom_, control(id::DateTilde), dateTo_};
    panels_[kItemCurrency] = {control(id::CurrencyOperator), control(id::CurrencyFromYen), control(id::CurrencyFrom),
                              control(id::CurrencyTilde), control(id::CurrencyToYen), control(id::CurrencyTo)};

    // Buttons.
    auto* add = button(id::AddRow, {}, 10, 100, 30);
    auto* change = button(id::ChangeRow, {}, 45, 100, 30);
    auto* remove = button(id::DeleteRow, {}, 80, 100, 30);
    add->setIcon(pictureIcon("controls/add"));
    change->setIcon(pictureIcon("controls/change"));
    remove->setIcon(pictureIcon("controls/delete"));
    add->setToolTip(QStringLiteral("追加"));
    change->setToolTip(QStringLiteral("変更"));
    remove->setToolTip(QStringLiteral("削除"));
    button(id::Load, QStringLiteral("読み込み"), 125, 100, 60);
    button(id::Save, QStringLiteral("保存"), 190, 100, 55);
    button(id::DeleteQuery, QStringLiteral("削除"), 250, 100, 55);
    button(id::Close, QStringLiteral("閉じる"), 235, 320, 70);

    // The condition list.
    list_ = new QTreeWidget(this);
    place(id::ConditionList, list_, 5, 158, 310, 312);
    list_->setRootIsDecorated(false);
    list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    list_->setIconSize(QSize(16, 16));
    list_->setHeaderLabels({QStringLiteral("検索項目"), QStringLiteral("項目タイプ"), QStringLiteral("演算子"),
                            QStringLiteral("検索処理"), QStringLiteral("検索内容")});
    list_->header()->setSectionsMovable(true);
    // The third column takes what the division by five leaves over. For a viewport of 300, w is 60
    // and the widths are 60, 75, 45, 60 and 60, which add up to 300. No column starts narrower
    // than 20.
    const int w = list_->viewport()->width() / 5;
    const int client = list_->viewport()->width();
    const int widths[] = {w, 5 * w / 4, client - 5 * w + 3 * w / 4, w, w};
    for (int c = 0; c < 5; ++c) list_->setColumnWidth(c, std::max(widths[c], 20));

    // Wiring.
    connect(fieldList_, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (!filling_) chooseField(index);
    });
    // The text operator is left out because text conditions have no upper bound to switch on or
    // off.
    for (int op : {id::NumberOperator, id::DateOperator, id::CurrencyOperator}) {
        connect(static_cast<QComboBox*>(control(op)), &QComboBox::currentIndexChanged, this,
                [this] { updateRangeControls(); });
    }
    connect(add, &QPushButton::clicked, this, [this] { addRow(); });
    connect(change, &QPushButton::clicked, this, [this] { changeRow(); });
    connect(remove, &QPushButton::clicked, this, [this] { deleteRow(); });
    connect(static_cast<QPushButton*>(control(id::Load)), &QPushButton::clicked, this, [this] { loadQuery(); });
    connect(static_cast<QPushButton*>(control(id::Save)), &QPushButton::clicked, this, [this] { saveQuery(); });
    connect(static_cast<QPushButton*>(control(id::DeleteQuery)), &QPushButton::clicked, this,
            [this] { deleteStoredQuery(); });
    connect(static_cast<QPushButton*>(control(id::Close)), &QPushButton::clicked, this, [this] { closeEditor(); });
    // clicked comes from user action and not from setChecked, so the setChecked call inside
    // switchMode does not lead back into it.
    connect(spotMode, &QRadioButton::clicked, this, [this] { switchMode(true); });
    connect(objectMode, &QRadioButton::clicked, this, [this] { switchMode(false); });
    connect(list_, &QTreeWidget::itemSelectionChanged, this, [this] {
        if (!filling_) onSelectionChanged();
    });
}

// Lists the stored queries of the current mode with the prefix removed. A name that is nothing but
// the prefix is skipped, and without a database the list is empty.
std::vector<std::string> CQueryEditDialog::storedNames() const {
    std::vector<std::string> out;
    dao::Database* database = nullptr;
    if (connection_.GetDaoDatabase(database) != reclib::kOk || !database) return out;
    const std::string prefix = UserQueryPrefix(spots_);
    try {
        for (const auto& name : database->queryNames()) {
            if (name.starts_with(prefix) && name.size() > prefix.size()) out.push_back(name.substr(prefix.size()));
        }
    } catch (const std::exception&) {
        // Names collected before the failure are dropped too, so callers get a full list or none.
        out.clear();
    }
    return out;
}

// Empties the editor for the current mode and refills the field list from that mode's table. It
// leaves queryName_ and the title alone, so callers that drop the loaded query clear those first.
void CQueryEditDialog::reset() {
    filling_ = true;
    fieldList_->clear();
    if (spots_) {
        fields_ = offeredFields(connection_.GetSpotTable(), true);
    } else {
        fields_ = offeredFields(connection_.GetObjectTable(), false);
    }
    for (const auto& f : fields_) fieldList_->addItem(qs(f.caption));
    fieldList_->setCurrentIndex(fields_.empty() ? -1 : 0);
    list_->clear();
    // The flag is lowered before the single explicit chooseField call, which replaces the calls
    // the signals would have made while the combo was cleared and refilled.
    filling_ = false;
    chooseField(fieldList_->currentIndex());
    updateButtons();
    control(id::Load)->setEnabled(!storedNames().empty());
    control(id::Save)->setEnabled(false);
    control(id::DeleteQuery)->setEnabled(false);
    modified_ = false;
}

void CQueryEditDialog::updateTitle() {
    const QString mode = spots_ ? QStringLiteral("スポット") : QStringLiteral("図形");
    const std::string prefix = UserQueryPrefix(spots_);
    const std::string shown = queryName_.starts_with(prefix) ? queryName_.substr(prefix.size()) : queryName_;
    // Both values go in through one arg call, so a query name that itself contains a marker such
    // as %1 is not substituted again.
    setWindowTitle(QStringLiteral("検索条件(%1/%2)").arg(mode, qs(shown)));
}

// Falls back to the text type when no field is selected, the same choice chooseField makes.
int CQueryEditDialog::shownItemType() const {
    const int index = fieldList_->currentIndex();
    if (index < 0 || index >= static_cast<int>(fields_.size())) return kItemText;
    return fields_[static_cast<size_t>(index)].itemType;
}

// Shows the panel of the field's type, then fills its values from the database. With an index
// outside the fields, the text panel is shown and nothing is filled. Because the values are
// overwritten, a row's own values must be put in after this call.
void CQueryEditDialog::chooseField(int index) {
    const int type = (index >= 0 && index < static_cast<int>(fields_.size())) ? fields_[static_cast<size_t>(index)].itemType
                                                                              : kItemText;
    for (auto& [panelType, widgets] : panels_) {
        for (QWidget* w : widgets) w->setVisible(panelType == type);
    }
    if (index < 0 || index >= static_cast<int>(fields_.size())) return;
    const QueryField& field = fields_[static_cast<size_t>(index)];
    if (type == kItemText) {
        // The loop above has just made the whole text panel visible, both the edit and the keyword
        // list, so one of them has to be hidden again.
        const bool keyword = field.name == "keyword";
        control(id::TextEdit)->setVisible(!keyword);
        keywordList_->setVisible(keyword);
        if (keyword) {
            keywordList_->clear();
            auto& keywords = connection_.GetKeywordTable();
            int32_t count = 0;
            keywords.GetRecordNum(count);
            for (int32_t i = 0; i < count; ++i) {
                std::string k;
                // Keywords that cannot be read are skipped, so a position in this list need not
                // equal the record number.
                if (keywords.GetKeyword(static_cast<uint32_t>(i), k) == reclib::kOk) keywordList_->addItem(qs(k));
            }
            keywordList_->setCurrentIndex(keywordList_->count() > 0 ? 0 : -1);
        }
        return;
    }
    fillRange(field);
    updateRangeControls();
}

// Proposes the lowest and highest stored value of the field as the two bounds. If the database,
// the query or the range cannot be had, the controls keep what they showed before.
void CQueryEditDialog::fillRange(const QueryField& field) {
    int32_t records = 0;
    if (spots_) {
        connection_.GetSpotTable().GetRecordNum(records);
    } else {
        connection_.GetObjectTable().GetRecordNum(records);
    }
    // An empty table has no range to measure. Dates then go to today, while the number and
    // currency combos keep their contents.
    if (records <= 0) {
        if (field.itemType == kItemDate) {
            dateFrom_->setDate(qdate(com::Date{}));
            dateTo_->setDate(qdate(com::Date{}));
        }
        return;
    }
    dao::Database* database = nullptr;
    if (connection_.GetDaoDatabase(database) != reclib::kOk || !database) return;
    reclib::CMwQuery range;
    if (range.Create(database) != reclib::kOk || range.CreateQuery(nullptr) != reclib::kOk) return;
    const std::string table = spots_ ? "spot" : "object";
    // Offers evenly spaced values, at most 200 of them. From 5 to 250 the step is 245 / 100 = 2,
    // giving 5, 7 and so on up to 249. The 64-bit arithmetic keeps the difference of two extreme
    // 32-bit values from overflowing.
    const auto fillCombos = [this](int fromId, int toId, int64_t low, int64_t high) {
        auto* from = static_cast<QComboBox*>(control(fromId));
        auto* to = static_cast<QComboBox*>(control(toId));
        from->clear();
        to->clear();
        int64_t step = (high - low) / 100;
        // Spans under 100 divide to zero, which would make the loop below endless.
        if (step <= 0) step = 1;
        for (int64_t v = low; v <= high; v += step) {
            from->addItem(QString::number(v));
            to->addItem(QString::number(v));
        }
        // The edit texts are set separately because the steps can miss the upper end: in a span
        // from 5 to 250 the list stops at 249, yet the upper bound still shows 250.
        from->setEditText(QString::number(low));
        to->setEditText(QString::number(high));
    };
    if (field.itemType == kItemNumber) {
        int32_t low = 0, high = 0;
        if (range.GetFieldRange(table, field.name, low, high) == reclib::kOk)
            fillCombos(id::NumberFrom, id::NumberTo, low, high);
    } else if (field.itemType == kItemCurrency) {
        com::CY low{0}, high{0};
        if (range.GetFieldRange(table, field.name, low, high) == reclib::kOk)
            fillCombos(id::CurrencyFrom, id::CurrencyTo, low.int64 / 10000, high.int64 / 10000);
    } else if (field.itemType == kItemDate) {
        com::Date low, high;
        if (range.GetFieldRange(table, field.name, low, high) == reclib::kOk) {
            dateFrom_->setDate(qdate(low));
            dateTo_->setDate(qdate(high));
        }
    }
    range.CloseQuery();
    range.Delete();
}

// The range operator must stay first in the operator texts of these three types, since index 0 is
// what enables the upper bound. All three panels are updated, hidden ones included, so the state
// is right whichever is shown next.
void CQueryEditDialog::updateRangeControls() {
    const auto range = [this](int opId) { return static_cast<QComboBox*>(control(opId))->currentIndex() == 0; };
    const bool number = range(id::NumberOperator), date = range(id::DateOperator), currency = range(id::CurrencyOperator);
    control(id::NumberTilde)->setEnabled(number);
    control(id::NumberTo)->setEnabled(number);
    control(id::DateTilde)->setEnabled(date);
    control(id::DateTo)->setEnabled(date);
    control(id::CurrencyTilde)->setEnabled(currency);
    control(id::CurrencyToYen)->setEnabled(currency);
    control(id::CurrencyTo)->setEnabled(currency);
}

// Gives -1 unless exactly one row is selected. The list allows extended selection, so several
// selected rows count as no current row.
int CQueryEditDialog::currentRow() const {
    const auto selected = list_->selectedItems();
    if (selected.size() != 1) return -1;
    return list_->indexOfTopLevelItem(selected.front());
}

// Change works on any single selected row, Delete only from the second row on. The connective
// controls stay off while the list is empty, because the first row takes no connective.
void CQueryEditDialog::updateButtons() {
    const bool any = list_->topLevelItemCount() > 0;
    const int current = currentRow();
    for (int b : {id::Not, id::And, id::Or, id::Save}) control(b)->setEnabled(any);
    control(id::ChangeRow)->setEnabled(any && current >= 0);
    control(id::DeleteRow)->setEnabled(any && current > 0);
}

std::vector<QueryRow> CQueryEditDialog::rows() const {
    std::vector<QueryRow> out;
    for (int i = 0; i < list_->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = list_->topLevelItem(i);
        // The order must match both putRow and the members of QueryRow: column 2 is the connective
        // and column 3 the operator. Dragging header sections changes only the display order, not
        // these column numbers.
        out.push_back({ss(item->text(0)), ss(item->text(1)), ss(item->text(2)), ss(item->text(3)), ss(item->text(4))});
    }
    return out;
}

// Builds a row of texts from the visible panel; showRowInControls is the reverse, so a change to
// the format of a value here needs its match there. For the first row the connective is left
// empty, whatever the AND, OR and NOT controls say.
QueryRow CQueryEditDialog::rowFromControls(bool first) const {
    QueryRow row;
    const int type = shownItemType();
    row.caption = ss(fieldList_->currentText());
    row.typeText = itemTypeText(type);
    if (!first) {
        const bool orJoin = static_cast<QRadioButton*>(control(id::Or))->isChecked();
        row.connective = connectiveText(orJoin, static_cast<QCheckBox*>(control(id::Not))->isChecked());
    }
    const auto text = [this](int controlId) { return ss(static_cast<QComboBox*>(control(controlId))->currentText()); };
    const auto isRange = [this](int opId) { return static_cast<QComboBox*>(control(opId))->currentIndex() == 0; };
    switch (type) {
    case kItemText:
        row.operatorText = text(id::TextOperator);
        // isVisibleTo reports the choice chooseField made even while the dialog itself is not on
        // screen. A keyword is stored with a trailing comma, so abc becomes "abc,".
        row.value = keywordList_->isVisibleTo(this) ? ss(keywordList_->currentText()) + ","
                                                    : ss(static_cast<QLineEdit*>(control(id::TextEdit))->text());
        break;
    case kItemNumber:
        row.operatorText = text(id::NumberOperator);
        row.value = isRange(id::NumberOperator) ? rangeValueText(text(id::NumberFrom), text(id::NumberTo))
                                                : text(id::NumberFrom);
        break;
    case kItemDate: {
        row.operatorText = text(id::DateOperator);
        const auto day = [](const QDate& d) { return dateValueText(d.year(), d.month(), d.day()); };
        row.value = isRange(id::DateOperator) ? rangeValueText(day(dateFrom_->date()), day(dateTo_->date()))
                                              : day(dateFrom_->date());
        break;
    }
    case kItemCurrency:
        row.operatorText = text(id::CurrencyOperator);
        // Both ends of a range get their own yen mark, which amountText deals with when the row is
        // shown again.
        row.value = isRange(id::CurrencyOperator)
                        ? rangeValueText(kYenMark + text(id::CurrencyFrom), kYenMark + text(id::CurrencyTo))
                        : kYenMark + text(id::CurrencyFrom);
        break;
    }
    return row;
}

// The index must belong to an existing row, as the item is used without a check.
void CQueryEditDialog::putRow(int index, const QueryRow& row) {
    QTreeWidgetItem* item = list_->topLevelItem(index);
    const std::string texts[] = {row.caption, row.typeText, row.connective, row.operatorText, row.value};
    for (int c = 0; c < 5; ++c) item->setText(c, qs(texts[c]));
}

void CQueryEditDialog::appendRow(const QueryRow& row) {
    // Constructing the item with the list as parent appends it and gives the list ownership.
    auto* item = new QTreeWidgetItem(list_);
    item->setIcon(0, pictureIcon("controls/query-condition"));
    putRow(list_->indexOfTopLevelItem(item), row);
}

void CQueryEditDialog::addRow() {
    // Without fields the combo has no caption to put in a row.
    if (fields_.empty()) return;
    appendRow(rowFromControls(list_->topLevelItemCount() == 0));
    updateButtons();
    modified_ = true;
}

void CQueryEditDialog::changeRow() {
    const int current = currentRow();
    if (current < 0) return;
    // The row keeps its place, and index 0 is rewritten without a connective.
    putRow(current, rowFromControls(current == 0));
    modified_ = true;
}

void CQueryEditDialog::deleteRow() {
    const int current = currentRow();
    if (current <= 0) return;  // the first row stays: it holds no connective to give up
    // Taking the item out of the list passes ownership here, so it has to be deleted.
    delete list_->takeTopLevelItem(current);
    updateButtons();
    modified_ = true;
}

// Makes the controls follow the selection. With no row or several rows selected they return to the
// first field, an empty text and the first text operator.
void CQueryEditDialog::onSelectionChanged() {
    updateButtons();
    const int current = currentRow();
    if (current < 0) {
        fieldList_->setCurrentIndex(fields_.empty() ? -1 : 0);
        // Called directly because the combo sends no signal when its index was already 0, and the
        // panel would then keep the values of the earlier row.
        chooseField(fieldList_->currentIndex());
        static_cast<QLineEdit*>(control(id::TextEdit))->clear();
        static_cast<QComboBox*>(control(id::TextOperator))->setCurrentIndex(0);
        return;
    }
    showRowInControls(rows()[static_cast<size_t>(current)]);
}

// Sets the controls from a row, the reverse of rowFromControls. A caption not among the current
// fields leaves them untouched, and an unknown type or operator stops after the field and
// connective are set.
void CQueryEditDialog::showRowInControls(const QueryRow& row) {
    const QueryField* field = fieldByCaption(fields_, row.caption);
    if (!field) return;
    // The found field lies inside fields_, and the combo was filled in the same order, so its
    // offset is also the combo index.
    const int index = static_cast<int>(field - fields_.data());
    filling_ = true;
    fieldList_->setCurrentIndex(index);
    filling_ = false;
    // Has to come before the values are set, since fillRange replaces the bounds with those of the
    // table.
    chooseField(index);
    const int join = connectiveCode(row.connective);
    // Codes from 3 up carry NOT, and 2 and 4 mean OR: 4 checks NOT and OR, 3 checks NOT and AND.
    // Any other code, as for a row without a connective, falls back to plain AND.
    static_cast<QCheckBox*>(control(id::Not))->setChecked(join >= 3);
    static_cast<QRadioButton*>(control(join == 2 || join == 4 ? id::Or : id::And))->setChecked(true);

    const int type = itemTypeOfText(row.typeText);
    const int opId = type == kItemText     ? id::TextOperator
                     : type == kItemNumber ? id::NumberOperator
                     : type == kItemDate   ? id::DateOperator
                                           : id::CurrencyOperator;
    const int code = operatorCode(type, row.operatorText);
    // Operator codes count from 1 and combo indexes from 0, with code 0 meaning not recognised.
    // Code 1 thus selects index 0, the range operator in the number, date and currency panels.
    if (type == 0 || code == 0) return;
    static_cast<QComboBox*>(control(opId))->setCurrentIndex(code - 1);
    updateRangeControls();
    const auto [from, to] = splitRange(row.value);
    const auto setDay = [](QDateEdit* edit, const std::string& text) {
        int y = 0, m = 0, d = 0;
        // A text that does not parse leaves the date that chooseField put there.
        if (parseDateValue(text, y, m, d)) edit->setDate(QDate(y, m, d));
    };
    switch (type) {
    case kItemText:
        if (keywordList_->isVisibleTo(this)) {
            std::string keyword = row.value;
            if (keyword.ends_with(",")) keyword.pop_back();
            // Only the one comma added by rowFromControls is removed. A keyword no longer in the
            // list gives -1, which leaves the combo without a selection.
            keywordList_->setCurrentIndex(keywordList_->findText(qs(keyword)));
        } else {
            static_cast<QLineEdit*>(control(id::TextEdit))->setText(qs(row.value));
        }
        break;
    case kItemNumber:
        static_cast<QComboBox*>(control(id::NumberFrom))->setEditText(qs(from));
        // For a single value the upper bound keeps the proposal made by fillRange; the same holds
        // for dates and currency below.
        if (!to.empty()) static_cast<QComboBox*>(control(id::NumberTo))->setEditText(qs(to));
        break;
    case kItemDate:
        setDay(dateFrom_, from);
        if (!to.empty()) setDay(dateTo_, to);
        break;
    case kItemCurrency:
        static_cast<QComboBox*>(control(id::CurrencyFrom))->setEditText(qs(amountText(from)));
        if (!to.empty()) static_cast<QComboBox*>(control(id::CurrencyTo))->setEditText(qs(amountText(to)));
        break;
    }
}

// Puts the rows into the mode's query object first, then lets the save dialog write it under a
// name. Returns true only if the query was stored, and only then are the name, title and modified
// flag updated.
bool CQueryEditDialog::saveQuery() {
    const std::vector<QueryRow> current = rows();
    withUserQuery([&](auto& query) {
        buildCondition(query, current, fields_, spots_);
        return 0;
    });
    std::string stored;
    CQuerySaveDialog dialog(
        storedNames(),
        [&](const std::string& name, bool exists) {
            int32_t length = 0;
            withUserQuery([&](auto& query) { return query.GetSQLLength(length); });
            if (length >= kLongestSql) {
                refuse("クエリーが複雑すぎます");
                return false;
            }
            const std::string full = UserQueryPrefix(spots_) + name;
            const reclib::Result result = withUserQuery([&](auto& query) {
                return exists ? query.UpdateUserQuery(full) : query.CreateUserQuery(full);
            });
            if (result != reclib::kOk) {
                ui::beep(ui::Icon::Warning);
                return false;
            }
            // Holds the name with its prefix, the form queryName_ keeps and DeleteQuery is given.
            stored = full;
            return true;
        },
        this);
    if (ui::runDialog(dialog) != QDialog::Accepted || stored.empty()) return false;
    queryName_ = stored;
    updateTitle();
    control(id::Load)->setEnabled(true);
    control(id::DeleteQuery)->setEnabled(true);
    modified_ = false;
    return true;
}

void CQueryEditDialog::loadQuery() {
    CQueryLoadDialog dialog(storedNames(), this);
    if (ui::runDialog(dialog) != QDialog::Accepted || dialog.name().empty()) return;
    const std::string full = UserQueryPrefix(spots_) + dialog.name();
    std::string sql;
    withUserQuery([&](auto& query) {
        if (query.OpenQuery(full) == reclib::kOk) query.GetSQL(sql);
        // The query is closed whether or not it opened, and sql stays empty if it did not, so the
        // editor is left as it was.
        return query.CloseQuery();
    });
    if (sql.empty()) return;
    const std::vector<QueryRow> loaded = readRows(sql, fields_, spots_);
    // Clearing the list can change the selection, and without the flag that would reset the
    // controls. The buttons are therefore updated by hand once the rows are in.
    filling_ = true;
    list_->clear();
    for (const QueryRow& row : loaded) appendRow(row);
    filling_ = false;
    updateButtons();
    queryName_ = full;
    updateTitle();
    control(id::DeleteQuery)->setEnabled(true);
    modified_ = false;
}

void CQueryEditDialog::deleteStoredQuery() {
    if (queryName_.empty()) return;
    const std::string prefix = UserQueryPrefix(spots_);
    // substr throws when the start lies past the end, so the prefix length is capped at the length
    // of the name.
    const std::string shown = queryName_.substr(std::min(prefix.size(), queryName_.size()));
    if (!askOkCancel(shown + "クエリーを削除してよろしいでしょうか", "クエリー削除")) return;
    withUserQuery([&](auto& query) { return query.DeleteQuery(queryName_); });
    // Cleared before the title is rebuilt and the editor emptied, so neither the title nor a later
    // delete refers to the removed query.
    queryName_.clear();
    updateTitle();
    reset();
}

// Asks only when there are changes. Both callers go on whatever it returns, so Cancel at the
// question, or in the save dialog, means continuing without saving.
bool CQueryEditDialog::askToSave() {
    if (!modified_ || !askOkCancel("変更を保存しますか？")) return false;
    return saveQuery();
}

void CQueryEditDialog::switchMode(bool spots) {
    static_cast<QRadioButton*>(control(spots ? id::SpotMode : id::ObjectMode))->setChecked(true);
    // Clicking the mode already in use must not throw away the rows.
    if (spots == spots_) return;
    // Must come before spots_ changes: saveQuery takes the fields, the prefix and the query object
    // from the current mode, and the rows still belong to the old one.
    askToSave();
    spots_ = spots;
    queryName_.clear();
    updateTitle();
    reset();
}

void CQueryEditDialog::closeEditor() {
    askToSave();
    // The base version is named on purpose; a plain reject would call the override below and
    // recurse without end.
    QDialog::reject();
}

// Escape and the window's close button arrive here through QDialog, so they raise the same
// question about unsaved changes as the close button of the form.
void CQueryEditDialog::reject() { closeEditor(); }

}  // namespace recgrid
