#include "platform/docview/print.h"
#include "docview_app.h"
#include "platform/docview/document.h"
#include "platform/docview/frame.h"
#include "platform/docview/view.h"
#include "platform/paths/system_folders.h"
#include "platform/ui/message_box.h"
#include "platform/ui/qt_translations.h"
#include "platform/ui/runners.h"
#include "testing/japanese_text.h"
#include "testing/pdf_pages.h"
#include "testing/print_preview.h"
#include "testing/small_disk.h"

#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QPageLayout>
#include <QPainter>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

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

QByteArray bytesOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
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

// A view whose print step asks the user through the print dialog, as the program's views do.
class AskingView : public TwoPageView {
public:
    bool OnPreparePrinting(docview::PrintInfo& info) override {
        TwoPageView::OnPreparePrinting(info);
        return docview::DoPreparePrinting(info, this);
    }
};

TEST(Printing, WithoutAnInstalledPrinterTheCommandsPrintToAPdfFile) {
    app();
    PrinterHookReset reset;
    docview::setDefaultPrinterHook([] { return std::unique_ptr<QPrinter>(); });
    int told = 0;
    ui::setMessageBoxHook([&](const ui::MessageBoxRequest&) { return ++told, ui::IDOK; });
    QString offered;
    bool fileOffered = false;
    ui::setDialogHook([&](QDialog& dialog) {
        auto* print = qobject_cast<QPrintDialog*>(&dialog);
        if (!print) return int(QDialog::Rejected);
        offered = print->printer()->outputFileName();
        fileOffered = print->printer()->outputFormat() == QPrinter::PdfFormat &&
                      print->testOption(QAbstractPrintDialog::PrintToFile);
        return int(QDialog::Accepted);
    });
    std::filesystem::create_directories(paths::documentsDir());
    docview::Document document;
    document.SetTitle("東京/駅周辺");
    AskingView view;
    document.AddView(&view);

    ASSERT_TRUE(docview::filePrint(view));
    const QString expected = QString::fromStdString((paths::documentsDir() / "東京_駅周辺.pdf").string());
    EXPECT_EQ(offered, expected);
    EXPECT_TRUE(fileOffered);
    EXPECT_EQ(torvek_testing::pdfPageCount(expected), 2);
    EXPECT_EQ(view.steps, "prepare begin page1 page2 end");

    view.steps.clear();
    int previewPages = -1;
    ui::setDialogHook([&](QDialog& dialog) {
        if (auto* widget = dialog.findChild<QPrintPreviewWidget*>()) {
            widget->updatePreview();
            previewPages = widget->pageCount();
        }
        return int(QDialog::Rejected);
    });
    EXPECT_TRUE(docview::filePrintPreview(view));
    EXPECT_EQ(previewPages, 2);
    EXPECT_EQ(told, 0);
    document.RemoveView(&view);
}

TEST(Printing, AFileThatCannotBeWrittenIsReportedNotPrinted) {
    app();
    PrinterHookReset reset;
    docview::setDefaultPrinterHook([] { return std::unique_ptr<QPrinter>(); });
    std::vector<std::string> told;
    ui::setMessageBoxHook([&](const ui::MessageBoxRequest& request) { return told.push_back(request.text), ui::IDOK; });
    QTemporaryDir dir;
    const QString path = dir.filePath("missing/folder/page.pdf");
    ui::setDialogHook([&](QDialog& dialog) {
        // The user names a file in a folder that does not exist.
        if (auto* print = qobject_cast<QPrintDialog*>(&dialog)) print->printer()->setOutputFileName(path);
        return int(QDialog::Accepted);
    });
    AskingView view;
    EXPECT_FALSE(docview::filePrint(view));
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_EQ(told, std::vector<std::string>{std::string(docview::kPrintNotWritten) + "\n" + path.toStdString() +
                                             "\nファイルかフォルダがありません。"});
}

