/*
 * Shows five settings of a path condition as drop-down lists and turns the selections back into a
 * condition. The constructor keeps a copy of the condition given and selects each stored code in
 * its list; conditions() later writes the selected codes over that copy. Nothing is written back
 * to the caller's object, so a cancelled dialog needs no undoing.
 */
#include "chartview/routelist/route_conditions_dialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QVBoxLayout>

#include <initializer_list>
#include <utility>

namespace chartview::routelist {

namespace {

using Choice = std::pair<int, const char*>;

QComboBox* choices(std::initializer_list<Choice> items, int current, QWidget* parent) {
    auto* box = new QComboBox(parent);
    for (const auto& [code, text] : items) box->addItem(QString::fromUtf8(text), code);
    int at = box->findData(current);
    // A code the list lacks gets an entry of its own, so OK hands it back unchanged: highwayMode 2
    // appears as "2".
    if (at < 0) {
        box->addItem(QString::number(current), current);
        at = box->count() - 1;
    }
    box->setCurrentIndex(at);
    return box;
}

// Reads the code, not the row: for highways, code 3 sits in row 2.
int chosen(const QComboBox* box) { return box->currentData().toInt(); }

}  // namespace

RouteConditionsDialog::RouteConditionsDialog(const TKPathCond& conditions, QWidget* parent)
    : QDialog(parent), initial_(conditions) {
    setWindowTitle(QString::fromUtf8("ルート計算の条件設定"));
    publicRoads_ = choices({{0, "標準"}, {1, "直線的な道路を優先"}, {2, "幅の広い道路を優先"}, {3, "距離優先"}},
                           conditions.roadMode, this);
    highway_ = choices({{0, "標準"}, {1, "優先する"}, {3, "使用しない"}}, conditions.highwayMode, this);
    ferry_ = choices({{0, "標準"}, {3, "使用しない"}}, conditions.ferryMode, this);
    hierarchy_ = choices({{0, "標準"}, {1, "詳細"}, {2, "粗い"}}, conditions.hierarchyMode, this);
    trafficRules_ = choices({{0, "守る"}, {2, "無視する"}}, conditions.GetLowValue(), this);

    auto* form = new QFormLayout;
    form->addRow(QString::fromUtf8("一般道路"), publicRoads_);
    form->addRow(QString::fromUtf8("高速道路"), highway_);
    form->addRow(QString::fromUtf8("フェリー"), ferry_);
    form->addRow(QString::fromUtf8("探索の細かさ"), hierarchy_);
    form->addRow(QString::fromUtf8("交通規制"), trafficRules_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
}

TKPathCond RouteConditionsDialog::conditions() const {
    // Starting from the copy preserves the fields the dialog does not show.
    TKPathCond c = initial_;
    c.roadMode = static_cast<uint8_t>(chosen(publicRoads_));
    c.highwayMode = static_cast<uint8_t>(chosen(highway_));
    c.ferryMode = static_cast<uint8_t>(chosen(ferry_));
    c.hierarchyMode = static_cast<uint8_t>(chosen(hierarchy_));
    // The high half of the byte belongs to another setting and is kept.
    c.SetLowValue(chosen(trafficRules_));
    return c;
}

}  // namespace chartview::routelist
