/*
 * Builds and runs the page setup dialogs for cards and maps: a common part for paper, orientation,
 * margins and printer, a header and footer part on top of it, and the two final dialogs with their
 * own options. Settings live in members; DoModal calls the virtual OnInitDialog to copy them into
 * the controls, and accept calls the virtual OnOK to copy them back. Each override calls its base
 * first, so the common part is handled before the additions. Changes to paper, orientation or
 * margins lead to updateSample, which redraws the small page picture.
 */
#include "torvek/app/dialogs/page_setup_dialogs.h"

#include "platform/docview/print.h"
#include "platform/ui/runners.h"
#include "torvek/app/dialogs/dialog_units.h"
#include "torvek/app/dialogs/qt_printer_codes.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPageSize>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QVBoxLayout>

#include <cmath>

namespace torvek {

namespace {

constexpr const char* kDialogFace = "ＭＳ Ｐゴシック";
constexpr int kDialogPoints = 9;
constexpr int kTemplateWidth = 283, kTemplateHeight = 249;
// The small font of the "▼" buttons.
constexpr const char* kArrowFace = "MS UI Gothic";
constexpr int kArrowPoints = 7;

// Paper sizes offered when the printer names none (a file printer, or no printer at all).
constexpr QPageSize::PageSizeId kCommonSizes[] = {QPageSize::A3, QPageSize::A4, QPageSize::A5, QPageSize::B4,
                                                   QPageSize::B5, QPageSize::Letter, QPageSize::Legal,
                                                   QPageSize::Postcard};

// Rounds rather than cuts: 0.29 * 100.0 comes out just below 29 in binary, and a plain cast would
// make it 28.
int32_t hundredthsOf(double millimetres) { return static_cast<int32_t>(std::lround(millimetres * 100.0)); }

// The selection (or the caret) replaced by text, as the edit would, but leaving no undo step.
void replaceSelection(QLineEdit& edit, const QString& text) {
    // Position and length are taken before setText, which drops the selection. In "abcdef" with
    // "cd" selected, inserting "%n" gives "ab%nef" and puts the caret at 4, behind the new text;
    // setText alone would leave it at the end.
    const bool selected = edit.hasSelectedText();
    const int start = selected ? edit.selectionStart() : edit.cursorPosition();
    const int length = selected ? static_cast<int>(edit.selectedText().size()) : 0;
    QString all = edit.text();
    all.replace(start, length, text);
    edit.setText(all);  // a new text empties the undo history
    edit.setCursorPosition(start + static_cast<int>(text.size()));
}

}  // namespace

// The paper in its orientation, scaled into the item, with the margins drawn inside it.
class PageSample : public QWidget {
public:
    explicit PageSample(QWidget* parent) : QWidget(parent) { setMinimumSize(90, 110); }
    void set(QSizeF paperMm, const MarginRect& margins) {
        paper_ = paperMm;
        margins_ = margins;
        update();
    }
    // The paper's rectangle in the item.
    QRect paperRect() const {
        // A sample that was given no paper yet has an empty size; leaving here also keeps the
        // divisions below away from zero.
        if (paper_.isEmpty()) return QRect();
        // The smaller ratio makes the whole sheet fit, with at least 6 pixels free on each side.
        // In an item of 90 by 110, A4 upright gives 78/210 = 0.371 and 98/297 = 0.330, so 0.330 is
        // used and the sheet is 69 pixels wide.
        const double scale = std::min((width() - 12) / paper_.width(), (height() - 12) / paper_.height());
        const QSize size(static_cast<int>(paper_.width() * scale), static_cast<int>(paper_.height() * scale));
        return QRect(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size);
    }
    // The margins' rectangle in the item (the area printed on).
    QRect marginRect() const {
        const QRect paper = paperRect();
        if (paper.isEmpty()) return QRect();
        // Pixels per hundredth of a millimetre, the unit of the margins. With a sheet 69 pixels
        // wide for 210 mm, a left margin of 2000 (20 mm) moves the edge by 6.57 pixels, cut to 6.
        const double sx = paper.width() / paper_.width() / 100.0, sy = paper.height() / paper_.height() / 100.0;
        return QRect(QPoint(paper.left() + static_cast<int>(margins_.left * sx),
                            paper.top() + static_cast<int>(margins_.top * sy)),
                     QPoint(paper.right() - static_cast<int>(margins_.right * sx),
                            paper.bottom() - static_cast<int>(margins_.bottom * sy)));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const QRect paper = paperRect();
        if (paper.isEmpty()) return;
        // The shadow is shifted by 3 pixels, which stays within the 6 kept free around the sheet.
        painter.fillRect(paper.translated(3, 3), palette().color(QPalette::Dark));
        painter.fillRect(paper, Qt::white);
        painter.setPen(Qt::black);
        // drawRect with a one pixel pen covers one pixel more than the rectangle's width and
        // height, so the outline is taken in by one to stay on the sheet.
        painter.drawRect(paper.adjusted(0, 0, -1, -1));
        const QRect printed = marginRect();
        // Margins that together exceed the paper make the edges cross; the rectangle is then
        // invalid and no dotted frame is drawn.
        if (printed.isValid()) {
            painter.setPen(QPen(Qt::gray, 1, Qt::DotLine));
            painter.drawRect(printed.adjusted(0, 0, -1, -1));
        }
    }

private:
    // Paper in millimetres, already turned for landscape by updateSample; the margins are in
    // hundredths of a millimetre.
    QSizeF paper_;
    MarginRect margins_;
};

// ---- CPageSetupDialogEx

void CPageSetupDialogEx::setItemId(QWidget* widget, int id) { widget->setProperty("controlId", id); }

CPageSetupDialogEx::CPageSetupDialogEx(int templateId, uint32_t flags, QWidget* parent)
    : QDialog(parent), templateId_(templateId), flags_(flags) {
    // The default printer's settings, fetched without showing anything. Without one the jobs write
    // PDF files, whose paper is chosen here all the same.
    if (std::unique_ptr<QPrinter> printer = docview::defaultPrinter()) {
        Printer p;
        p.name = printer->printerName();
        const QPageLayout layout = printer->pageLayout();
        // A code of 0 stands for a size the table cannot express, and the default of Printer is
        // kept then; the paper source below is treated the same way.
        if (const int16_t code = PaperCodeOf(layout.pageSize())) p.paperSize = code;
        p.orientation = layout.orientation() == QPageLayout::Landscape ? kOrientationLandscape : kOrientationPortrait;
        if (const int16_t code = PaperSourceCodeOf(printer->paperSource())) p.source = code;
        printer_ = p;
        printerFound_ = true;
    }
    // Without a default printer the settings still get a record, with an empty name, so that the
    // setters have something to write to and the choices made here are kept.
    if (!printer_) printer_ = Printer{};

    setFont(TemplateFont(kDialogFace, kDialogPoints));
    setMinimumSize(DialogUnits(font()).size(kTemplateWidth, kTemplateHeight));
    auto* top = new QVBoxLayout(this);
    auto* upper = new QHBoxLayout;
    top->addLayout(upper);
    auto* left = new QVBoxLayout;
    upper->addLayout(left, 1);

    auto* paper = new QGroupBox(QStringLiteral("用紙"), this);
    setItemId(paper, kIdPaperGroup);
    auto* paperGrid = new QGridLayout(paper);
    auto* sizeLabel = new QLabel(QStringLiteral("サイズ(&Z):"), paper);
    setItemId(sizeLabel, kIdSizeLabel);
    size_ = new QComboBox(paper);
    setItemId(size_, kIdSize);
    sizeLabel->setBuddy(size_);
    auto* sourceLabel = new QLabel(QStringLiteral("給紙方法(&S):"), paper);
    setItemId(sourceLabel, kIdSourceLabel);
    source_ = new QComboBox(paper);
    setItemId(source_, kIdSource);
    sourceLabel->setBuddy(source_);
    paperGrid->addWidget(sizeLabel, 0, 0);
    paperGrid->addWidget(size_, 0, 1);
    paperGrid->addWidget(sourceLabel, 1, 0);
    paperGrid->addWidget(source_, 1, 1);
    left->addWidget(paper);

    auto* lower = new QHBoxLayout;
    auto* orientation = new QGroupBox(QStringLiteral("印刷の向き"), this);
    setItemId(orientation, kIdOrientationGroup);
    auto* orientationBox = new QVBoxLayout(orientation);
    portrait_ = new QRadioButton(QStringLiteral("縦(&O)"), orientation);
    setItemId(portrait_, kIdPortrait);
    landscape_ = new QRadioButton(QStringLiteral("横(&A)"), orientation);
    setItemId(landscape_, kIdLandscape);
    orientationBox->addWidget(portrait_);
    orientationBox->addWidget(landscape_);
    lower->addWidget(orientation);

    auto* margins = new QGroupBox(QStringLiteral("余白(ミリ)"), this);
    setItemId(margins, kIdMarginGroup);
    auto* marginGrid = new QGridLayout(margins);
    struct MarginItem {
        const char* text;
        int labelId, editId, row, column;
    };
    // The order here fixes the index in margin_: left, right, top, bottom. MarginRect is filled as
    // left, top, right, bottom, so each copy between the two swaps the middle pair.
    static constexpr MarginItem kMargins[] = {{"左(&L):", kIdLeftLabel, kIdLeft, 0, 0},
                                              {"右(&R):", kIdRightLabel, kIdRight, 0, 2},
                                              {"上(&T):", kIdTopLabel, kIdTop, 1, 0},
                                              {"下(&B):", kIdBottomLabel, kIdBottom, 1, 2}};
    for (size_t i = 0; i < 4; ++i) {
        const MarginItem& m = kMargins[i];
        auto* label = new QLabel(QString::fromUtf8(m.text), margins);
        setItemId(label, m.labelId);
        auto* edit = new QDoubleSpinBox(margins);
        setItemId(edit, m.editId);
        edit->setDecimals(2);
        edit->setRange(0, 10000);
        label->setBuddy(edit);
        marginGrid->addWidget(label, m.row, m.column);
        marginGrid->addWidget(edit, m.row, m.column + 1);
        margin_[i] = edit;
        connect(edit, &QDoubleSpinBox::valueChanged, this, [this] { updateSample(); });
    }
    lower->addWidget(margins, 1);
    left->addLayout(lower);

    auto* right = new QVBoxLayout;
    sample_ = new PageSample(this);
    setItemId(sample_, kIdSample);
    right->addWidget(sample_, 1);
    printerButton_ = new QPushButton(QStringLiteral("プリンタの設定(&P)..."), this);
    setItemId(printerButton_, kIdPrinter);
    connect(printerButton_, &QPushButton::clicked, this, [this] { choosePrinter(); });
    right->addWidget(printerButton_);
    upper->addLayout(right);

    // Stays empty in this class; it keeps a place between the upper part and the buttons for
    // further groups.
    extra_ = new QVBoxLayout;
    top->addLayout(extra_);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    setItemId(ok, kIdOk);
    ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("キャンセル"), this);
    setItemId(cancel, kIdCancel);
    // accept is virtual, so this connection reaches the override below, which stores the values
    // before closing. Cancel goes straight to reject and never runs OnOK.
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    top->addLayout(buttons);