// A job whose file did not take the whole print: the older print the user chose stays, byte for
// byte, nothing is left beside it, and the user reads why. A whole print takes its place without a
// word; a pipe or a printer is printed into as it is.
TEST(Printing, AJobThatDidNotTakeThePrintKeepsTheOlderFileAndIsTold) {
    app();
    PrinterHookReset reset;
    std::vector<std::string> told;
    ui::setMessageBoxHook([&](const ui::MessageBoxRequest& request) { return told.push_back(request.text), ui::IDOK; });
    QTemporaryDir dir;
    // A whole PDF file as the print writes it, to cut down.
    QByteArray whole;
    {
        QTemporaryDir elsewhere;
        const QString wholePath = elsewhere.filePath("whole.pdf");
        TwoPageView view;
        auto printer = pdfPrinter(wholePath);
        ASSERT_TRUE(docview::printView(view, *printer));
        whole = bytesOf(wholePath);
    }
    ASSERT_TRUE(whole.trimmed().endsWith("%%EOF"));
    const QByteArray older = "%PDF-1.4 the older print\n%%EOF\n";
    struct Case {
        const char* name;
        QByteArray bytes;
        bool kept;
    };
    for (const Case& c : {Case{"whole", whole, true}, Case{"empty", QByteArray(), false},
                          Case{"cut in the middle", whole.left(whole.size() / 2), false},
                          Case{"cut before its end mark", whole.left(whole.lastIndexOf("%%EOF")), false}}) {
        SCOPED_TRACE(c.name);
        told.clear();
        const QString path = dir.filePath(QStringLiteral("page.pdf"));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(older);
        file.close();
        auto printer = pdfPrinter(path);
        bool finished = false;
        {
            docview::FilePrintJob job(*printer);
            ASSERT_TRUE(job.redirected());
            // What the painter left in the job's file.
            QFile printed(printer->outputFileName());
            ASSERT_TRUE(printed.open(QIODevice::WriteOnly | QIODevice::Truncate));
            printed.write(c.bytes);
            printed.close();
            finished = job.finish();
        }
        EXPECT_EQ(finished, c.kept);
        EXPECT_EQ(printer->outputFileName(), path);
        EXPECT_EQ(bytesOf(path), c.kept ? c.bytes : older);
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("page.pdf")});
        if (c.kept) {
            EXPECT_TRUE(told.empty()) << told[0];
        } else {
            // The disk has room: no reason is made up.
            EXPECT_EQ(told,
                      std::vector<std::string>{std::string(docview::kPrintNotWritten) + "\n" + path.toStdString()});
        }
    }
    // A pipe printed into is neither read nor replaced.
    told.clear();
    const QString pipe = dir.filePath(QStringLiteral("pipe.pdf"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    {
        auto printer = pdfPrinter(pipe);
        docview::FilePrintJob job(*printer);
        EXPECT_FALSE(job.redirected());
        EXPECT_EQ(printer->outputFileName(), pipe);
        EXPECT_TRUE(job.finish());
    }
    EXPECT_TRUE(QFileInfo(pipe).exists());
    // A job on a printer leaves no file of ours to look at.
    QPrinter onPrinter(QPrinter::HighResolution);
    onPrinter.setOutputFormat(QPrinter::NativeFormat);
    {
        docview::FilePrintJob job(onPrinter);
        EXPECT_FALSE(job.redirected());
        EXPECT_TRUE(job.finish());
    }
    EXPECT_TRUE(told.empty());
}

// The print command onto a full disk: the painter ends as if all went in and leaves an empty file;
// the command answers that nothing was printed, the file is gone and the user reads that the disk
// is full.
TEST(Printing, APrintOntoAFullDiskSaysTheDiskIsFull) {
    app();
    torvek_testing::SmallDisk disk("print-disk", {.size = "256k"});
    if (!disk.mounted()) GTEST_SKIP() << "a small filesystem is mounted only as root";
    ASSERT_TRUE(disk.fill());
    PrinterHookReset reset;
    const QString path = QString::fromStdString((disk.dir() / "page.pdf").string());
    docview::setDefaultPrinterHook([&] { return pdfPrinter(path); });
    std::vector<std::string> told;
    ui::setMessageBoxHook([&](const ui::MessageBoxRequest& request) { return told.push_back(request.text), ui::IDOK; });
    TwoPageView view;
    EXPECT_FALSE(docview::filePrint(view));
    EXPECT_EQ(view.steps, "prepare begin page1 page2 end");
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_EQ(told, std::vector<std::string>{std::string(docview::kPrintNotWritten) + "\n" + path.toStdString() +
                                             "\nディスクに空きがありません。"});
    // Room again: the same command prints.
    disk.free();
    told.clear();
    view.steps.clear();
    EXPECT_TRUE(docview::filePrint(view));
    EXPECT_TRUE(told.empty());
    EXPECT_EQ(pdfPageCount(path), 2);
}

// As many pages as it is told.
class PagesView : public docview::View {
public:
    bool OnPreparePrinting(docview::PrintInfo& info) override {
        info.maxPage = pages;
        return true;
    }
    void OnPrint(QPainter& painter, docview::PrintInfo& info) override {
        painter.drawText(100, 100, QString("page %1").arg(info.currentPage));
    }
    int pages = 1;
};

// A print over an older print of the same name, by the print command or by the preview's own print
// button (which goes through the same job): the older file stays, byte for byte, while a full disk
// refuses the new one (nothing else is left beside it) and the user reads which file and why; with
// room again the new one takes its place.
TEST(Printing, APrintOverAnOlderFileReplacesItOnlyWhole) {
    app();
    struct Way {
        const char* name;
        bool (*print)(docview::View&);
        int presses;  // of the preview's print button, per print
    };
    const Way ways[] = {{"the print command", &docview::filePrint, 0},
                        {"the preview's print button", &docview::filePrintPreview, 1}};
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        torvek_testing::SmallDisk disk("print-over-disk", {.size = "256k"});
        if (!disk.mounted()) GTEST_SKIP() << "a small filesystem is mounted only as root";
        PrinterHookReset reset;
        const QString path = QString::fromStdString((disk.dir() / "page.pdf").string());
        docview::setDefaultPrinterHook([&] { return pdfPrinter(path); });
        std::vector<std::string> told;
        ui::setMessageBoxHook(
            [&](const ui::MessageBoxRequest& request) { return told.push_back(request.text), ui::IDOK; });
        PagesView view;
        ASSERT_TRUE(docview::filePrint(view));
        ASSERT_EQ(pdfPageCount(path), 1);
        const QByteArray older = bytesOf(path);

        int pressed = 0;
        ui::setDialogHook([&](QDialog& dialog) {
            if (!qobject_cast<QPrintPreviewDialog*>(&dialog)) return int(QDialog::Rejected);
            pressed += torvek_testing::pressPreviewPrint(dialog);
            return int(dialog.result());
        });
        ASSERT_TRUE(disk.fill());
        view.pages = 2;
        EXPECT_FALSE(way.print(view));
        EXPECT_EQ(pressed, way.presses);
        EXPECT_EQ(told, std::vector<std::string>{std::string(docview::kPrintNotWritten) + "\n" + path.toStdString() +
                                                 "\nディスクに空きがありません。"});
        EXPECT_TRUE(bytesOf(path) == older) << "the older print was written over";
        for (const auto& entry : std::filesystem::directory_iterator(disk.dir()))
            EXPECT_NE(entry.path().filename().string().rfind(".page.pdf", 0), 0u) << entry.path();

        disk.free();
        told.clear();
        EXPECT_TRUE(way.print(view));
        EXPECT_TRUE(told.empty()) << told[0];
        EXPECT_EQ(pdfPageCount(path), 2);
        ui::setDialogHook({});
    }
}

