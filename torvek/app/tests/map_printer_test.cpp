// Printing the map over a recording map control served under the control's class id: the print
// area, the control's print quality and drawing during a job, the page's parts on a recording
// device and on a picture, one PDF page, the preview's one picture and a cancelled print dialog.
#include "torvek/app/mapview/map_printer.h"

#include "chartview/chartview_ids.h"
#include "platform/com/control/ole_control.h"
#include "platform/com/gui/ole_picture.h"
#include "platform/com/members.h"
#include "platform/com/object.h"
#include "platform/docview/print.h"
#include "platform/docview/view.h"
#include "platform/paths/system_folders.h"
#include "platform/ui/message_box.h"
#include "platform/ui/runners.h"
#include "served_map_view.h"
#include "testing/paintrecord/recording_device.h"
#include "testing/pdf_pages.h"
#include "testing/picture_compare.h"
#include "testing/print_preview.h"
#include "torvek/app/mapview/tk_map_view.h"

#include <QFile>
#include <QPainter>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace torvek {
namespace {

namespace L = chartview::lumvix;

// Both ways of getting at the map, Draw and the Picture property, fill with this colour, so a test
// can tell map ground from paper by comparing one pixel. It must stay different from white.
constexpr QRgb kMapColour = qRgb(0, 90, 200);

// Answers what the page's templates ask and records what a job does to it.
class FakeMap : public com::Object<FakeMap, com::IDispatch, control::IViewObject> {
public:
    int16_t printQuality() { return quality; }
    // Logs the call even when the value doesn't change, so the log shows what the job asked for
    // and in what order, not just the end state.
    void setPrintQuality(int16_t value) {
        quality = value;
        calls.push_back("PrintQuality " + std::to_string(value));
    }
    bool drawInterrupt() { return interrupt; }
    void setDrawInterrupt(bool value) {
        interrupt = value;
        calls.push_back(std::string("bDrawInterrupt ") + (value ? "on" : "off"));
    }
    // Counts how often the control's picture is asked for. The tests expect zero, which proves
    // that print and preview go through Draw and not through a copy of the control's window.
    com::Variant picture() {
        ++pictureCalls;
        QImage image(80, 60, QImage::Format_RGB32);
        image.fill(kMapColour);
        com::Ptr<com::IPictureDisp> p = com::createPicture(image);
        return com::Variant(static_cast<com::IDispatch*>(p.get()));
    }
    // The longitude is what the footer's %c turns into a text starting with "E139". Change it and
    // the header and footer test fails.
    bool getCenter(int32_t* longitude, int32_t* latitude) {
        *longitude = 128812288;
        *latitude = 32880512;
        return true;
    }
    // The value behind the footer's %s, which the test expects to come out as a text starting with
    // "1/".
    int32_t getScale() { return chartview::lumvixScaleMask(8); }
    // The text that %l stands for. It isn't ASCII, so comparing it with the recorded page text
    // also checks that the encoding survives on the way to the painter.
    std::string landName() { return "東京都千代田区"; }

    // Notes the quality at the moment of drawing, because the job puts the old value back before a
    // test can look. The fill uses the bounds as given, in the painter's own coordinates: it is
    // the caller's translation that moves the map to the margins.
    com::HRESULT Draw(uint32_t aspect, int32_t, QPainter* painter, const QRect& bounds,
                      const control::ContinueDraw&) override {
        draws.push_back({bounds, quality, aspect});
        painter->fillRect(bounds, QColor(kMapColour));
        return com::S_OK;
    }
    com::HRESULT GetColorSet(uint32_t, int32_t, control::LOGPALETTE**) override { return com::S_FALSE; }

