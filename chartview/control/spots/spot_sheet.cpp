/*
 * Shows a spot's properties in a dialog of three tabs and writes them back after the user
 * confirms. The constructor fills the rows from the tables below and keeps each editor in a map by
 * property id, which the later steps walk. Nothing is put to the spot while the dialog is open, so
 * cancelling leaves it as it was. The order is fixed: accept keeps the dialog open until the
 * coordinates can be read, then apply puts the values, with the lock at the end.
 */
#include "chartview/control/spots/spot_sheet.h"

#include "appservices/coordinate_text_core.h"
#include "chartview/chartview_ids.h"
#include "platform/com/control/control.h"
#include "platform/com/exceptions.h"
#include "platform/ui/message_box.h"
#include "platform/ui/runners.h"

#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QHBoxLayout>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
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

// One row of the sheet; the order in a table is the order of the rows on its tab.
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
// Kept apart from the plain numbers because these are edited as text and have to be parsed before
// they can be written.
constexpr Field kPositions[] = {{spot::Longitude, "経度 (度.分.秒.1/10秒)"}, {spot::Latitude, "緯度 (度.分.秒.1/10秒)"}};
constexpr Field kPlace[] = {
    {spot::PrefCode, "行政コード"}, {spot::OffsetX, "ラベル位置 X (0.01mm)"}, {spot::OffsetY, "ラベル位置 Y (0.01mm)"},
};
constexpr Field kStyle[] = {{spot::DrawWidth, "線の幅 (0.01mm)"}};
constexpr Field kColours[] = {
    {spot::LineColor, "線の色"}, {spot::ForeColor, "塗りの色"}, {spot::BackColor, "背景の色"}, {spot::TextColor, "文字の色"},
};
// An OLE colour's flag for "no colour"; the rest is 0x00BBGGRR.
constexpr int32_t kNoColourFlag = 0x01000000;
// Begins in mid-sentence: accept puts the name of the coordinate in front of it.
constexpr const char* kNotACoordinate = "の書式が正しくありません。\n例: E139.45.30.0 / N35.40.30.0";

// Everything but Longitude counts as latitude, so pass only the ids of kPositions.
coordtext::Axis axisOf(com::DISPID id) {
    return id == spot::Longitude ? coordtext::Axis::Longitude : coordtext::Axis::Latitude;
}
// Red is the lowest byte: 0x00FF8000 gives red 0, green 128 and blue 255. The no-colour flag lies
// above these bytes and is ignored.
QColor qColourOf(int32_t ole) { return QColor(ole & 0xFF, (ole >> 8) & 0xFF, (ole >> 16) & 0xFF); }
// The result never carries the no-colour flag, so passing a picked colour to setColour also
// unticks the none box.
int32_t oleOf(const QColor& c) { return c.red() | (c.green() << 8) | (c.blue() << 16); }
// Lock has its row here like the others, but apply leaves it out of its loop over the checks and
// puts it separately.
constexpr Field kChecks[] = {
    {spot::Visible, "表示する"}, {spot::LabelVisible, "ラベルを表示する"}, {spot::IconVisible, "アイコンを表示する"},
    {spot::Lock, "ロックする"},
};
// Indexed by the style's value, so the names must stay in the order of the values, up to
// lumvixDrawStyleInsideSolid.
constexpr const char* kDrawStyles[] = {"実線", "破線", "点線", "一点鎖線", "二点鎖線", "なし", "内側実線"};

// The fill styles by name: the eight plain ones, then the thirteen densities from sparse to dense
// and the thirteen land-use patterns by number.
QString fillStyleName(int style) {
    static constexpr const char* kPlain[] = {"塗りつぶし", "なし (透明)", "横線", "縦線",
                                             "右上がり斜線", "右下がり斜線", "十字", "斜め十字"};
    // The style's value is itself the index into the names.
    if (style >= lumvixFillStyleSolid && style < lumvixFillStyleDensityFirst) return QString::fromUtf8(kPlain[style]);
    // Numbered from 1 within the group, so lumvixFillStyleDensityFirst itself is number 1.
    // Whatever lies past the last density is numbered as a land-use pattern in the same way.
    if (style <= lumvixFillStyleDensityLast)
        return QStringLiteral("網掛け %1").arg(style - lumvixFillStyleDensityFirst + 1);
    return QStringLiteral("土地利用 %1").arg(style - lumvixFillStyleLandUseFirst + 1);
}