// A long document name (a hundred characters of three bytes) prints under a name the file system
// takes, cut at a character's end.
TEST(Printing, ALongDocumentNamePrintsUnderANameTheDiskTakes) {
    app();
    std::string name;
    for (int i = 0; i < 100; ++i) name += "名";
    std::filesystem::create_directories(paths::documentsDir());
    const auto printer = docview::filePrinter(name);
    const QString path = printer->outputFileName();
    const std::string file = QFileInfo(path).fileName().toStdString();
    EXPECT_EQ(file.rfind("名名名", 0), 0u) << file;
    EXPECT_TRUE(file.ends_with("名.pdf")) << file;
    PagesView view;
    EXPECT_TRUE(docview::printView(view, *printer));
    EXPECT_EQ(pdfPageCount(path), 1);
    QFile::remove(path);
}

TEST(Printing, ACancelledPrintDialogPrintsNothing) {
    app();
    PrinterHookReset reset;
    docview::setDefaultPrinterHook([] { return std::unique_ptr<QPrinter>(); });
    ui::setDialogHook([](QDialog&) { return int(QDialog::Rejected); });
    std::filesystem::create_directories(paths::documentsDir());
    docview::Document document;
    document.SetTitle("cancelled");
    AskingView view;
    document.AddView(&view);
    EXPECT_FALSE(docview::filePrint(view));
    EXPECT_EQ(view.steps, "prepare ");
    EXPECT_FALSE(std::filesystem::exists(paths::documentsDir() / "cancelled.pdf"));
    document.RemoveView(&view);
}

