#include "uicontrols/listpanel/coll_combo_box.h"

#include "uicontrols/listpanel/coll_widgets.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QLineEdit>
#include <QPixmap>
#include <QValidator>

namespace listpanel {

namespace {

constexpr control::StockProperty kComboPersistedStock[] = {control::StockProperty::Enabled};
constexpr com::CLSID kComboPages[] = {CLSID_CollComboBoxPropPage};
constexpr QSize kComboImageSize(16, 16);

}  // namespace

// The edit of a combo box without AutoHScroll takes no more text than it can show: a keystroke
// that would carry the text past the edit's right edge is refused.
class FitsWidthValidator : public QValidator {
public:
    explicit FitsWidthValidator(QLineEdit* edit) : QValidator(edit), edit_(edit) {}
    State validate(QString& input, int&) const override {
        return edit_->fontMetrics().horizontalAdvance(input) <= room() ? Acceptable : Invalid;
    }

private:
    // The line edit keeps two pixels free on each side of its text.
    int room() const {
        const QMargins m = edit_->textMargins();
        return edit_->contentsRect().width() - m.left() - m.right() - 4;
    }
    QLineEdit* edit_;
};

const control::ControlInfo CollComboBox::controlInfo{
    .toolboxBitmap = 1, .propertyPages = kComboPages, .persistedStock = kComboPersistedStock};

// The combo box widget: the control hears of the list dropping down and closing, clicks, double
// clicks, the context menu and the user's selection changes through it.
class ComboBoxWidget : public QComboBox {
public:
    ComboBoxWidget(CollComboBox& control, QWidget* parent) : QComboBox(parent), control_(control) {
        setIconSize(kComboImageSize);
        new StockMouseEvents(control, this);
        connect(this, &QComboBox::currentIndexChanged, this, [this] {
            if (!control_.filling_) fireGuarded(combo_box_events::SelChanged);
        });
    }
    void showPopup() override {
        fireGuarded(combo_box_events::DropDown);
        QComboBox::showPopup();
    }
    void hidePopup() override {
        QComboBox::hidePopup();
        fireGuarded(combo_box_events::CloseUp);
    }

protected:
    void contextMenuEvent(QContextMenuEvent* e) override { fireContextMenu(control_, combo_box_events::ContextMenu, *e); }

private:
    void fireGuarded(com::DISPID id) {
        ui::guarded(control::kHostEventHandler, [&] { control_.fire(id); });
    }
    CollComboBox& control_;
};

CollComboBox::CollComboBox() = default;

CollComboBox::~CollComboBox() = default;

QComboBox* CollComboBox::box() const { return qobject_cast<QComboBox*>(widget()); }

Ptr<com::IUnknown> CollComboBox::item() const {
    Ptr<com::IUnknown> out;
    if (collection_) collection_->QueryInterface(com::IUnknown::iid, out.putVoid());
    return out;
}

void CollComboBox::setItem(const Ptr<com::IUnknown>& value) {
    Ptr<IObjectCollection> next = collectionOf(value.get());
    collection_ = next;
    fill();
    setModified();
}



void CollComboBox::setShowIcon(bool on) {
    // Only the next widget builds its image list, and only the next fill looks for pictures.
    showIcon_ = on;
    setModified();
}

Ptr<com::IUnknown> CollComboBox::rowItem(int row) const {
    if (row < 0 || row >= rowCount()) return nullptr;
    return rows_[static_cast<std::size_t>(row)].item;
}

int CollComboBox::rowImage(int row) const {
    if (row < 0 || row >= rowCount()) return -1;
    return rows_[static_cast<std::size_t>(row)].image;
}

void CollComboBox::removeAllRows() {
    if (QComboBox* b = box()) {
        FlagScope filling(filling_);
        b->clear();
    }
    rows_.clear();
}

int CollComboBox::imageOf(ICoreBag* bag) {
    if (!showIcon_) return 0;
    try {
        return picturePosition(images_, rowPicture(bag).get(), 0);
    } catch (...) {
        // A picture that cannot be placed shows the first image.
        return 0;
    }
}

void CollComboBox::fill() {
    QComboBox* b = box();
    if (!b) return;  // shown at the next fill once the widget exists
    RedrawOff redraw(b);
    FlagScope filling(filling_);
    removeAllRows();
    if (!collection_) return;
    forEachRowItem(collection_.get(), true, [&](int row, RowItem& r) {
        const QString text = QString::fromStdString(rowName(r.bag.get()));
        const int image = imageOf(r.bag.get());
        if (images_.valid(image)) {
            b->insertItem(row, QIcon(QPixmap::fromImage(images_.image(image))), text);
        } else {
            b->insertItem(row, text);
        }
        const auto at = rows_.begin() + std::min<std::ptrdiff_t>(row, std::ssize(rows_));
        rows_.insert(at, Row{r.item, image});
    });
    if (b->count() > 0) b->setCurrentIndex(0);
}

Ptr<com::IUnknown> CollComboBox::selectedItem() const {
    try {
        QComboBox* b = box();
        if (!b) return nullptr;
        return rowItem(b->currentIndex());
    } catch (...) {
        return nullptr;
    }
}

void CollComboBox::applySettings(QComboBox* b) {
    b->setEditable(!dropDownList_);
    if (QLineEdit* edit = b->lineEdit()) {
        edit->setContextMenuPolicy(Qt::NoContextMenu);
        // With AutoHScroll the text scrolls on as the user types past the edit's right edge.
        if (autoHScroll_) {
            b->setValidator(nullptr);
        } else if (!dynamic_cast<const FitsWidthValidator*>(edit->validator())) {
            b->setValidator(new FitsWidthValidator(edit));
        }
    }
    b->view()->setVerticalScrollBarPolicy(disableNoScroll_ ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAsNeeded);
}

QWidget* CollComboBox::createWidget(QWidget* parent) {
    removeAllRows();
    // Building the image list forgets every picture met before; without ShowIcon there is none.
    images_.reset({showIcon_ ? bitmapStrip(kComboBoxBitmap) : std::vector<QImage>{}}, {kComboImageSize});
    auto* b = new ComboBoxWidget(*this, parent);
    b->setFont(uicontrols::fontOf(*this));
    forgetWithWidget(b, [this] { rows_.clear(); });
    applySettings(b);
    fontLink_.follow();
    return b;
}


void CollComboBox::onWindowCreated() { fire(combo_box_events::ReadyCreate); }

void CollComboBox::settingWritten(bool& setting, bool on, com::DISPID) {
    setting = on;
    remakeWidget();
    if (QWidget* w = widget()) w->repaint();
    if (collection_) fill();
    setModified();
}

void CollComboBox::exchangeProperties(control::PropertyExchange& px) {
    ControlCore::exchangeProperties(px);
    px.exchange("AutoHScroll", autoHScroll_, false);
    px.exchange("DropDownList", dropDownList_, true);
    px.exchange("HasStrings", hasStrings_, false);
    px.exchange("Sort", sort_, false);
    px.exchange("DisableNoScroll", disableNoScroll_, false);
    px.exchange("ShowIcon", showIcon_, true);
    if (px.isLoading() && box()) applySettings(box());
}

}  // namespace listpanel
