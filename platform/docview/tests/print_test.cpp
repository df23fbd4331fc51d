#include "platform/docview/frame.h"
#include "platform/docview/print.h"
#include "platform/docview/view.h"
#include "platform/ui/message_box.h"
#include "platform/ui/runners.h"
#include "docview_app.h"

#include <QDialog>
#include <QFile>
#include <QPainter>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using docview_testing::app;

// Two pages, each with its number; records the steps the framework drives.
class TwoPageView : public docview::View {
public:
    bool OnPreparePrinting(docview::PrintInfo& info) override {
        steps += "prepare ";
        info.maxPage = 2;
        return allowPrinting;
    }
    void OnBeginPrinting(QPainter&, docview::PrintInfo&) override { steps += "begin "; }
    void OnPrint(QPainter& painter, docview::PrintInfo& info) override {
        steps += "page" + std::to_string(info.currentPage) + " ";
        painter.drawText(100, 100, QString("page %1").arg(info.currentPage));
    }
    void OnEndPrinting(QPainter&, docview::PrintInfo&) override { steps += "end"; }
    std::string steps;
    bool allowPrinting = true;
};

std::unique_ptr<QPrinter> pdfPrinter(const QString& path) {
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    printer->setOutputFormat(QPrinter::PdfFormat);
    printer->setOutputFileName(path);
    printer->setPageSize(QPageSize(QPageSize::A4));
    return printer;
}

// Pages of a PDF written by Qt: one "/Type /Page" object each (the page tree is "/Type /Pages").
int pdfPageCount(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray bytes = file.readAll();
    return int(bytes.count("/Type /Page\n") + bytes.count("/Type /Page ") + bytes.count("/Type /Page/") +
               bytes.count("/Type /Page>"));
}

struct PrinterHookReset {
    ~PrinterHookReset() {
        docview::setDefaultPrinterHook({});
        ui::setMessageBoxHook({});
        ui::setDialogHook({});
    }
};

TEST(Printing, TwoPagesToAPdfInStepOrder) {
    app();
    QTemporaryDir dir;
    const QString path = dir.filePath("two.pdf");
    TwoPageView view;
    auto printer = pdfPrinter(path);
    ASSERT_TRUE(docview::printView(view, *printer));
    printer.reset();  // closes the file
    EXPECT_EQ(view.steps, "prepare begin page1 page2 end");
    EXPECT_EQ(pdfPageCount(path), 2);
}

TEST(Printing, ACancelledPrepareMakesNoPages) {
    app();
    QTemporaryDir dir;
    TwoPageView view;
    view.allowPrinting = false;
    auto printer = pdfPrinter(dir.filePath("none.pdf"));
    EXPECT_FALSE(docview::printView(view, *printer));
    EXPECT_EQ(view.steps, "prepare ");
}

TEST(Printing, PreviewWidgetRendersBothPages) {
    app();
    QTemporaryDir dir;
    TwoPageView view;
    auto printer = pdfPrinter(dir.filePath("preview.pdf"));
    QPrintPreviewWidget preview(printer.get());
    QObject::connect(&preview, &QPrintPreviewWidget::paintRequested,
                     [&](QPrinter* target) { docview::printView(view, *target, true); });
    preview.updatePreview();
    EXPECT_EQ(preview.pageCount(), 2);
    EXPECT_EQ(view.steps, "prepare begin page1 page2 end");
}

TEST(Printing, ThePrintCommandsGoToTheDefaultPrinterThroughTheFrame) {
    app();
    PrinterHookReset reset;
    QTemporaryDir dir;
    const QString path = dir.filePath("command.pdf");
    docview::setDefaultPrinterHook([&] { return pdfPrinter(path); });
    docview::Frame frame;
    TwoPageView view;
    frame.SetActiveView(&view);

    ASSERT_TRUE(frame.routeCommand(docview::kFilePrint));
    EXPECT_EQ(pdfPageCount(path), 2);

    view.steps.clear();
    int previewPages = -1;
    ui::setDialogHook([&](QDialog& dialog) {
        auto* widget = dialog.findChild<QPrintPreviewWidget*>();
        if (widget) {
            widget->updatePreview();
            previewPages = widget->pageCount();
        }
        return int(QDialog::Rejected);
    });
    ASSERT_TRUE(frame.routeCommand(docview::kFilePrintPreview));
    EXPECT_EQ(previewPages, 2);
    EXPECT_NE(view.steps.find("prepare begin page1 page2 end"), std::string::npos) << view.steps;
}

TEST(Printing, WithoutADefaultPrinterTheUserIsToldAndNothingPrints) {
    app();
    PrinterHookReset reset;
    docview::setDefaultPrinterHook([] { return std::unique_ptr<QPrinter>(); });
    int told = 0;
    ui::setMessageBoxHook([&](const ui::MessageBoxRequest&) { return ++told, ui::IDOK; });
    EXPECT_EQ(docview::defaultPrinter(), nullptr);
    TwoPageView view;
    EXPECT_FALSE(docview::filePrint(view));
    EXPECT_FALSE(docview::filePrintPreview(view));
    EXPECT_EQ(told, 2);
    EXPECT_EQ(view.steps, "");
}

}  // namespace