// The printer setup without an installed printer: the chooser offers the PDF file and asks for no
// pages; the paper chosen there is what the print jobs start with (each still writes the file of
// its own document), a cancelled setup changes nothing, and a new set of printers forgets it.
TEST(Printing, ThePrinterSetupChoosesWhatTheJobsStartWith) {
    app();
    PrinterHookReset reset;
    docview::setDefaultPrinterHook([] { return std::unique_ptr<QPrinter>(); });
    std::filesystem::create_directories(paths::documentsDir());
    struct Seen {
        QString title;
        bool fileOffered = false;
        bool pagesAsked = true;
    } seen;
    auto answer = [&](QPageLayout::Orientation orientation, int result) {
        ui::setDialogHook([&seen, orientation, result](QDialog& dialog) {
            auto* print = qobject_cast<QPrintDialog*>(&dialog);
            if (!print) return int(QDialog::Rejected);
            seen.title = print->windowTitle();
            seen.fileOffered = print->printer()->outputFormat() == QPrinter::PdfFormat &&
                               print->testOption(QAbstractPrintDialog::PrintToFile);
            seen.pagesAsked = print->testOption(QAbstractPrintDialog::PrintPageRange);
            print->printer()->setPageOrientation(orientation);
            print->printer()->setPageSize(QPageSize(QPageSize::B5));
            return result;
        });
    };
    auto jobLayout = [](const std::string& name) {
        const std::unique_ptr<QPrinter> printer = docview::jobPrinter(name);
        EXPECT_EQ(printer->outputFormat(), QPrinter::PdfFormat) << name;
        EXPECT_EQ(printer->outputFileName(),
                  QString::fromStdString((paths::documentsDir() / (name + ".pdf")).string()));
        return std::make_pair(printer->pageLayout().orientation(), printer->pageLayout().pageSize().id());
    };
    ASSERT_EQ(jobLayout("地図"), std::make_pair(QPageLayout::Portrait, QPageSize::A4));

    answer(QPageLayout::Landscape, QDialog::Accepted);
    EXPECT_TRUE(docview::filePrintSetup(nullptr));
    EXPECT_EQ(seen.title, QString::fromUtf8(docview::kPrintSetupTitle));
    EXPECT_TRUE(seen.fileOffered);
    EXPECT_FALSE(seen.pagesAsked);
    EXPECT_EQ(jobLayout("地図"), std::make_pair(QPageLayout::Landscape, QPageSize::B5));
    EXPECT_EQ(jobLayout("カード"), std::make_pair(QPageLayout::Landscape, QPageSize::B5));

    answer(QPageLayout::Portrait, QDialog::Rejected);
    EXPECT_FALSE(docview::filePrintSetup(nullptr));
    EXPECT_EQ(jobLayout("地図"), std::make_pair(QPageLayout::Landscape, QPageSize::B5));

    docview::setDefaultPrinterHook([] { return std::unique_ptr<QPrinter>(); });
    EXPECT_EQ(jobLayout("地図"), std::make_pair(QPageLayout::Portrait, QPageSize::A4));
}

TEST(Printing, TheFilePrintersFileIsNamedAfterTheDocument) {
    app();
    struct Case {
        const char* title;
        const char* file;
    };
    const Case cases[] = {
        {"地図", "地図.pdf"},          {"", "print.pdf"},
        {"  ", "print.pdf"},           {"..", "print.pdf"},
        {"../etc/x", ".._etc_x.pdf"},  {"a*b?c:d|e\\f", "a_b_c_d_e_f.pdf"},
        {"カード * ", "カード _.pdf"},
    };
    // Without a documents folder the file goes to the home folder.
    EXPECT_EQ(docview::filePrinter("x")->outputFileName(),
              QString::fromStdString((paths::homeDir() / "x.pdf").string()));
    std::filesystem::create_directories(paths::documentsDir());
    for (const Case& c : cases) {
        const std::unique_ptr<QPrinter> printer = docview::filePrinter(c.title);
        EXPECT_EQ(printer->outputFormat(), QPrinter::PdfFormat) << c.title;
        EXPECT_EQ(printer->pageLayout().pageSize().id(), QPageSize::A4) << c.title;
        EXPECT_EQ(printer->outputFileName(), QString::fromStdString((paths::documentsDir() / c.file).string()))
            << c.title;
    }
}