    connect(size_, &QComboBox::currentIndexChanged, this, [this] { updateSample(); });
    // The two radio buttons exclude each other, so a switch either way toggles portrait_ and one
    // connection serves both.
    connect(portrait_, &QRadioButton::toggled, this, [this] { updateSample(); });
}

CPageSetupDialogEx::~CPageSetupDialogEx() = default;

QString CPageSetupDialogEx::GetPrinterName() const { return printer_ ? printer_->name : QString(); }

void CPageSetupDialogEx::SetPaperSize(int16_t size) {
    if (printer_) printer_->paperSize = size;
}
// Without a printer record the getters answer with fixed fallback values, and the setters do
// nothing.
int16_t CPageSetupDialogEx::GetPaperSize() const { return printer_ ? printer_->paperSize : kNoPrinterPaperSize; }
void CPageSetupDialogEx::SetOrientation(int16_t orientation) {
    if (printer_) printer_->orientation = orientation;
}
int16_t CPageSetupDialogEx::GetOrientation() const {
    return printer_ ? printer_->orientation : kNoPrinterOrientation;
}
void CPageSetupDialogEx::SetDefaultSource(int16_t source) {
    if (printer_) printer_->source = source;
}
int16_t CPageSetupDialogEx::GetDefaultSource() const { return printer_ ? printer_->source : kNoPrinterSource; }

