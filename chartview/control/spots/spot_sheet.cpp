#include "chartview/control/spots/spot_sheet.h"

#include "chartview/chartview_ids.h"
#include "platform/com/control/control.h"
#include "platform/com/exceptions.h"
#include "platform/ui/runners.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QSpinBox>
#include <QTabWidget>
#include <QThread>
#include <QVBoxLayout>

#include <limits>

namespace chartview {

namespace {

struct Field {
    com::DISPID id;
    const char* caption;
};

constexpr Field kTexts[] = {
    {spot::Label, "名称"},        {spot::LabelPronounce, "よみ"}, {spot::Text, "メモ"},
    {spot::ZipCode, "郵便番号"},  {spot::Address, "住所"},      {spot::AddressPronounce, "住所よみ"},
    {spot::Tel, "電話"},          {spot::Fax, "FAX"},           {spot::URL, "URL"},
    {spot::Mail, "メール"},       {spot::GenreCode, "ジャンル"},
};
constexpr Field kPlace[] = {
    {spot::Longitude, "経度 (1/256秒)"}, {spot::Latitude, "緯度 (1/256秒)"}, {spot::PrefCode, "行政コード"},
    {spot::OffsetX, "ラベル位置 X (0.01mm)"}, {spot::OffsetY, "ラベル位置 Y (0.01mm)"},
};
constexpr Field kStyle[] = {
    {spot::DrawWidth, "線の幅 (0.01mm)"}, {spot::LineColor, "線の色"}, {spot::ForeColor, "塗りの色"},
    {spot::BackColor, "背景の色"},        {spot::TextColor, "文字の色"},
};
constexpr Field kChecks[] = {
    {spot::Visible, "表示する"}, {spot::LabelVisible, "ラベルを表示する"}, {spot::IconVisible, "アイコンを表示する"},
    {spot::Lock, "ロックする"},
};
constexpr const char* kDrawStyles[] = {"実線", "破線", "点線", "一点鎖線", "二点鎖線", "なし", "内側実線"};

bool isColour(com::DISPID id) {
    return id == spot::LineColor || id == spot::ForeColor || id == spot::BackColor || id == spot::TextColor;
}

com::Variant read(com::IDispatch* spot, com::DISPID id) {
    try {
        return com::getProperty(spot, id);
    } catch (const std::exception&) {
        return com::Variant();
    }
}

}  // namespace

SpotPropertySheet::SpotPropertySheet(com::IDispatch* spot, QWidget* parent) : QDialog(parent), spot_(spot) {
    setWindowTitle(QString::fromUtf8("スポットのプロパティ"));
    auto* tabs = new QTabWidget(this);

    auto* names = new QWidget;
    auto* namesForm = new QFormLayout(names);
    for (const Field& f : kTexts) {
        auto* edit = new QLineEdit(QString::fromStdString(read(spot, f.id).toString()));
        texts_[f.id] = edit;
        namesForm->addRow(QString::fromUtf8(f.caption), edit);
    }
    tabs->addTab(names, QString::fromUtf8("名称"));

    auto* place = new QWidget;
    auto* placeForm = new QFormLayout(place);
    for (const Field& f : kPlace) {
        auto* box = new QSpinBox;
        box->setRange(std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
        box->setValue(read(spot, f.id).toInt32());
        numbers_[f.id] = box;
        placeForm->addRow(QString::fromUtf8(f.caption), box);
    }
    for (const Field& f : kChecks) {
        auto* check = new QCheckBox(QString::fromUtf8(f.caption));
        check->setChecked(read(spot, f.id).toBool());
        checks_[f.id] = check;
        placeForm->addRow(check);
    }
    tabs->addTab(place, QString::fromUtf8("位置と表示"));

    auto* style = new QWidget;
    auto* styleForm = new QFormLayout(style);
    drawStyle_ = new QComboBox;
    for (int i = 0; i <= lumvixDrawStyleInsideSolid; ++i) drawStyle_->addItem(QString::fromUtf8(kDrawStyles[i]), i);
    drawStyle_->setCurrentIndex(drawStyle_->findData(read(spot, spot::DrawStyle).toInt32()));
    styleForm->addRow(QString::fromUtf8("線の種類"), drawStyle_);
    fillStyle_ = new QComboBox;
    // Solid, transparent, six hatches, thirteen densities and thirteen land-use patterns.
    for (int i = lumvixFillStyleSolid; i <= lumvixFillStyleLandUseLast; ++i) fillStyle_->addItem(QString::number(i), i);
    fillStyle_->setCurrentIndex(fillStyle_->findData(read(spot, spot::FillStyle).toInt32()));
    styleForm->addRow(QString::fromUtf8("塗りの種類"), fillStyle_);
    for (const Field& f : kStyle) {
        auto* box = new QSpinBox;
        if (isColour(f.id)) {
            // OLE colours: 0x00BBGGRR, or 0x01000000 for none.
            box->setDisplayIntegerBase(16);
            box->setPrefix("0x");
            box->setRange(0, 0x01FFFFFF);
        } else {
            box->setRange(0, std::numeric_limits<int>::max());
        }
        box->setValue(read(spot, f.id).toInt32());
        numbers_[f.id] = box;
        styleForm->addRow(QString::fromUtf8(f.caption), box);
    }
    tabs->addTab(style, QString::fromUtf8("スタイル"));

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tabs);
    layout->addWidget(buttons);
}

QLineEdit* SpotPropertySheet::text(com::DISPID property) const {
    auto it = texts_.find(property);
    return it == texts_.end() ? nullptr : it->second;
}
QCheckBox* SpotPropertySheet::check(com::DISPID property) const {
    auto it = checks_.find(property);
    return it == checks_.end() ? nullptr : it->second;
}
QSpinBox* SpotPropertySheet::number(com::DISPID property) const {
    auto it = numbers_.find(property);
    return it == numbers_.end() ? nullptr : it->second;
}

void SpotPropertySheet::apply() {
    // Lock last: a locked spot still takes what the user confirmed with it.
    for (const auto& [id, edit] : texts_) com::putProperty(spot_.get(), id, edit->text().toStdString());
    for (const auto& [id, box] : numbers_) com::putProperty(spot_.get(), id, int32_t{box->value()});
    com::putProperty(spot_.get(), spot::DrawStyle, static_cast<int16_t>(drawStyle_->currentData().toInt()));
    com::putProperty(spot_.get(), spot::FillStyle, static_cast<int16_t>(fillStyle_->currentData().toInt()));
    for (const auto& [id, check] : checks_)
        if (id != spot::Lock) com::putProperty(spot_.get(), id, check->isChecked());
    com::putProperty(spot_.get(), spot::Lock, checks_.at(spot::Lock)->isChecked());
}

bool runSpotPropertySheet(com::IDispatch* spot, int32_t ownerWindow) {
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!spot || !app || QThread::currentThread() != app->thread()) return false;
    SpotPropertySheet sheet(spot, ownerWindow ? control::widgetOfHandle(ownerWindow) : nullptr);
    if (ui::runDialog(sheet) != QDialog::Accepted) return false;
    try {
        sheet.apply();
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

}  // namespace chartview