// Every word the print dialog can show (its options' part included): the buttons, labels, group
// titles, tabs and tips, and the lists' entries other than paper sizes and numbers.
QStringList printDialogWords(QPrintDialog& dialog) {
    QStringList words;
    dialog.show();
    for (QWidget* w : dialog.findChildren<QWidget*>()) {
        if (!w->toolTip().isEmpty()) words << w->toolTip();
        if (auto* b = qobject_cast<QAbstractButton*>(w)) words << b->text();
        if (auto* l = qobject_cast<QLabel*>(w)) words << l->text();
        if (auto* g = qobject_cast<QGroupBox*>(w)) words << g->title();
        if (auto* t = qobject_cast<QTabWidget*>(w))
            for (int i = 0; i < t->count(); ++i) words << t->tabText(i);
        if (auto* c = qobject_cast<QComboBox*>(w))
            for (int i = 0; i < c->count(); ++i)
                if (!c->itemText(i).contains(QRegularExpression(QStringLiteral("[0-9]")))) words << c->itemText(i);
    }
    dialog.hide();
    words.removeAll(QString());
    return words;
}

QStringList notJapanese(const QStringList& words) {
    QStringList out;
    for (const QString& w : words)
        if (!torvek_testing::isJapaneseText(w)) out << w;
    return out;
}

// The print dialog of a job and the printer setup speak Japanese once the programs' translations are
// loaded: the page range ("Pages") and two-sided printing ("Double Sided Printing", "Off", "Long side
// binding", "Short side binding") too.
TEST(Printing, ThePrintDialogAndThePrinterSetupSpeakJapanese) {
    app();
    ASSERT_TRUE(ui::loadQtTranslations());
    PrinterHookReset reset;
    docview::setDefaultPrinterHook([] { return std::unique_ptr<QPrinter>(); });
    QStringList words;
    ui::setDialogHook([&](QDialog& dialog) {
        if (auto* print = qobject_cast<QPrintDialog*>(&dialog)) words = printDialogWords(*print);
        return int(QDialog::Rejected);
    });
    std::unique_ptr<QPrinter> printer = docview::jobPrinter("地図");
    docview::PrintInfo info;
    info.printer = printer.get();
    EXPECT_FALSE(docview::DoPreparePrinting(info, nullptr));
    EXPECT_GT(words.size(), 10);
    EXPECT_EQ(notJapanese(words), QStringList()) << words.join(" | ").toStdString();
    words.clear();
    EXPECT_FALSE(docview::filePrintSetup(nullptr, "地図"));
    EXPECT_GT(words.size(), 10);
    EXPECT_EQ(notJapanese(words), QStringList()) << words.join(" | ").toStdString();
}

// The printer setup is a setup: it prints nothing, so its buttons are OK and キャンセル, and it proposes
// the file the print command of the same document writes (not "print.pdf" for every document).
TEST(Printing, ThePrinterSetupTakesItsChoiceWithOkAndProposesThePrintsFile) {
    app();
    ASSERT_TRUE(ui::loadQtTranslations());
    PrinterHookReset reset;
    docview::setDefaultPrinterHook([] { return std::unique_ptr<QPrinter>(); });
    std::filesystem::create_directories(paths::documentsDir());
    QStringList buttons;
    QString proposed;
    ui::setDialogHook([&](QDialog& dialog) {
        auto* print = qobject_cast<QPrintDialog*>(&dialog);
        if (!print) return int(QDialog::Rejected);
        print->show();
        buttons = torvek_testing::visibleButtonTexts(*print->findChild<QDialogButtonBox*>());
        proposed = print->printer()->outputFileName();
        print->hide();
        return int(QDialog::Accepted);
    });
    const auto setupButtons = [&] {
        EXPECT_TRUE(buttons.contains(QStringLiteral("OK"))) << buttons.join(" | ").toStdString();
        EXPECT_TRUE(buttons.contains(QStringLiteral("キャンセル"))) << buttons.join(" | ").toStdString();
        for (const QString& b : buttons) EXPECT_FALSE(b.contains(QStringLiteral("印刷"))) << b.toStdString();
    };
    EXPECT_TRUE(docview::filePrintSetup(nullptr, "銀座"));
    setupButtons();
    const QString printed = docview::jobPrinter("銀座")->outputFileName();
    EXPECT_EQ(proposed, printed);
    EXPECT_EQ(printed, QString::fromStdString((paths::documentsDir() / "銀座.pdf").string()));
    // The page setup's printer button opens the same chooser.
    QPrinter other(QPrinter::HighResolution);
    other.setOutputFormat(QPrinter::PdfFormat);
    buttons.clear();
    EXPECT_TRUE(docview::choosePrinter(other, nullptr));
    setupButtons();
}

}  // namespace
