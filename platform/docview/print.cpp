// The print loop and the print commands.
#include "platform/docview/print.h"

#include "platform/docview/document.h"
#include "platform/docview/view.h"
#include "platform/paths/system_folders.h"
#include "platform/ui/message_box.h"
#include "platform/ui/runners.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QPageLayout>
#include <QPainter>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>

#include <filesystem>
#include <optional>
#include <system_error>

namespace docview {

namespace {

DefaultPrinterHook& printerHook() {
    static DefaultPrinterHook hook;
    return hook;
}

// What the printer setup chose: a printer by name, or the file printer; and the paper.
struct ChosenPrinter {
    QString name;
    bool toFile = false;
    QPageLayout layout;
};

std::optional<ChosenPrinter>& chosenPrinter() {
    static std::optional<ChosenPrinter> chosen;
    return chosen;
}

// The printer the setup's choice names; null when that printer has gone since.
std::unique_ptr<QPrinter> printerOf(const ChosenPrinter& chosen, const std::string& documentName) {
    std::unique_ptr<QPrinter> printer;
    if (chosen.toFile) {
        printer = filePrinter(documentName);
    } else {
        const QPrinterInfo info = QPrinterInfo::printerInfo(chosen.name);
        if (info.isNull())
            return nullptr;
        printer = std::make_unique<QPrinter>(info, QPrinter::HighResolution);
        printer->setDocName(QString::fromStdString(documentName));
    }
    printer->setPageLayout(chosen.layout);
    return printer;
}

// A document's title as a file name: no folder parts, nothing the desktops' file systems refuse.
QString fileNameOf(const std::string& documentName) {
    QString name = QString::fromStdString(documentName).trimmed();
    for (QChar& c : name) {
        if (c.unicode() < 0x20 || QStringLiteral("/\\:*?\"<>|").contains(c))
            c = u'_';
    }
    name = name.trimmed();
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        name = QStringLiteral("print");
    return name + QStringLiteral(".pdf");
}

std::string documentNameOf(const View& view) {
    return view.GetDocument() ? view.GetDocument()->GetTitle() : std::string();
}

enum class JobResult { Printed, Cancelled, NotOpened };

JobResult runJob(View& view, QPrinter& printer, bool preview) {
    PrintInfo info;
    info.printer = &printer;
    info.preview = preview;
    if (!view.OnPreparePrinting(info))
        return JobResult::Cancelled;
    QPainter painter;
    if (!painter.begin(&printer))
        return JobResult::NotOpened;
    view.OnBeginPrinting(painter, info);
    for (int page = info.minPage; page <= info.maxPage && info.continuePrinting; ++page) {
        if (page > info.minPage)
            printer.newPage();
        info.currentPage = page;
        view.OnPrint(painter, info);
    }
    view.OnEndPrinting(painter, info);
    painter.end();
    return JobResult::Printed;
}

}  // namespace

std::unique_ptr<QPrinter> defaultPrinter() {
    if (printerHook())
        return printerHook()();
    const QPrinterInfo info = QPrinterInfo::defaultPrinter();
    if (info.isNull())
        return nullptr;
    return std::make_unique<QPrinter>(info, QPrinter::HighResolution);
}

void setDefaultPrinterHook(DefaultPrinterHook hook) {
    printerHook() = std::move(hook);
    chosenPrinter().reset();
}

std::unique_ptr<QPrinter> filePrinter(const std::string& documentName) {
    std::filesystem::path folder = paths::documentsDir();
    std::error_code error;
    if (!std::filesystem::is_directory(folder, error)) {
        folder = paths::homeDir();
        // A data root's stand-in home may not be made yet; the print dialog refuses a file in a
        // folder that does not exist.
        std::filesystem::create_directories(folder, error);
    }
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    printer->setOutputFormat(QPrinter::PdfFormat);
    printer->setPageSize(QPageSize(QPageSize::A4));
    // A file has no border the printer cannot reach: the page is the whole sheet.
    printer->setFullPage(true);
    printer->setDocName(QString::fromStdString(documentName));
    printer->setOutputFileName(QDir(QString::fromStdString(folder.string())).filePath(fileNameOf(documentName)));
    return printer;
}

std::unique_ptr<QPrinter> jobPrinter(const std::string& documentName) {
    if (chosenPrinter()) {
        if (std::unique_ptr<QPrinter> printer = printerOf(*chosenPrinter(), documentName))
            return printer;
    }
    if (std::unique_ptr<QPrinter> printer = defaultPrinter())
        return printer;
    return filePrinter(documentName);
}

bool choosePrinter(QPrinter& printer, QWidget* parent, const char* title) {
    QPrintDialog dialog(&printer, parent);
    dialog.setOptions(QAbstractPrintDialog::PrintShowPageSize | QAbstractPrintDialog::PrintToFile);
    if (title)
        dialog.setWindowTitle(QString::fromUtf8(title));
    // A setup prints nothing: its button takes the choice, as OK does.
    if (auto* buttons = dialog.findChild<QDialogButtonBox*>()) {
        if (QPushButton* ok = buttons->button(QDialogButtonBox::Ok))
            ok->setText(QStringLiteral("OK"));
    }
    return ui::runDialog(dialog) == QDialog::Accepted;
}

bool filePrintSetup(QWidget* parent, const std::string& documentName) {
    std::unique_ptr<QPrinter> printer = jobPrinter(documentName);
    if (!choosePrinter(*printer, parent, kPrintSetupTitle))
        return false;
    ChosenPrinter chosen;
    chosen.toFile = printer->outputFormat() == QPrinter::PdfFormat;
    chosen.name = chosen.toFile ? QString() : printer->printerName();
    chosen.layout = printer->pageLayout();
    chosenPrinter() = chosen;
    return true;
}

bool DoPreparePrinting(PrintInfo& info, QWidget* parent) {
    if (info.preview || !info.printer)
        return true;
    QPrintDialog dialog(info.printer, parent);
    dialog.setMinMax(info.minPage, info.maxPage);
    dialog.setOptions(QAbstractPrintDialog::PrintShowPageSize | QAbstractPrintDialog::PrintToFile);
    return ui::runDialog(dialog) == QDialog::Accepted;
}

bool printView(View& view, QPrinter& printer, bool preview) {
    return runJob(view, printer, preview) == JobResult::Printed;
}

bool filePrint(View& view) {
    std::unique_ptr<QPrinter> printer = jobPrinter(documentNameOf(view));
    const JobResult result = runJob(view, *printer, false);
    if (result == JobResult::NotOpened)
        ui::messageBox(kPrintFailed, ui::Buttons::Ok, ui::Icon::Warning);
    return result == JobResult::Printed;
}

bool filePrintPreview(View& view) {
    std::unique_ptr<QPrinter> printer = jobPrinter(documentNameOf(view));
    bool printed = false;
    QPrintPreviewDialog dialog(printer.get(), view.window());
    QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog,
                     [&](QPrinter* target) { printed = printView(view, *target, true) || printed; });
    ui::runDialog(dialog);
    return printed;
}

}  // namespace docview
