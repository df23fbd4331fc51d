// Printing the card: pages onto a recording device (where the header and footer texts go) and into
// a PDF file whose pages are counted.
#include "cardkit/tests/card_test_support.h"

#include "cardkit/page_text.h"
#include "platform/docview/print.h"
#include "platform/paths/system_folders.h"
#include "platform/ui/runners.h"
#include "testing/data_root.h"
#include "testing/paintrecord/recording_device.h"
#include "testing/pdf_pages.h"
#include "testing/picture_compare.h"

#include <QDialog>
#include <QPageSize>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>

namespace {

using namespace cardkit;
using namespace cardkit_testing;

// Each test starts with a card two pages long, numbered headers and footers, and a printer that
// writes PDF, so no installed printer is needed and no dialog waits for an answer.
class CardPrintTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Set before the page size is computed, as that depends on the printer's paper. With the
        // full page on, positions count from the paper's corner, so the margins show up in them.
        docview::setDefaultPrinterHook([] {
            auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
            printer->setOutputFormat(QPrinter::PdfFormat);
            printer->setFullPage(true);
            return printer;
        });
        // The print dialog is answered OK.
        ui::setDialogHook([](QDialog&) { return int(QDialog::Accepted); });
        view.SetResolution(96);
        doc.AddView(&view);
        // The three texts stand left, centre and right, and %p becomes the page number, so page 2
        // shows L2 and -2-.
        doc.SetHeaders({"L%p", "C", "R"});
        doc.SetFooters({"", "-%p-", ""});
        // The page is 1051 units high, so a rectangle reaching down to 1500 runs over onto a
        // second page but not a third.
        doc.Add(CTKItemObj::CreateNew(kItemRect, CRect(10, 10, 100, 1500)), false);  // two pages
        view.ComputePageSize();  // A4 less the margins: 729 x 1051 at (59, 59)
    }
    void TearDown() override {
        // The hooks hold for the whole process, and tests replace them with their own, so both are
        // cleared here.
        docview::setDefaultPrinterHook({});
        ui::setDialogHook({});
        doc.RemoveView(&view);
    }
    // Returns the first text that matches in full, or null. The pointer leads into the device's
    // list, so it is good only while the device lives and nothing more is drawn on it.
    const torvek_testing::RecordedText* find(const torvek_testing::RecordingDevice& device, const QString& text) {
        for (const auto& t : device.texts)
            if (t.text == text) return &t;
        return nullptr;
    }
    CTKCardDoc doc;
    CTKCardView view;
};

TEST_F(CardPrintTest, HeadersAndFootersAroundEachPage) {
    ASSERT_EQ(view.GetPageSize(), (CSize{729, 1051}));
    docview::PrintInfo info;
    ASSERT_TRUE(view.OnPreparePrinting(info));
    EXPECT_EQ(info.maxPage, 2);
    // At 100 dots per inch a device pixel is a card unit.
    for (int page = 1; page <= 2; ++page) {
        SCOPED_TRACE(page);
        torvek_testing::RecordingDevice device(QSize(850, 1170), 100);
        {
            // The painter ends with this block, before the recorded texts are read.
            QPainter painter(&device);
            info.currentPage = page;
            view.OnPrint(painter, info);
        }
        const auto* left = find(device, QString("L%1").arg(page));
        const auto* centre = find(device, "C");
        const auto* right = find(device, "R");
        const auto* footer = find(device, QString("-%1-").arg(page));
        // Stops here if a text was not drawn, since the checks below dereference all four.
        ASSERT_TRUE(left && centre && right && footer);
        // The header band starts one and a half lines above the page's top at 59: its baseline is
        // above the page; the footer's below the page's bottom at 59 + 1051.
        for (const auto* header : {left, centre, right}) {
            EXPECT_LT(header->origin.y(), 59);
            EXPECT_GT(header->origin.y(), 59 - 40);
        }
        EXPECT_GT(footer->origin.y(), 59 + 1051);
        EXPECT_LT(footer->origin.y(), 59 + 1051 + 50);
        EXPECT_NEAR(left->origin.x(), 59, 2);
        // The recorded origin is where the text starts, so a centred letter begins a little left
        // of 59 + 364 = 423, and a right-aligned one just short of the edge at 788. The tolerances
        // leave room for the letter's width.
        EXPECT_NEAR(centre->origin.x(), 59 + 729 / 2, 20);
        EXPECT_NEAR(right->origin.x(), 59 + 729, 25);
        EXPECT_LT(right->origin.x(), 59 + 729);
    }
}

TEST_F(CardPrintTest, APdfOfTwoPages) {
    const std::string path = (torvek_testing::dataRoot() / "card.pdf").string();
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(path));
    ASSERT_TRUE(docview::printView(view, printer));
    std::ifstream in(path, std::ios::binary);
    const std::string pdf{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // The character after Page must not be an s, which keeps the /Pages node of the page tree out
    // of the count.
    const std::regex page("/Type\\s*/Page[^s]");
    EXPECT_EQ(std::distance(std::sregex_iterator(pdf.begin(), pdf.end(), page), std::sregex_iterator()), 2);
}

TEST_F(CardPrintTest, WithoutAnInstalledPrinterThePrintCommandWritesAPdfFile) {
    // The folder has to exist before the command can write a file into it.
    std::filesystem::create_directories(paths::documentsDir());
    // An empty pointer stands for a computer without a printer. The page size is computed again
    // below because it was taken from the fixture's printer.
    docview::setDefaultPrinterHook([] { return std::unique_ptr<QPrinter>(); });
    doc.SetTitle("カード");
    // Ends at 450, well within the first page, so it adds to the picture but not to the page
    // count.
    doc.Add(CTKItemObj::CreateNew(kItemRect, CRect(200, 300, 500, 450)), false);
    view.ComputePageSize();
    // The file printer's A4 less the form's margins.
    ASSERT_EQ(view.GetPageSize(), (CSize{729, 1051}));
    bool asked = false;
    ui::setDialogHook([&](QDialog& dialog) {
        // Tells the print dialog from other dialogs, to prove the user is still asked when there
        // is no printer.
        asked = qobject_cast<QPrintDialog*>(&dialog) != nullptr;
        return int(QDialog::Accepted);
    });
    ASSERT_TRUE(view.RunCommand(docview::kFilePrint));
    EXPECT_TRUE(asked);
    // The file is named after the card's title.
    const QString path = QString::fromStdString((paths::documentsDir() / "カード.pdf").string());
    EXPECT_EQ(torvek_testing::pdfPageCount(path), 2);
    const QImage page = torvek_testing::pdfPageImage(path, 1, 40);
    ASSERT_FALSE(page.isNull());
    // A4 is 210 x 297 mm; at 40 dots per inch that is 330.7 x 467.7, rounded to 331 x 468.
    EXPECT_EQ(page.size(), QSize(331, 468));
    EXPECT_TRUE(
        torvek_testing::matchesReferencePicture(page, "cardkit/tests/pictures", "card_printed_without_printer"));
}

}  // namespace