// A property that cannot be read comes back as an empty variant, so one failing property does not
// keep the sheet from opening.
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

    // Widgets made without a parent are adopted by the tab or layout they are added to. The maps
    // therefore hold plain pointers that stay good as long as the sheet does and must not be
    // deleted through them.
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
    for (const Field& f : kPositions) {
        const int32_t value = read(spot, f.id).toInt32();
        const QString shown =
            QString::fromStdString(coordtext::formatCoordinate(value, axisOf(f.id), coordtext::FractionUnit::Tenths));
        auto* edit = new QLineEdit(shown);
        // The exact value and the text first shown are kept beside the editor, so that
        // positionValues can tell an untouched field from an edited one.
        positions_[f.id] = {edit, value, shown};
        placeForm->addRow(QString::fromUtf8(f.caption), edit);
    }
    for (const Field& f : kPlace) {
        auto* box = new QSpinBox;
        // A spin box starts with the range 0 to 99 and clamps to it: an offset of -250 would show
        // as 0, and apply would write that 0 back. The range therefore has to be set before the
        // value.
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
    // Each item carries its style value as data; selection and apply go by that data, not by the
    // position in the box.
    for (int i = 0; i <= lumvixDrawStyleInsideSolid; ++i) drawStyle_->addItem(QString::fromUtf8(kDrawStyles[i]), i);
    drawStyle_->setCurrentIndex(drawStyle_->findData(read(spot, spot::DrawStyle).toInt32()));
    styleForm->addRow(QString::fromUtf8("線の種類"), drawStyle_);
    fillStyle_ = new QComboBox;
    // Solid, transparent, six hatches, thirteen densities and thirteen land-use patterns.
    for (int i = lumvixFillStyleSolid; i <= lumvixFillStyleLandUseLast; ++i) fillStyle_->addItem(fillStyleName(i), i);
    fillStyle_->setCurrentIndex(fillStyle_->findData(read(spot, spot::FillStyle).toInt32()));
    styleForm->addRow(QString::fromUtf8("塗りの種類"), fillStyle_);
    for (const Field& f : kStyle) {
        auto* box = new QSpinBox;
        box->setRange(0, std::numeric_limits<int>::max());
        box->setValue(read(spot, f.id).toInt32());
        numbers_[f.id] = box;
        styleForm->addRow(QString::fromUtf8(f.caption), box);
    }
    for (const Field& f : kColours) {
        const int32_t ole = read(spot, f.id).toInt32();
        auto* row = new QWidget;
        auto* rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(0, 0, 0, 0);
        auto* swatch = new QPushButton;
        // The property id in the name, as in "swatch" followed by the number, lets findChild tell
        // the buttons apart.
        swatch->setObjectName(QStringLiteral("swatch%1").arg(f.id));
        auto* none = new QCheckBox(QString::fromUtf8("なし"));
        none->setChecked((ole & kNoColourFlag) != 0);
        rowLayout->addWidget(swatch);
        rowLayout->addWidget(none);
        rowLayout->addStretch();
        // The flag goes to the check box and the three colour bytes to the value: 0x010000FF
        // becomes 0x0000FF, red, with none ticked. The entry must exist before the connections
        // below, whose handlers look it up with at().
        colours_[f.id] = {swatch, none, ole & 0x00FFFFFF};
        showColour(colours_[f.id]);
        const com::DISPID id = f.id;
        const QString title = QString::fromUtf8(f.caption);
        // The id and title are captured by copy, since the loop's variables are gone by the time
        // of a click. An invalid colour means that the picker was cancelled, and the old one
        // stays.
        connect(swatch, &QPushButton::clicked, this, [this, id, title] {
            const QColor chosen = QColorDialog::getColor(qColourOf(colours_.at(id).value), this, title);
            if (chosen.isValid()) setColour(id, oleOf(chosen));
        });
        // Only the swatch is drawn again; the value is untouched, so unticking brings the former
        // colour back.
        connect(none, &QCheckBox::toggled, this, [this, id] { showColour(colours_.at(id)); });
        styleForm->addRow(title, row);
    }
    tabs->addTab(style, QString::fromUtf8("スタイル"));

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    // accept is virtual, so naming it through QDialog still reaches this class's own accept with
    // its check of the coordinates.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tabs);
    layout->addWidget(buttons);
}

// Null when the property has no text row; the other lookups that answer a widget do the same for
// their own kind.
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

QLineEdit* SpotPropertySheet::position(com::DISPID property) const {
    auto it = positions_.find(property);
    return it == positions_.end() ? nullptr : it->second.edit;
}
QPushButton* SpotPropertySheet::colourButton(com::DISPID property) const {
    auto it = colours_.find(property);
    return it == colours_.end() ? nullptr : it->second.swatch;
}
QCheckBox* SpotPropertySheet::noColour(com::DISPID property) const {
    auto it = colours_.find(property);
    return it == colours_.end() ? nullptr : it->second.none;
}
// Joins what the constructor split: red with none ticked gives 0x010000FF. Unlike the widget
// lookups, a property without a colour row throws here, from at().
int32_t SpotPropertySheet::colour(com::DISPID property) const {
    const Colour& c = colours_.at(property);
    return c.value | (c.none->isChecked() ? kNoColourFlag : 0);
}
void SpotPropertySheet::setColour(com::DISPID property, int32_t oleColour) {
    Colour& c = colours_.at(property);
    // Set before the check box, whose toggled signal draws the swatch from this value. That signal
    // comes only when the tick changes, hence the explicit showColour at the end.
    c.value = oleColour & 0x00FFFFFF;
    c.none->setChecked((oleColour & kNoColourFlag) != 0);
    showColour(c);
}