    // Binds the control's member ids to the functions above, so the view's calls by id land in the
    // fake. Picture has a getter and no setter, so it is read-only here.
    static constexpr auto members = com::members(
        com::property(L::PrintQuality, "PrintQuality", &FakeMap::printQuality, &FakeMap::setPrintQuality),
        com::property(L::bDrawInterrupt, "bDrawInterrupt", &FakeMap::drawInterrupt, &FakeMap::setDrawInterrupt),
        com::property(L::Picture, "Picture", &FakeMap::picture), com::method(L::GetCenter, "GetCenter", &FakeMap::getCenter),
        com::method(L::GetScale, "GetScale", &FakeMap::getScale),
        com::method(L::GetLandName, "GetLandName", &FakeMap::landName));

    // One call of Draw. The call fills this by position, so the field order must match the braces
    // there.
    struct Drawn {
        QRect bounds;
        int16_t quality;
        uint32_t aspect;
    };
    // Starts at a value other than the 150 the jobs use. That way a job that forgets to set the
    // quality, or to put it back, shows up.
    int16_t quality = 96;
    bool interrupt = true;
    int pictureCalls = 0;
    std::vector<Drawn> draws;
    // Setter calls of both properties in one list, so the order between quality and interruption
    // can be tested too.
    std::vector<std::string> calls;
};

// Makes a printer that writes an A4 PDF and needs no installed device. The margins are zero so
// that width and height span the sheet, and the map's margins come from MapPageSettings alone. The
// explicit resolution replaces the one HighResolution picks, which keeps the pixel numbers in the
// tests fixed.
std::unique_ptr<QPrinter> pdfPrinter(const QString& path, int dpi = 300) {
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    printer->setOutputFormat(QPrinter::PdfFormat);
    printer->setOutputFileName(path);
    printer->setResolution(dpi);
    printer->setPageSize(QPageSize(QPageSize::A4));
    printer->setPageMargins(QMarginsF(0, 0, 0, 0));
    return printer;
}

// Counts page objects in the raw bytes. The character after "/Page" is part of each pattern so
// that the page tree's "/Type /Pages" isn't counted as a page. The page dictionaries must be
// uncompressed to be found. A file that can't be opened gives -1, which differs from a document
// without pages.
int pdfPageCount(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return -1;
    const QByteArray bytes = file.readAll();
    return int(bytes.count("/Type /Page\n") + bytes.count("/Type /Page ") + bytes.count("/Type /Page/") +
               bytes.count("/Type /Page>"));
}

// Gives each test a view whose control is a fresh FakeMap, and a MapPrinter bound to that view.
// Tests change the printer's settings or the dialog hook first and then run a job.
class MapPrinterTest : public map_testing::ServedMapViewTest<CTKMapView, FakeMap> {
protected:
    // The control has to be served before the view is created, since creation is what makes the
    // fake, and the printer needs the finished view. If the map is missing, the fatal assertion
    // keeps the test body from running.
    void SetUp() override {
        ServedMapViewTest::SetUp();
        serve();
        createViewIn();
        ASSERT_TRUE(map);
        printer = std::make_unique<MapPrinter>(*view);
        // The print dialog is answered OK unless a test says otherwise.
        ui::setDialogHook([](QDialog&) { return int(QDialog::Accepted); });
    }
    // The printer refers to the view, so it goes before the base class takes the view down. The
    // hooks outlive a test, and many capture its local variables by reference, so they are cleared
    // here or the next dialog would call into a dead frame.
    void TearDown() override {
        printer.reset();
        ui::setDialogHook({});
        docview::setDefaultPrinterHook({});
        ServedMapViewTest::TearDown();
    }

