// The print loop and the print commands.
#include "platform/docview/print.h"

#include "platform/docview/document.h"
#include "platform/docview/view.h"
#include "platform/framework/byte_stream.h"
#include "platform/framework/exceptions.h"
#include "platform/ipc/runtime_folder.h"
#include "platform/paths/system_folders.h"
#include "platform/text/utf.h"
#include "platform/ui/message_box.h"
#include "platform/ui/runners.h"

#include <QAction>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QPageLayout>
#include <QPainter>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string_view>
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

// What a save's temporary file adds to the name of the file it replaces ("." before; "." and
// twelve digits and ".tmp" after).
constexpr std::size_t kRoomForTemporaryName = 24;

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
    const std::string bytes = name.toStdString();
    const std::size_t room = kMaxFileNameBytes - kRoomForTemporaryName - std::strlen(".pdf");
    if (bytes.size() > room) name = QString::fromStdString(std::string(text::cutAtCodePoint(bytes, room)));
    return name + QStringLiteral(".pdf");
}

std::string documentNameOf(const View& view) {
    return view.GetDocument() ? view.GetDocument()->GetTitle() : std::string();
}

// NotWritten has been told to the user.
enum class JobResult { Printed, Cancelled, NotOpened, NotWritten };

// A whole PDF file ends with its end-of-file mark, followed at most by line ends and blanks.
bool isWholePdf(const std::filesystem::path& path) {
    constexpr std::string_view kEndMark = "%%EOF";
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    std::array<char, 64> tail{};
    const off_t size = ::lseek(fd, 0, SEEK_END);
    const off_t from = size > off_t(tail.size()) ? size - off_t(tail.size()) : 0;
    const ssize_t got = size > 0 ? ::pread(fd, tail.data(), size_t(size - from), from) : 0;
    ::close(fd);
    if (got <= 0) return false;
    std::string_view end(tail.data(), size_t(got));
    while (!end.empty() && (end.back() == '\n' || end.back() == '\r' || end.back() == ' ' || end.back() == '\t'))
        end.remove_suffix(1);
    return end.ends_with(kEndMark);
}

// Why the file does not take more now: the system's error of writing to its end and syncing it
// (0 when that goes in, as on a disk that has had room made since). The writer of the print keeps
// its error to itself; this write meets the same disk.
int writeErrorOf(const std::filesystem::path& path) {
    // write-check descriptor: a failed print's own temporary file probed for the disk's reason before it is discarded
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd < 0) return errno;
    static const std::array<char, 65536> kBlock{};
    int error = 0;
    for (size_t done = 0; done < kBlock.size() && error == 0;) {
        const ssize_t wrote = ::write(fd, kBlock.data() + done, kBlock.size() - done);
        if (wrote < 0 && errno != EINTR)
            error = errno;
        else if (wrote > 0)
            done += size_t(wrote);
        else if (wrote == 0)
            break;  // takes nothing and says nothing: no reason to give
    }
    if (error == 0 && ::fsync(fd) != 0) error = errno;
    ::close(fd);
    return error;
}

JobResult runJob(View& view, QPrinter& printer, bool preview) {
    PrintInfo info;
    info.printer = &printer;
    info.preview = preview;
    if (!view.OnPreparePrinting(info))
        return JobResult::Cancelled;
    // A preview paints on its own pages whatever file the printer names.
    std::optional<FilePrintJob> file;
    if (!preview) {
        file.emplace(printer);
        if (!file->ready()) return JobResult::NotWritten;
    }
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
    return !file || file->finish() ? JobResult::Printed : JobResult::NotWritten;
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
    // write-check printer: only the file printer's name: FilePrintJob points the printer at its temporary file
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

FilePrintJob::FilePrintJob(QPrinter& printer) : printer_(printer) {
    if (printer.outputFormat() != QPrinter::PdfFormat || printer.outputFileName().isEmpty()) return;
    const std::filesystem::path path(QFile::encodeName(printer.outputFileName()).toStdString());
    std::error_code statusError;
    const std::filesystem::file_type type = std::filesystem::status(path, statusError).type();
    if (type != std::filesystem::file_type::regular && type != std::filesystem::file_type::not_found) return;
    try {
        out_ = std::make_unique<framework::FileStream>(path, framework::FileStream::Mode::Replace);
    } catch (const framework::FileException& e) {
        ready_ = false;
        ui::messageBox(ipc::fileErrorMessage(kPrintNotWritten, path.string(), e.osError()), ui::Buttons::Ok,
                       ui::Icon::Warning);
        return;
    }
    file_ = printer.outputFileName();
    // write-check printer: the printer writes FileStream's temporary file beside the chosen one, put in place whole
    printer.setOutputFileName(QFile::decodeName(out_->temporaryPath().c_str()));
}

FilePrintJob::~FilePrintJob() {
    // write-check printer: the chosen name given back to the printer once the job is over
    if (!file_.isEmpty()) printer_.setOutputFileName(file_);
}

bool FilePrintJob::finish(bool printed) {
    if (!out_) return printed && ready_;
    const std::filesystem::path temporary = out_->temporaryPath();
    const std::string path = QFile::encodeName(file_).toStdString();
    int error = 0;
    if (printed && isWholePdf(temporary)) {
        try {
            out_->commit();
            out_.reset();
            return true;
        } catch (const framework::FileException& e) {
            error = e.osError();
        }
    } else {
        error = writeErrorOf(temporary);
    }
    out_.reset();
    ui::messageBox(ipc::fileErrorMessage(kPrintNotWritten, path, error), ui::Buttons::Ok, ui::Icon::Warning);
    return false;
}

bool printView(View& view, QPrinter& printer, bool preview) {
    return runJob(view, printer, preview) == JobResult::Printed;
}

bool printJob(View& view, QPrinter& printer) {
    const JobResult result = runJob(view, printer, false);
    if (result == JobResult::NotOpened)
        ui::messageBox(kPrintFailed, ui::Buttons::Ok, ui::Icon::Warning);
    return result == JobResult::Printed;
}

bool filePrint(View& view) {
    std::unique_ptr<QPrinter> printer = jobPrinter(documentNameOf(view));
    return printJob(view, *printer);
}

bool runPrintPreview(QPrintPreviewDialog& dialog) {
    bool print = false;
    QMetaObject::Connection asked;
    // The button is found by the words Qt gives it. Qt's own print would paint the pages straight
    // into the printer, a file printer's file in place: cut short on a full disk, an older print
    // of the same name lost.
    const QString printText = QCoreApplication::translate("QPrintPreviewDialog", "Print");
    for (QAction* action : dialog.findChildren<QAction*>()) {
        if (action->text() != printText) continue;
        action->disconnect(&dialog);
        asked = QObject::connect(action, &QAction::triggered, &dialog, [&] {
            print = true;
            dialog.accept();
        });
        break;
    }
    ui::runDialog(dialog);
    QObject::disconnect(asked);
    return print;
}

bool filePrintPreview(View& view) {
    std::unique_ptr<QPrinter> printer = jobPrinter(documentNameOf(view));
    bool printed = false;
    // write-check program: its print button is taken by runPrintPreview: the pages go through the print job
    QPrintPreviewDialog dialog(printer.get(), view.window());
    QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog,
                     [&](QPrinter* target) { printed = printView(view, *target, true) || printed; });
    if (runPrintPreview(dialog)) return printJob(view, *printer);
    return printed;
}

}  // namespace docview