// Searches the whole tree of children, group boxes included, and returns the first match or null.
// A widget without the property reads as 0, so 0 cannot serve as an id.
QWidget* CPageSetupDialogEx::GetDlgItem(int id) const {
    for (QWidget* w : findChildren<QWidget*>())
        if (w->property("controlId").toInt() == id) return w;
    return nullptr;
}

int CPageSetupDialogEx::DoModal() {
    OnInitDialog();
    return ui::runDialog(*this);
}

// Rebuilds both lists from printer_ and selects its paper and source, so printer_ must be up to
// date before the call. The item data holds the numeric code, which OnOK and updateSample read
// back; the text is for display only.
void CPageSetupDialogEx::fillPaperLists() {
    size_->clear();
    source_->clear();
    QList<QPageSize> sizes;
    if (printer_ && !printer_->name.isEmpty()) sizes = QPrinterInfo::printerInfo(printer_->name).supportedPageSizes();
    if (sizes.isEmpty())
        for (QPageSize::PageSizeId id : kCommonSizes) sizes.append(QPageSize(id));
    // A size without a paper code is left out, because the settings could not record it.
    for (const QPageSize& size : sizes)
        if (const int16_t code = PaperCodeOf(size)) size_->addItem(size.name(), int(code));
    for (int16_t code : PaperSourceCodes()) source_->addItem(PaperSourceName(code), int(code));
    // The current choices are offered even where the printer lists nothing for them.
    const int16_t paper = GetPaperSize();
    // A code that the printer does not list gets an entry of its own, named by its size or, when
    // even that is unknown, by its number. This ensures that the findData calls at the end find an
    // item; an index of -1 would leave the list without a selection and OnOK would store 0.
    if (size_->findData(int(paper)) < 0) {
        const QPageSize size = PageSizeOfPaperCode(paper);
        size_->addItem(size.isValid() ? size.name() : QStringLiteral("用紙 %1").arg(paper), int(paper));
    }
    const int16_t source = GetDefaultSource();
    if (source_->findData(int(source)) < 0) source_->addItem(PaperSourceName(source), int(source));
    size_->setCurrentIndex(size_->findData(int(paper)));
    source_->setCurrentIndex(source_->findData(int(source)));
}