void SpotPropertySheet::showColour(const Colour& colour) const {
    const bool none = colour.none->isChecked();
    QPixmap swatch(40, 14);
    swatch.fill(qColourOf(colour.value));
    {
        // The inner block ends the painter before the pixmap is copied into the icon. The outline
        // is drawn one pixel smaller because drawRect's right and bottom lines fall just outside
        // the rectangle it is given.
        QPainter painter(&swatch);
        painter.setPen(Qt::black);
        painter.drawRect(swatch.rect().adjusted(0, 0, -1, -1));
        // A struck-out swatch: the colour is kept but not used.
        if (none) painter.drawLine(0, swatch.height() - 1, swatch.width() - 1, 0);
    }
    colour.swatch->setIcon(QIcon(swatch));
    colour.swatch->setIconSize(swatch.size());
    colour.swatch->setToolTip(qColourOf(colour.value).name());
}

// All or nothing: one coordinate that cannot be read empties the whole answer, so the caller never
// gets just one of the two.
std::optional<std::map<com::DISPID, int32_t>> SpotPropertySheet::positionValues() const {
    std::map<com::DISPID, int32_t> values;
    for (const auto& [id, p] : positions_) {
        const QString text = p.edit->text().trimmed();
        if (text == p.shown) {
            values[id] = p.value;  // untouched: the exact value, not its rounding to tenths
            continue;
        }
        const std::optional<int32_t> read =
            coordtext::readCoordinate(text.toStdString(), axisOf(id), coordtext::FractionUnit::Tenths);
        if (!read) return std::nullopt;
        values[id] = *read;
    }
    return values;
}

// Uses the same test as positionValues, so what passes here can be read again in apply. It stops
// at the first bad coordinate and returns without calling the base class, which leaves the dialog
// open with the user's text selected for correction.
void SpotPropertySheet::accept() {
    for (const auto& [id, p] : positions_) {
        const QString text = p.edit->text().trimmed();
        if (text != p.shown &&
            !coordtext::readCoordinate(text.toStdString(), axisOf(id), coordtext::FractionUnit::Tenths)) {
            std::string message = id == spot::Longitude ? "経度" : "緯度";
            message += kNotACoordinate;
            ui::messageBox(message, ui::Buttons::Ok, ui::Icon::Warning);
            p.edit->setFocus();
            p.edit->selectAll();
            return;
        }
    }
    QDialog::accept();
}

// The positions are read before the first put, so a false answer means that the spot was not
// touched.
bool SpotPropertySheet::apply() {
    const auto positions = positionValues();
    if (!positions) return false;
    // Lock last: a locked spot still takes what the user confirmed with it.
    for (const auto& [id, edit] : texts_) com::putProperty(spot_.get(), id, edit->text().toStdString());
    for (const auto& [id, value] : *positions) com::putProperty(spot_.get(), id, value);
    for (const auto& [id, box] : numbers_) com::putProperty(spot_.get(), id, int32_t{box->value()});
    // Goes through colour(), which adds the no-colour flag back; c.value alone would lose the
    // tick.
    for (const auto& [id, c] : colours_) com::putProperty(spot_.get(), id, colour(id));
    com::putProperty(spot_.get(), spot::DrawStyle, static_cast<int16_t>(drawStyle_->currentData().toInt()));
    com::putProperty(spot_.get(), spot::FillStyle, static_cast<int16_t>(fillStyle_->currentData().toInt()));
    for (const auto& [id, check] : checks_)
        if (id != spot::Lock) com::putProperty(spot_.get(), id, check->isChecked());
    com::putProperty(spot_.get(), spot::Lock, checks_.at(spot::Lock)->isChecked());
    return true;
}

// True only when the user confirmed and every put went through. A null spot, a process without a
// QApplication and a call from outside the GUI thread, where widgets must not be used, answer
// false before a dialog is made. An owner window of 0 gives a dialog without a parent.
bool runSpotPropertySheet(com::IDispatch* spot, int32_t ownerWindow) {
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!spot || !app || QThread::currentThread() != app->thread()) return false;
    SpotPropertySheet sheet(spot, ownerWindow ? control::widgetOfHandle(ownerWindow) : nullptr);
    if (ui::runDialog(sheet) != QDialog::Accepted) return false;
    // An exception from a put ends here as false and does not reach the caller; properties put
    // before it keep their new values.
    try {
        return sheet.apply();
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace chartview
