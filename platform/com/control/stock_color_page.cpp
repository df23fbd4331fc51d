/*
 * Reads the first object's type information to collect its colour properties with their current
 * values, and shows them one at a time in a combo box and a text field. Edits go into the
 * collected entries and not to the objects; apply() later writes the changed entries out. The page
 * is built even when nothing was collected, and the index checks in the handlers then turn edits
 * away.
 */
#include "platform/com/control/stock_color_page.h"

#include "platform/com/control/colors.h"
#include "platform/com/dispatch.h"
#include "platform/com/type_info.h"
#include "platform/text/ascii_case.h"
#include "platform/ui/event_guard.h"

#include <QColorDialog>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>

namespace control {

namespace {

// Red sits in the low byte of an OLE_COLOR, so 0x000000FF gives "#ff0000". A value that
// translateColor() cannot resolve is shown as black.
QString textOf(uint32_t colour) {
    const QColor c = translateColor(colour, stockPalette()).value_or(QColor(Qt::black));
    return c.name(QColor::HexRgb);
}

}  // namespace

// The name is lower-cased before the test: "BackColor" and "clrGrid" pass, "ColorIndex" does not.
bool StockColorPage::isColourName(const std::string& name) {
    const std::string lower = text::toLowerAscii(name);
    return lower.ends_with("color") || lower.starts_with("clr");
}

QWidget* StockColorPage::createPage(QWidget* parent) {
    entries_.clear();
    if (Ptr<com::IDispatch> target = object()) {
        Ptr<com::ITypeInfo> info;
        if (SUCCEEDED(target->GetTypeInfo(0, 0, info.put())) && info) {
            com::TYPEATTR* attr = nullptr;
            if (SUCCEEDED(info->GetTypeAttr(&attr)) && attr) {
                // The count is copied out because the attributes may not be read after they are
                // released.
                const uint16_t count = attr->cFuncs;
                info->ReleaseTypeAttr(attr);
                for (uint32_t i = 0; i < count; ++i) {
                    com::FUNCDESC* desc = nullptr;
                    if (FAILED(info->GetFuncDesc(i, &desc)) || !desc) continue;
                    const com::MEMBERID id = desc->memid;
                    // A property can have separate get and put entries; taking just the getter
                    // lists it once. Getters with parameters are passed over because the read
                    // below supplies none.
                    const bool getter = desc->invkind == com::INVOKE_PROPERTYGET && desc->cParams == 0;
                    info->ReleaseFuncDesc(desc);
                    if (!getter) continue;
                    BSTR name = nullptr;
                    uint32_t got = 0;
                    if (FAILED(info->GetNames(id, &name, 1, &got)) || got == 0) continue;
                    const std::string text(com::bstrView(name));
                    com::SysFreeString(name);
                    if (!isColourName(text)) continue;
                    ui::guarded(ui::silentBecause("a colour that cannot be read is not offered: the page lists what it can show"), [&] {
                        const com::Variant value = com::getProperty(target.get(), id);
                        // A system colour may arrive as a negative VT_I4: -2147483633 becomes
                        // 0x8000000F here. The entry is added after the read, so a failed read
                        // leaves nothing behind.
                        entries_.push_back({text, id, static_cast<uint32_t>(value.toInt64())});
                    });
                }
            }
        }
    }
    auto* page = new QWidget(parent);
    auto* form = new QFormLayout(page);
    auto* names = new QComboBox(page);
    names->setObjectName(kPropertyField);
    for (const Entry& e : entries_) names->addItem(QString::fromStdString(e.name));
    auto* value = new QLineEdit(page);
    value->setObjectName(kColorField);
    auto* choose = new QPushButton(QStringLiteral("..."), page);
    auto* row = new QHBoxLayout;
    row->addWidget(value);
    row->addWidget(choose);
    form->addRow(QStringLiteral("Property:"), names);
    form->addRow(QStringLiteral("Color:"), row);
    if (!entries_.empty()) value->setText(textOf(entries_.front().colour));
    QObject::connect(names, &QComboBox::currentIndexChanged, page, [this, value](int index) {
        if (index >= 0 && static_cast<size_t>(index) < entries_.size())
            value->setText(textOf(entries_[static_cast<size_t>(index)].colour));
    });
    // textEdited fires for typing but not for setText(), so choosing another property does not
    // mark the page dirty. Text that is not yet a colour, such as "#12", leaves the last valid
    // colour in the entry.
    QObject::connect(value, &QLineEdit::textEdited, page, [this, names](const QString& text) {
        const int index = names->currentIndex();
        const QColor c = QColor::fromString(text);
        if (index < 0 || static_cast<size_t>(index) >= entries_.size() || !c.isValid()) return;
        Entry& e = entries_[static_cast<size_t>(index)];
        e.colour = oleColorOf(c);
        e.changed = true;
        setDirty();
    });
    QObject::connect(choose, &QPushButton::clicked, page, [page, value] {
        auto* dialog = new QColorDialog(QColor::fromString(value->text()), page);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        QObject::connect(dialog, &QColorDialog::colorSelected, value, [value](const QColor& c) {
            value->setText(c.name(QColor::HexRgb));
            // setText() alone would change the field without storing the colour, so the edit
            // signal is sent by hand to run the handler above.
            Q_EMIT value->textEdited(value->text());
        });
        dialog->open();
    });
    return page;
}

void StockColorPage::apply() {
    for (Entry& e : entries_) {
        if (!e.changed) continue;
        for (const Ptr<IUnknown>& target : objects()) {
            Ptr<com::IDispatch> d = target.query<com::IDispatch>();
            // The colour goes out as a signed 32-bit value, so 0x8000000F is written as
            // -2147483633. The entry's changed mark is cleared only after the loop over the
            // objects, so a write that throws leaves it set for another Apply.
            if (d) com::putProperty(d.get(), e.id, static_cast<int32_t>(e.colour));
        }
        e.changed = false;
    }
}

}  // namespace control