void CPageSetupDialogEx::OnInitDialog() {
    fillPaperLists();
    (GetOrientation() == kOrientationLandscape ? landscape_ : portrait_)->setChecked(true);
    const int32_t values[4] = {margins_.left, margins_.right, margins_.top, margins_.bottom};
    for (size_t i = 0; i < 4; ++i) margin_[i]->setValue(values[i] / 100.0);
    // Called directly because the lines above may raise no signal: checking landscape_ when
    // neither button was checked does not toggle portrait_, and a margin set to the value it
    // already shows reports no change.
    updateSample();
}

void CPageSetupDialogEx::OnOK() {
    if (printer_) {
        printer_->paperSize = static_cast<int16_t>(size_->currentData().toInt());
        printer_->orientation = landscape_->isChecked() ? kOrientationLandscape : kOrientationPortrait;
        printer_->source = static_cast<int16_t>(source_->currentData().toInt());
    }
    // Values the user did not touch come back exactly as given.
    const int32_t old[4] = {margins_.left, margins_.right, margins_.top, margins_.bottom};
    int32_t now[4];
    for (size_t i = 0; i < 4; ++i) {
        // The edits show two decimals, so a real change is at least 0.01 mm, and half of that
        // separates it from rounding noise. A margin of 2000 shows as 20.00 and stays 2000; typing
        // 20.01 differs by 0.01 and is stored as 2001.
        const bool untouched = std::abs(margin_[i]->value() - old[i] / 100.0) < 0.005;
        now[i] = untouched ? old[i] : hundredthsOf(margin_[i]->value());
    }
    // From the order of the edits (left, right, top, bottom) to that of MarginRect (left, top,
    // right, bottom).
    margins_ = {now[0], now[2], now[1], now[3]};
}