    std::unique_ptr<MapPrinter> printer;
    QTemporaryDir dir;
};

// Needs no view or control, so it is a plain test, but a QPrinter needs the application object,
// which app() provides.
TEST(MapPrintArea, FromTheResolutionAndPhysicalSizeOfAPdfPrinter) {
    torvek_testing::app();
    QTemporaryDir dir;
    auto pdf = pdfPrinter(dir.filePath("area.pdf"));
    // A4 at 300 dots per inch, as Qt's file printer measures it.
    ASSERT_EQ(pdf->width(), 2479);
    ASSERT_EQ(pdf->widthMM(), 210);
    ASSERT_EQ(pdf->height(), 3508);
    ASSERT_EQ(pdf->heightMM(), 297);
    struct Case {
        const char* what;
        // Margins in tenths of a millimetre, listed as left, right, top, bottom. The expected area
        // has another order: left, top, width, height.
        int32_t left, right, top, bottom;
        PrintArea expected;
    };
    // A margin in pixels is millimetres times pixels per millimetre, rounded. In the uneven case
    // left is 25.5 * 2479 / 210 = 301 and right is 4.5 * 2479 / 210 = 53, so the width is 2479 -
    // 301 - 53 = 2125. Margins that overlap leave a size of 1: 105 mm is 1239.5, rounded to 1240,
    // and twice that is one more than 2479. A remainder of exactly zero both ways gives the empty
    // area instead.
    const Case cases[] = {
        {"ten millimetres each", 100, 100, 100, 100, {118, 118, 2243, 3272}},
        {"none", 0, 0, 0, 0, {0, 0, 2479, 3508}},
        {"uneven, rounded", 255, 45, 10, 0, {301, 12, 2125, 3496}},
        {"wider than the paper", 2000, 2000, 100, 100, {2361, 118, 1, 3272}},
        {"higher than the paper", 100, 100, 2000, 1500, {118, 2362, 2243, 1}},
        {"half a pixel over on each side", 1050, 1050, 0, 0, {1240, 0, 1, 3508}},
        {"exactly the paper: nothing left", 0, 2100, 0, 2970, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        MapPageSettings s;
        s.leftMargin = c.left;
        s.rightMargin = c.right;
        s.topMargin = c.top;
        s.bottomMargin = c.bottom;
        EXPECT_EQ(ComputePrintArea(*pdf, s), c.expected) << c.what;
    }
}

// Index 0 is 300, 1 is 150 and 2 is 96 dots per inch. The out-of-range 5 and -1 both fall back to
// 150 and are themselves corrected to 1.
TEST(MapPrintQuality, IndexToDotsPerInch) {
    struct Case {
        int32_t index;
        int16_t dpi;
        int32_t storedBack;
    };
    for (const Case& c : {Case{0, 300, 0}, Case{1, 150, 1}, Case{2, 96, 2}, Case{5, 150, 1}, Case{-1, 150, 1}}) {
        // PrintQualityOf writes the corrected index back through its argument, so it gets a copy
        // that can be checked afterwards.
        int32_t index = c.index;
        EXPECT_EQ(PrintQualityOf(index), c.dpi) << c.index;
        EXPECT_EQ(index, c.storedBack) << c.index;
    }
}

TEST_F(MapPrinterTest, OnePageToPdfAtTheQualityThenTheControlRestored) {
    // Out of range on purpose: the job must print at 150 and leave the corrected index 1 in the
    // settings.
    printer->settings().printQuality = 5;
    printer->settings().paperSize = 11;  // A5
    printer->settings().orientation = 2;
    const QString path = dir.filePath("map.pdf");
    auto pdf = pdfPrinter(path);
    ASSERT_TRUE(printer->Print(*pdf));
    EXPECT_EQ(pdfPageCount(path), 1);
    EXPECT_EQ(printer->settings().printQuality, 1);
    ASSERT_EQ(map->draws.size(), 1u);
    EXPECT_EQ(map->draws[0].quality, 150);
    EXPECT_EQ(map->draws[0].aspect, control::DVASPECT_CONTENT);
    // The job's own printer took the page settings.
    EXPECT_EQ(pdf->pageLayout().pageSize().id(), QPageSize::A5);
    EXPECT_EQ(pdf->pageLayout().orientation(), QPageLayout::Landscape);
    // The default margins are 10 mm, which is 118 pixels at 300 dots per inch on both axes. The
    // size is read from the printer after the job because the job changed it to A5 landscape.
    EXPECT_EQ(map->draws[0].bounds, QRect(0, 0, pdf->width() - 2 * 118, pdf->height() - 2 * 118));
    // Quality and uninterrupted drawing for the job, then drawing interruptible again, then the
    // old quality.
    EXPECT_EQ(map->calls, (std::vector<std::string>{"PrintQuality 150", "bDrawInterrupt off", "bDrawInterrupt on",
                                                    "PrintQuality 96"}));
    EXPECT_EQ(map->quality, 96);
    EXPECT_TRUE(map->interrupt);
    EXPECT_EQ(map->pictureCalls, 0);
}

// The quality is given back on the cancel path too, where no page is drawn and no file appears.
TEST_F(MapPrinterTest, CancelledPrintDialogRestoresTheControlAtOnce) {
    bool asked = false;
    ui::setDialogHook([&](QDialog& d) {
        // Confirms that the dialog being refused is the print dialog and not some other one.
        asked = qobject_cast<QPrintDialog*>(&d) != nullptr;
        return int(QDialog::Rejected);
    });
    const QString path = dir.filePath("cancelled.pdf");
    auto pdf = pdfPrinter(path);
    EXPECT_FALSE(printer->Print(*pdf));
    EXPECT_TRUE(asked);
    EXPECT_TRUE(map->draws.empty());
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_EQ(map->quality, 96);
    EXPECT_TRUE(map->interrupt);
    // Looks at the last call only: whatever the job did to the control before the dialog, giving
    // the old quality back must come last.
    EXPECT_EQ(map->calls.back(), "PrintQuality 96");
}

TEST_F(MapPrinterTest, HeadersAboveAndFootersBelowTheMapOnTheRecordingDevice) {
    MapPageSettings& s = printer->settings();
    // Covers plain text and the three codes %l, %s and %c, spread over the corners and centres.
    // The right header stays empty.
    s.headerLeft = "Header";
    s.headerCenter = "%l";
    s.headerRight = "";
    s.footerLeft = "%s";
    s.footerCenter = "Footer";
    s.footerRight = "%c";
    // A4 at 100 dots per inch: 8.27 by 11.69 inches.
    torvek_testing::RecordingDevice device(QSize(827, 1169), 100);
    docview::PrintInfo info;
    ASSERT_TRUE(printer->OnPreparePrinting(info));  // no printer: no dialog
    EXPECT_EQ(info.maxPage, 1);
    {
        // The scope ends the painter before the device's records are read. The three calls are
        // made by hand in the order a print job uses: begin, page, end.
        QPainter painter(&device);
        printer->OnBeginPrinting(painter, info);
        printer->OnPrint(painter, info);
        printer->OnEndPrinting(painter, info);
    }
    const PrintArea a = ComputePrintArea(device, s);
    ASSERT_EQ(map->draws.size(), 1u);
    EXPECT_EQ(map->draws[0].bounds, QRect(0, 0, a.width, a.height));
    // The map's fill lands on the page at the print area.
    bool mapAt = false;
    // Draw was given bounds starting at 0, 0, but the device records page coordinates. Finding the
    // rectangle at the area's left and top therefore proves that the painter was moved before the
    // control drew.
    for (const QRectF& r : device.rects) mapAt = mapAt || r.toRect() == QRect(a.left, a.top, a.width, a.height);
    EXPECT_TRUE(mapAt);
    // Returns the first recorded text that matches exactly, or null. The pointer goes into the
    // device's own list, so it holds only while nothing more is recorded.
    const auto find = [&](const QString& text) -> const torvek_testing::RecordedText* {
        for (const auto& t : device.texts)
            if (t.text == text) return &t;
        return nullptr;
    };
    // A 10-point line at 100 dots per inch is about 14 pixels.
    const auto* headerLeft = find(QStringLiteral("Header"));
    const auto* headerCentre = find(QStringLiteral("東京都千代田区"));
    ASSERT_TRUE(headerLeft && headerCentre);
    EXPECT_LT(headerLeft->origin.y(), a.top);
    EXPECT_GT(headerLeft->origin.y(), a.top - 30);
    EXPECT_NEAR(headerLeft->origin.x(), a.left, 2);
    // A loose bound: a centred text's start depends on the font's width, so the test just rules
    // out left alignment.
    EXPECT_GT(headerCentre->origin.x(), a.left + a.width / 4);
    const auto* footerCentre = find(QStringLiteral("Footer"));
    ASSERT_TRUE(footerCentre);
    EXPECT_GT(footerCentre->origin.y(), a.top + a.height);
    EXPECT_LT(footerCentre->origin.y(), a.top + a.height + 30);
    // Scale and centre are matched by the start of their text together with their place, below the
    // map for one and in the right half for the other.
    bool scale = false, centre = false;
    for (const auto& t : device.texts) {
        scale = scale || (t.text.startsWith(QStringLiteral("1/")) && t.origin.y() > a.top + a.height);
        centre = centre || (t.text.startsWith(QStringLiteral("E139")) && t.origin.x() > a.left + a.width / 2);
    }
    EXPECT_TRUE(scale);
    EXPECT_TRUE(centre);
    EXPECT_EQ(map->quality, 96);
}

// The preview shows the page as printed: at every repaint the control draws the map into the area
// on the preview's paper, at the job's quality (a picture of the control's window would be the
// screen's map, which covers other ground than the printed page at its real scale).
TEST_F(MapPrinterTest, PreviewRepaintsDrawTheMapAsThePrintDoes) {
    // The hook raises this count from inside PrintPreview, which returns after the dialog has been
    // answered.
    int repaints = 0;
    ui::setDialogHook([&](QDialog& d) {
        auto* preview = d.findChild<QPrintPreviewWidget*>();
        EXPECT_TRUE(preview);
        // An ASSERT can't be used here, since it returns nothing and the lambda must return a
        // dialog result.
        if (!preview) return int(QDialog::Rejected);
        // Listens beside the job's own handler, with the dialog as context so the connection ends
        // with it.
        QObject::connect(preview, &QPrintPreviewWidget::paintRequested, &d, [&](QPrinter*) { ++repaints; });
        preview->updatePreview();
        preview->updatePreview();
        return int(QDialog::Accepted);
    });
    auto pdf = pdfPrinter(dir.filePath("preview.pdf"));
    EXPECT_TRUE(printer->PrintPreview(*pdf));
    // At least two, not exactly two: showing the preview may ask for repaints beyond those forced
    // above.
    EXPECT_GE(repaints, 2);
    EXPECT_EQ(map->pictureCalls, 0);
    ASSERT_GE(map->draws.size(), 2u);
    for (const auto& drawn : map->draws) {
        EXPECT_EQ(drawn.quality, 150);
        EXPECT_EQ(drawn.aspect, control::DVASPECT_CONTENT);
        EXPECT_EQ(drawn.bounds, map->draws[0].bounds);
    }
    EXPECT_EQ(map->quality, 96);
    EXPECT_TRUE(map->interrupt);
}

TEST_F(MapPrinterTest, PreviewPageShowsTheMapInsideTheMargins) {
    // A page painted as the preview paints it, onto an image of 50 dots per inch.
    QImage image(414, 585, QImage::Format_RGB32);
    image.setDotsPerMeterX(1969);
    image.setDotsPerMeterY(1969);
    image.fill(Qt::white);
    // 20 mm at the sides and 30 mm above and below. The sheet is 414 pixels for 210 mm, so left is
    // 39 and the width 414 - 78 = 336. Top is 59 and the height 585 - 118 = 467.
    printer->settings().leftMargin = printer->settings().rightMargin = 200;
    printer->settings().topMargin = printer->settings().bottomMargin = 300;
    docview::PrintInfo info;
    info.preview = true;
    ASSERT_TRUE(printer->OnPreparePrinting(info));
    {
        QPainter painter(&image);
        printer->OnBeginPrinting(painter, info);
        // The page is painted twice within one job, as a preview does when it repaints, and the
        // control has to draw both times.
        printer->OnPrint(painter, info);
        printer->OnPrint(painter, info);
        printer->OnEndPrinting(painter, info);
    }
    EXPECT_EQ(map->draws.size(), 2u);
    const PrintArea a = ComputePrintArea(image, printer->settings());
    ASSERT_GT(a.width, 100);
    // The probes sit in the middle and two pixels inside opposite corners, so the map must fill
    // the area without the test depending on the exact edge.
    EXPECT_EQ(image.pixel(a.left + a.width / 2, a.top + a.height / 2), kMapColour);
    EXPECT_EQ(image.pixel(a.left + 2, a.top + 2), kMapColour);
    EXPECT_EQ(image.pixel(a.left + a.width - 3, a.top + a.height - 3), kMapColour);
    // Nothing of the map outside the area.
    EXPECT_EQ(image.pixel(a.left - 3, a.top + a.height / 2), qRgb(255, 255, 255));
    EXPECT_EQ(image.pixel(a.left + a.width + 2, a.top + a.height / 2), qRgb(255, 255, 255));
    // Footers are drawn below the map, so this pixel needn't be white, just not the map's colour.
    EXPECT_NE(image.pixel(a.left + a.width / 2, a.top + a.height + 3), kMapColour);
}

TEST_F(MapPrinterTest, CommandsPrintOnTheDefaultPrinter) {
    const QString path = dir.filePath("default.pdf");
    // Stands in for the system's default printer and makes a new one whenever the command asks.
    docview::setDefaultPrinterHook([&] { return pdfPrinter(path); });
    EXPECT_TRUE(printer->FilePrint());
    EXPECT_EQ(pdfPageCount(path), 1);
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(map->quality, 96);
}

TEST_F(MapPrinterTest, WithoutAnInstalledPrinterTheMapPrintsToAPdfPage) {
    // The PDF goes to the documents folder, which must exist: a file in a missing folder ends in
    // an error message instead of a page.
    std::filesystem::create_directories(paths::documentsDir());
    // An empty pointer means that no printer is installed, which sends the command down its PDF
    // path.
    docview::setDefaultPrinterHook([] { return std::unique_ptr<QPrinter>(); });
    MapPageSettings& s = printer->settings();
    s.headerLeft = "Torvek";
    s.headerRight = "%l";
    s.leftMargin = s.rightMargin = s.topMargin = s.bottomMargin = 200;
    QString file;
    bool fileOffered = false;
    ui::setDialogHook([&](QDialog& d) {
        auto* dialog = qobject_cast<QPrintDialog*>(&d);
        if (!dialog) return int(QDialog::Rejected);
        // Taken while the dialog is open, because this is the file name the program proposes
        // before a user could change it.
        file = dialog->printer()->outputFileName();
        fileOffered = dialog->testOption(QAbstractPrintDialog::PrintToFile);
        return int(QDialog::Accepted);
    });
    ASSERT_TRUE(printer->FilePrint());
    EXPECT_TRUE(messages.empty());
    EXPECT_TRUE(fileOffered);
    EXPECT_EQ(std::filesystem::path(file.toStdString()).parent_path(), paths::documentsDir());
    EXPECT_EQ(torvek_testing::pdfPageCount(file), 1);
    // Renders the first page at 40 dots per inch, where A4 is 8.27 * 40 = 331 by 11.69 * 40 = 468
    // pixels.
    const QImage page = torvek_testing::pdfPageImage(file, 1, 40);
    ASSERT_FALSE(page.isNull());
    // A4 at 40 dots per inch: the map inside 20 mm margins, the texts above and below it.
    EXPECT_EQ(page.size(), QSize(331, 468));
    EXPECT_TRUE(
        torvek_testing::matchesReferencePicture(page, "torvek/app/tests/pictures", "map_printed_without_printer"));

    // The preview of the same job shows the one page.
    int previewPages = -1;
    bool previewToFile = false;
    ui::setDialogHook([&](QDialog& d) {
        auto* preview = d.findChild<QPrintPreviewWidget*>();
        if (!preview) return int(QDialog::Rejected);
        // Forces the page to be laid out before the count is read. Without a preview widget the
        // count stays at -1 and the check after the job fails.
        preview->updatePreview();
        previewPages = preview->pageCount();
        previewToFile = qobject_cast<QPrintPreviewDialog*>(&d)->printer()->outputFormat() == QPrinter::PdfFormat;
        return int(QDialog::Accepted);
    });
    EXPECT_TRUE(printer->FilePrintPreview());
    EXPECT_EQ(previewPages, 1);
    EXPECT_TRUE(previewToFile);
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(map->quality, 96);
    EXPECT_TRUE(map->interrupt);
}

TEST_F(MapPrinterTest, AFileThatCannotBeWrittenIsReported) {
    docview::setDefaultPrinterHook([] { return std::unique_ptr<QPrinter>(); });
    const QString path = dir.filePath("no/such/folder/map.pdf");
    ui::setDialogHook([&](QDialog& d) {
        // Plays a user who picks a file in a folder that doesn't exist. Other dialogs are accepted
        // as they are.
        if (auto* print = qobject_cast<QPrintDialog*>(&d)) print->printer()->setOutputFileName(path);
        return int(QDialog::Accepted);
    });
    EXPECT_FALSE(printer->FilePrint());
    // One message with three lines: the general text, the chosen path and the reason.
    EXPECT_EQ(messages, std::vector<std::string>{std::string(docview::kPrintNotWritten) + "\n" + path.toStdString() +
                                                 "\nファイルかフォルダがありません。"});
    // The job gives up before the control is asked to draw.
    EXPECT_TRUE(map->draws.empty());
    EXPECT_EQ(map->quality, 96);
    EXPECT_TRUE(map->interrupt);
}

// The preview's own print button runs the print command's job on the preview's printer: its print
// dialog, the file written beside the one chosen, a file that cannot be written named with why, and
// the control's quality given back.
TEST_F(MapPrinterTest, ThePreviewsPrintButtonPrintsThroughTheJob) {
    docview::setDefaultPrinterHook([] { return std::unique_ptr<QPrinter>(); });
    const QString path = dir.filePath("no/such/folder/map.pdf");
    int previews = 0;
    // Runs nested: the first call gets the preview, pressing its print button opens the print
    // dialog, and that calls this same hook again in the branch above.
    ui::setDialogHook([&](QDialog& d) {
        if (auto* print = qobject_cast<QPrintDialog*>(&d)) {
            print->printer()->setOutputFileName(path);
            return int(QDialog::Accepted);
        }
        previews += torvek_testing::pressPreviewPrint(d);
        // Hands back the result the preview itself reached after the failed job, so the hook
        // doesn't decide the outcome.
        return int(d.result());
    });
    EXPECT_FALSE(printer->FilePrintPreview());
    EXPECT_EQ(previews, 1);
    EXPECT_EQ(messages, std::vector<std::string>{std::string(docview::kPrintNotWritten) + "\n" + path.toStdString() +
                                                 "\nファイルかフォルダがありません。"});
    EXPECT_EQ(map->quality, 96);
    EXPECT_TRUE(map->interrupt);
}

TEST_F(MapPrinterTest, WithoutTheControlTheJobFailsAndPrintsNothing) {
    // The fixture's view already holds a control, so it has to go before the class id is withdrawn
    // and a new view is created with nothing served.
    view.reset();
    unserve();
    serve(false);
    view = std::make_unique<CTKMapView>();
    // Creating the view succeeds even without a control. It is the missing control that makes the
    // job fail.
    ASSERT_TRUE(view->Create(parent.get(), docview::kFirstPaneId, {}));
    ASSERT_FALSE(view->GetControl());
    // The job needs a printer bound to the new view, as the fixture's own was made over the one
    // destroyed above.
    MapPrinter bare(*view);
    const QString path = dir.filePath("none.pdf");
    auto pdf = pdfPrinter(path);
    EXPECT_FALSE(bare.Print(*pdf));
    EXPECT_FALSE(QFile::exists(path));
}

}  // namespace
}  // namespace torvek
