// The date/time item and its dialog.
#include "cardkit/datetime_item.h"

#include "cardkit/card_doc.h"
#include "cardkit/card_view.h"
#include "cardkit/cardkit_ids.h"
#include "cardkit/datetime_dialog.h"

#include "platform/ui/runners.h"

#include <QDateEdit>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QTimeEdit>

#include <cstdio>

namespace cardkit {

const framework::ClassInfo CTKDateTimeItemObj::classCTKDateTimeItemObj{
    "CTKDateTimeItemObj", 0, 0,
    [] { return std::static_pointer_cast<framework::Serializable>(std::make_shared<CTKDateTimeItemObj>()); }};

// Sets only the kind and the time; caption, fill and border stay as the base class leaves them,
// unlike in the constructor below.
CTKDateTimeItemObj::CTKDateTimeItemObj() : value_(framework::localDateTime()) { SetItemType(kItemDateTime); }

CTKDateTimeItemObj::CTKDateTimeItemObj(const CRect& position)
    : CTKRectItemObj(position), value_(framework::localDateTime()) {
    SetItemType(kItemDateTime);
    property_.caption = "日付/時刻";
    property_.fillOn = 1;
    property_.borderStyle = kBorderSunken;
}

// Pads each number with zeros, so 5 March 2024, 9:07:02 gives "2024年03月05日 09時07分02秒"; with
// twoLines a CR LF replaces the space.
std::string CTKDateTimeItemObj::FormatValue(const framework::DateTime& v, bool twoLines) {
    char text[96];
    std::snprintf(text, sizeof text, "%04d年%02d月%02d日%s%02d時%02d分%02d秒", v.year, v.month, v.day,
                  twoLines ? "\r\n" : " ", v.hour, v.minute, v.second);
    return text;
}

std::string CTKDateTimeItemObj::GetText() const {
    auto* view = dynamic_cast<CTKCardView*>(GetActiveView());
    if (!view) return {};
    if (view->IsDesign()) return property_.caption;
    return FormatValue(value_, property_.multiline != 0);
}

void CTKDateTimeItemObj::OnEdit(CTKCardView* view) {
    CDateTimeDialog dialog(value_, view);
    // Cancel leaves the value, the dirty flag and the drawing as they were; OK marks the item
    // dirty even if nothing was changed.
    if (ui::runDialog(dialog) != QDialog::Accepted) return;
    value_ = dialog.GetValue();
    SetDirtyFlag(true);
    Invalidate();
}

// Gives 0 for no menu, which OnContextMenu tests. Design mode is checked before the lock, so a
// locked card still gets its design menu; a view without a document counts as unlocked.
int CTKDateTimeItemObj::GetContextMenuId(const CTKCardView* view) const {
    if (!view) return 0;
    if (view->IsDesign()) return kMenuFormDesign;
    const CTKCardDoc* doc = view->GetDocument();
    return doc && doc->IsLock() ? 0 : kMenuDataItem;
}

void CTKDateTimeItemObj::OnContextMenu(CTKCardView* view, const CPoint& screenPoint) {
    if (const int menu = GetContextMenuId(view)) view->ShowMenu(menu, screenPoint);
}

com::Variant CTKDateTimeItemObj::ItemToFieldVar(int) {
    const auto d = com::makeDate(value_.year, value_.month, value_.day, value_.hour, value_.minute, value_.second);
    // Parts that makeDate cannot turn into a date are stored as null.
    return d ? com::Variant(com::Date{*d}) : com::Variant::null();
}

void CTKDateTimeItemObj::FieldVarToItem(const com::Variant& value) {
    if (value.vt == com::VT_DATE) {
        // A date that cannot be split falls through to the current time, as a variant of another
        // type does.
        if (const auto parts = com::splitDate(value.date)) {
            value_ = framework::DateTime{parts->year, parts->month, parts->day, parts->hour, parts->minute, parts->second};
            return;
        }
    }
    value_ = framework::localDateTime();
}

CDateTimeDialog::CDateTimeDialog(const framework::DateTime& value, QWidget* parent) : QDialog(parent), value_(value) {
    setWindowTitle(QString::fromUtf8(kDateTimeDialogTitle));
    auto* layout = new QFormLayout(this);
    date_ = new QDateEdit(QDate(value.year, value.month, value.day), this);
    date_->setDisplayFormat(QStringLiteral("yyyy'/'MM'/'dd"));
    // QTime accepts seconds 0 to 59 only, so a second of 60 is shown as 59 instead of making the
    // whole time invalid.
    time_ = new QTimeEdit(QTime(value.hour, value.minute, std::min(value.second, 59)), this);
    time_->setDisplayFormat(QStringLiteral("HH':'mm':'ss"));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &CDateTimeDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CDateTimeDialog::reject);
    layout->addRow(date_);
    layout->addRow(time_);
    layout->addRow(buttons);
}

// Takes over both pickers before the base call ends the dialog, so OnEdit reads the new value once
// it sees Accepted. Cancel goes to reject, and value_ keeps what the constructor was given.
void CDateTimeDialog::accept() {
    const QDate d = date_->date();
    const QTime t = time_->time();
    value_ = framework::DateTime{d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second()};
    QDialog::accept();
}

}  // namespace cardkit