void CPageSetupDialogEx::accept() {
    OnOK();
    QDialog::accept();
}

// Opens the printer's own dialog, primed with the stored settings. A cancelled one changes
// nothing; an accepted one replaces printer_ at once, without waiting for this dialog's OK, and
// the lists are refilled for the new printer.
void CPageSetupDialogEx::choosePrinter() {
    QPrinter printer(QPrinterInfo::printerInfo(GetPrinterName()));
    ApplyPageSettings(printer, GetPaperSize(), GetOrientation(), GetDefaultSource());
    if (!docview::choosePrinter(printer, this)) return;
    Printer p;
    p.name = printer.printerName();
    const QPageLayout layout = printer.pageLayout();
    // Where the new printer reports a paper or source without a code, the previous one is kept.
    // The getters still read the old record here, so printer_ may be replaced only after these
    // lines.
    p.paperSize = PaperCodeOf(layout.pageSize()) ? PaperCodeOf(layout.pageSize()) : GetPaperSize();
    p.orientation = layout.orientation() == QPageLayout::Landscape ? kOrientationLandscape : kOrientationPortrait;
    const int16_t source = PaperSourceCodeOf(printer.paperSource());
    p.source = source ? source : GetDefaultSource();
    printer_ = p;
    printerFound_ = true;
    fillPaperLists();
    (p.orientation == kOrientationLandscape ? landscape_ : portrait_)->setChecked(true);
    size_->setEnabled(true);
    source_->setEnabled(true);
    updateSample();
}

void CPageSetupDialogEx::updateSample() {
    // Signals can arrive while the controls are still being built; without a sample or a size list
    // there is nothing to show.
    if (!sample_ || !size_) return;
    // While the list is being refilled it can have no current item, whose data reads as 0. Any
    // code that gives no valid size is drawn as A4, 210 by 297 mm.
    const QPageSize size = PageSizeOfPaperCode(static_cast<int16_t>(size_->currentData().toInt()));
    QSizeF paper = size.isValid() ? size.size(QPageSize::Millimeter) : QSizeF(210, 297);
    // Paper sizes are given upright, so landscape swaps the sides: A4 becomes 297 by 210.
    if (landscape_->isChecked()) paper.transpose();
    const MarginRect shown{hundredthsOf(margin_[0]->value()), hundredthsOf(margin_[2]->value()),
                           hundredthsOf(margin_[1]->value()), hundredthsOf(margin_[3]->value())};
    sample_->set(paper, shown);
}

// ---- the header and footer part

HeaderFooterPageSetup::HeaderFooterPageSetup(int templateId, const char* caption, const char* menuTitle,
                                             const Placeholder* placeholders, int count, QWidget* parent)
    : CPageSetupDialogEx(templateId, 0, parent), menuTitle_(menuTitle), placeholders_(placeholders), count_(count) {
    setWindowTitle(QString::fromUtf8(caption));
    auto* group = new QGroupBox(QStringLiteral("ヘッダー/フッター"), this);
    auto* grid = new QGridLayout(group);
    auto* header = new QLabel(QStringLiteral("ヘッダー(&H):"), group);
    setItemId(header, kIdHeaderLabel);
    auto* footer = new QLabel(QStringLiteral("フッター(&F):"), group);
    setItemId(footer, kIdFooterLabel);
    grid->addWidget(header, 0, 0);
    grid->addWidget(footer, 1, 0);
    static constexpr const char* kPlaces[] = {"左 : ", "中央 : ", "右 : "};
    for (int i = 0; i < 6; ++i) {
        // Each place takes three grid columns for label, edit and button, after the row's title in
        // column 0. For i = 4, the centre of the footer, that is row 1 and columns 4, 5 and 6.
        const int row = i / 3, column = 1 + (i % 3) * 3;
        grid->addWidget(new QLabel(QString::fromUtf8(kPlaces[i % 3]), group), row, column);
        auto* edit = new QLineEdit(group);
        setItemId(edit, kEditIds[static_cast<size_t>(i)]);
        auto* button = new QPushButton(QStringLiteral("▼"), group);
        setItemId(button, kButtonIds[static_cast<size_t>(i)]);
        button->setFixedWidth(20);
        grid->addWidget(edit, row, column + 1);
        grid->addWidget(button, row, column + 2);
        edits_[static_cast<size_t>(i)] = edit;
        buttons_[static_cast<size_t>(i)] = button;
        // Each button captures its own edit, which becomes the target of the chosen placeholder.
        connect(button, &QPushButton::clicked, this, [this, edit] { TrackPlaceholderMenu(edit); });
    }
    header->setBuddy(edits_[0]);
    footer->setBuddy(edits_[3]);
    extraLayout()->addWidget(group);
}

