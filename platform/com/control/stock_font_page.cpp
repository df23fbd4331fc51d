/*
 * Fills the fields from the first object's Font, or from a default font description when that
 * cannot be read, and marks the page dirty on any later change to a field. apply() finds the
 * fields again by object name, builds one font from them and puts it on the objects that offer
 * IDispatch. The page widget is reached through a guarded pointer because the sheet, not this
 * class, destroys it.
 */
#include "platform/com/control/stock_font_page.h"

#include "platform/com/dispatch.h"
#include "platform/com/gui/ole_font.h"
#include "platform/ui/event_guard.h"

#include <QCheckBox>
#include <QFontComboBox>
#include <QFormLayout>
#include <QPointer>
#include <QSpinBox>

namespace control {

namespace {

// Gives null both for a null page and for a page without a child of that type and name.
template <class W>
W* field(QWidget* page, const char* name) {
    return page ? page->findChild<W*>(QString::fromLatin1(name)) : nullptr;
}

}  // namespace

QWidget* StockFontPage::createPage(QWidget* parent) {
    com::FontDescription font;
    if (Ptr<com::IDispatch> target = object()) {
        ui::guarded(ui::silentBecause("an object without a readable Font starts the page from the default font"), [&] {
            const com::Variant value = com::getProperty(target.get(), DISPID_FONT);
            if (Ptr<com::IDispatch> f = value.toDispatch()) font = com::fontDescriptionOf(f.get());
        });
    }
    auto* page = new QWidget(parent);
    auto* form = new QFormLayout(page);
    auto* name = new QFontComboBox(page);
    name->setObjectName(kNameField);
    name->setEditable(true);
    name->setCurrentText(QString::fromStdString(font.name));
    auto* size = new QSpinBox(page);
    size->setObjectName(kSizeField);
    size->setRange(1, 1638);
    // Font sizes are currency values, scaled by 10000. Adding 5000 rounds to the nearest whole
    // point: 82500 (8.25) shows as 8 and 97500 (9.75) as 10.
    size->setValue(static_cast<int>((font.size.int64 + 5000) / 10000));
    auto* bold = new QCheckBox(QStringLiteral("Bold"), page);
    bold->setObjectName(kBoldField);
    // The weight is reduced to one tick box: 600 and above counts as bold, and apply() writes back
    // 700 or 400.
    bold->setChecked(font.weight >= 600);
    auto* italic = new QCheckBox(QStringLiteral("Italic"), page);
    italic->setObjectName(kItalicField);
    italic->setChecked(font.italic);
    auto* underline = new QCheckBox(QStringLiteral("Underline"), page);
    underline->setObjectName(kUnderlineField);
    underline->setChecked(font.underline);
    auto* strikeout = new QCheckBox(QStringLiteral("Strikeout"), page);
    strikeout->setObjectName(kStrikeoutField);
    strikeout->setChecked(font.strikethrough);
    form->addRow(QStringLiteral("Font:"), name);
    form->addRow(QStringLiteral("Size:"), size);
    form->addRow(bold);
    form->addRow(italic);
    form->addRow(underline);
    form->addRow(strikeout);
    // The character set is not shown: it is kept as the object had it.
    page->setProperty("charset", int(font.charset));
    // The signals are connected after the fields have been filled, because filling them would
    // otherwise mark an untouched page as dirty.
    auto dirty = [this] { setDirty(); };
    QObject::connect(name, &QFontComboBox::currentTextChanged, page, dirty);
    QObject::connect(size, &QSpinBox::valueChanged, page, dirty);
    for (QCheckBox* box : {bold, italic, underline, strikeout}) QObject::connect(box, &QCheckBox::toggled, page, dirty);
    page_ = page;
    return page;
}

void StockFontPage::apply() {
    QWidget* page = page_.data();
    auto* name = field<QFontComboBox>(page, kNameField);
    auto* size = field<QSpinBox>(page, kSizeField);
    // The sheet applies every page on OK, including those nobody touched. Without the dirty check
    // an untouched font page would replace the fonts of the objects. A page widget already
    // destroyed makes the lookups null and ends here too.
    if (!name || !size || IsPageDirty() != com::S_OK) return;
    com::FontDescription font;
    font.name = name->currentText().toStdString();
    font.size.int64 = static_cast<int64_t>(size->value()) * 10000;
    // The tick boxes need no null check: createPage() makes them together with the two fields
    // tested above.
    font.weight = field<QCheckBox>(page, kBoldField)->isChecked() ? 700 : 400;
    font.italic = field<QCheckBox>(page, kItalicField)->isChecked();
    font.underline = field<QCheckBox>(page, kUnderlineField)->isChecked();
    font.strikethrough = field<QCheckBox>(page, kStrikeoutField)->isChecked();
    // Carries the first object's character set through the edit; a new description would otherwise
    // bring its own default.
    font.charset = static_cast<int16_t>(page->property("charset").toInt());
    Ptr<com::IDispatch> made(com::createFont(font).get());
    for (const Ptr<IUnknown>& target : objects()) {
        Ptr<com::IDispatch> d = target.query<com::IDispatch>();
        if (d) com::putProperty(d.get(), DISPID_FONT, made);
    }
}

}  // namespace control