// The index must be 0 to 5 and runs in the order of edits_: header left, centre, right, then the
// footer's three. OnInitDialog and OnOK both copy through it, so a change of order here must be
// matched in the constructor.
std::string* HeaderFooterPageSetup::textOf(int index) {
    std::string* texts[] = {&m_headerLeft, &m_headerCenter, &m_headerRight,
                            &m_footerLeft, &m_footerCenter, &m_footerRight};
    return texts[index];
}

void HeaderFooterPageSetup::OnInitDialog() {
    CPageSetupDialogEx::OnInitDialog();
    for (int i = 0; i < 6; ++i) edits_[static_cast<size_t>(i)]->setText(QString::fromStdString(*textOf(i)));
    const QFont arrow = TemplateFont(kArrowFace, kArrowPoints);
    for (QPushButton* button : buttons_) button->setFont(arrow);
}

void HeaderFooterPageSetup::OnOK() {
    CPageSetupDialogEx::OnOK();
    for (int i = 0; i < 6; ++i) *textOf(i) = edits_[static_cast<size_t>(i)]->text().toStdString();
}

// Places the menu under the edit if it fits there, else directly above it. With a desktop from 0
// to 1080 and a menu 150 high, an edit 20 high at y = 500 gives 520; at y = 1000 the menu would
// end at 1170, so it goes to 850.
QPoint HeaderFooterPageSetup::PlaceholderMenuPosition(const QRect& edit, const QSize& menuSize,
                                                      const QRect& desktop) {
    const int below = edit.y() + edit.height();
    if (below + menuSize.height() <= desktop.y() + desktop.height()) return QPoint(edit.x(), below);
    return QPoint(edit.x(), edit.y() - menuSize.height());
}

void HeaderFooterPageSetup::TrackPlaceholderMenu(QLineEdit* edit) {
    // Set before the check, so that a call with null also clears the target and a later
    // OnPlaceholder does nothing.
    target_ = edit;
    if (!edit) return;
    QMenu menu(QString::fromUtf8(menuTitle_), this);
    for (int i = 0; i < count_; ++i)
        menu.addAction(QString::fromUtf8(placeholders_[i].itemText))->setData(placeholders_[i].command);
    const QRect rect(edit->mapToGlobal(QPoint(0, 0)), edit->size());
    QScreen* screen = edit->screen() ? edit->screen() : QGuiApplication::primaryScreen();
    const QRect desktop = screen ? screen->availableGeometry() : QRect();
    lastMenuPosition_ = PlaceholderMenuPosition(rect, menu.sizeHint(), desktop);
    // A menu closed without a choice returns null, and the edit keeps its text.
    if (QAction* chosen = ui::runMenu(menu, lastMenuPosition_)) OnPlaceholder(chosen->data().toInt());
}

// Looks the command up in this dialog's own table and puts its text at the target's selection or
// caret; a command that is not in the table changes nothing.
void HeaderFooterPageSetup::OnPlaceholder(int command) {
    if (!target_) return;
    for (int i = 0; i < count_; ++i)
        if (placeholders_[i].command == command) {
            replaceSelection(*target_, QString::fromUtf8(placeholders_[i].inserted));
            return;
        }
}

// ---- the card and map dialogs

namespace {

// Each entry holds the command, the menu text and the text inserted. The commands must be unique
// within a table, since the first match is taken; "%c" has a different number in each of the two
// tables.
constexpr Placeholder kCardPlaceholders[] = {
    {32975, "名称 %n", "%n"},    {32976, "日付 %d", "%d"}, {32977, "時間 %t", "%t"},
    {32978, "ファイル名 %f", "%f"}, {32979, "ページ %p", "%p"}, {32980, "中心緯度経度 %c", "%c"},
};
constexpr Placeholder kMapPlaceholders[] = {
    {32982, "スケール %s", "%s"}, {32983, "中心緯度経度 %c", "%c"}, {32984, "地名 %l", "%l"},
    {32985, "日付 %d", "%d"},     {32986, "時間 %t", "%t"},
};

}  // namespace

CCardPageSetupDialog::CCardPageSetupDialog(QWidget* parent)
    : HeaderFooterPageSetup(kTemplate, "ページ設定(カード)", "カード書式指定子", kCardPlaceholders,
                            static_cast<int>(std::size(kCardPlaceholders)), parent) {
    auto* group = new QGroupBox(QStringLiteral("印刷時設定"), this);
    auto* box = new QHBoxLayout(group);
    noBackground_ = new QCheckBox(QStringLiteral("背景画像なし"), group);
    setItemId(noBackground_, kIdNoBackground);
    noFill_ = new QCheckBox(QStringLiteral("塗りつぶしなし"), group);
    setItemId(noFill_, kIdNoFill);
    box->addWidget(noBackground_);
    box->addWidget(noFill_);
    extraLayout()->addWidget(group);
}

void CCardPageSetupDialog::OnInitDialog() {
    HeaderFooterPageSetup::OnInitDialog();
    // Any value other than 0 shows as checked, and OnOK writes back plain 0 or 1, so a 5 returns
    // as 1.
    noBackground_->setChecked(m_noBackground != 0);
    noFill_->setChecked(m_noFill != 0);
}

void CCardPageSetupDialog::OnOK() {
    HeaderFooterPageSetup::OnOK();
    m_noBackground = noBackground_->isChecked() ? 1 : 0;
    m_noFill = noFill_->isChecked() ? 1 : 0;
}

CMapPageSetupDialog::CMapPageSetupDialog(QWidget* parent)
    : HeaderFooterPageSetup(kTemplate, "ページ設定(地図)", "地図書式指定子", kMapPlaceholders,
                            static_cast<int>(std::size(kMapPlaceholders)), parent) {
    auto* group = new QGroupBox(QStringLiteral("印刷品質"), this);
    auto* box = new QHBoxLayout(group);
    quality_ = new QButtonGroup(this);
    static constexpr const char* kQualities[] = {"高品位", "中品位", "簡易印刷"};
    for (int i = 0; i < 3; ++i) {
        auto* radio = new QRadioButton(QString::fromUtf8(kQualities[i]), group);
        // The control ids must follow kIdHighQuality without a gap, while the button's id in the
        // group, 0 to 2, is the value kept in m_printQuality.
        setItemId(radio, kIdHighQuality + i);
        quality_->addButton(radio, i);
        box->addWidget(radio);
    }
    extraLayout()->addWidget(group);
}

void CMapPageSetupDialog::OnInitDialog() {
    HeaderFooterPageSetup::OnInitDialog();
    // An index outside the group checks none, as the radio group would show it.
    if (QAbstractButton* b = quality_->button(m_printQuality)) b->setChecked(true);
}

void CMapPageSetupDialog::OnOK() {
    HeaderFooterPageSetup::OnOK();
    const int checked = quality_->checkedId();
    // checkedId is -1 while no button is checked, so an index outside the group, such as 7,
    // survives OK unless the user picks a quality.
    if (checked >= 0) m_printQuality = checked;
}

}  // namespace torvek
