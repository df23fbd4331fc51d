#pragma once
// Printing of views: the print and print-preview commands, the loop that drives a view's prepare,
// begin, page and end steps on a printer, the print dialog of a job, and the default printer, asked
// through one function that tests replace. Without an installed printer a job goes to the file
// printer the print dialog offers, writing a PDF file.
#include "torvekdocview_export.h"

#include <QString>

#include <functional>
#include <memory>
#include <string>

class QPrintPreviewDialog;
class QPrinter;
class QWidget;

namespace framework {
class FileStream;
}

namespace docview {

class View;
struct PrintInfo;

// The framework's command numbers of printing.
inline constexpr unsigned kFilePrintSetup = 57606;
inline constexpr unsigned kFilePrint = 57607;
inline constexpr unsigned kFilePrintPreview = 57609;

// The title of the printer setup.
inline constexpr const char* kPrintSetupTitle = "プリンタの設定";

// What the user is told when a job's printer (or its file) cannot be opened.
inline constexpr const char* kPrintFailed = "印刷を開始できませんでした。";
// What the user is told when a job's file did not take the whole print (a full disk): this line,
// then the file, then the system's reason when one is known ("ディスクに空きがありません。").
inline constexpr const char* kPrintNotWritten = "印刷をファイルに書き込めませんでした。";

// The printer jobs go to when the user picks none; null when the system has no printer.
TORVEKDOCVIEW_EXPORT std::unique_ptr<QPrinter> defaultPrinter();
// The file printer: A4, writing "<document name>.pdf" in the user's documents folder (the home when
// there is none); characters a file name cannot hold become "_", and an empty name is "print". A
// long name is cut at a character's end so that the file, and the one printed beside it first,
// have names a file system takes.
TORVEKDOCVIEW_EXPORT std::unique_ptr<QPrinter> filePrinter(const std::string& documentName);
// The printer a print command uses: the one chosen in the printer setup, else the default printer,
// else the file printer. A file printer keeps writing "<document name>.pdf" whatever was chosen.
TORVEKDOCVIEW_EXPORT std::unique_ptr<QPrinter> jobPrinter(const std::string& documentName);
// Test hook: the function answers the default printer instead (null for "no printer"); an empty
// function restores the system's. Either way a printer chosen in the printer setup is forgotten:
// it belonged to the printers there were before.
using DefaultPrinterHook = std::function<std::unique_ptr<QPrinter>()>;
TORVEKDOCVIEW_EXPORT void setDefaultPrinterHook(DefaultPrinterHook hook);

// The printer chooser of the printer setup and of the page setup's printer button: the print
// dialog on `printer`, asking for the printer (the file printer among them) and its paper, not
// for pages, with OK and キャンセル (it prints nothing). False when the user cancels; the printer is
// then as it was.
TORVEKDOCVIEW_EXPORT bool choosePrinter(QPrinter& printer, QWidget* parent, const char* title = nullptr);

// The framework's printer setup: the chooser on the job printer of the document the print command
// would print (its name gives the file printer's file, "<document name>.pdf", as the print command
// proposes it). What the user chooses is the printer (and paper) the print commands of this run
// start with. False when cancelled.
TORVEKDOCVIEW_EXPORT bool filePrintSetup(QWidget* parent, const std::string& documentName = std::string());

// The framework's print preparation of a view's prepare step: a print job asks the user through the
// print dialog (the printer, a file printer's file, the pages); false when the user cancels. A preview,
// or a job without a printer, asks nothing.
TORVEKDOCVIEW_EXPORT bool DoPreparePrinting(PrintInfo& info, QWidget* parent);

// Prints the view on the printer: prepare (false cancels, nothing is printed), begin, one page step per
// page with a new sheet between pages, end. False when cancelled or the printer could not be opened.
TORVEKDOCVIEW_EXPORT bool printView(View& view, QPrinter& printer, bool preview = false);

// A print into a file, written beside it and put in its place only whole: a print that fails
// (a full disk, a folder gone) leaves the file the user chose as it was, an older print of the same
// name included. Made once the print dialog is answered, before the painter begins; a printer, a
// pipe or a device is printed into as it is.
class TORVEKDOCVIEW_EXPORT FilePrintJob {
public:
    // A file printer's file is written to a temporary file beside it from now on.
    explicit FilePrintJob(QPrinter& printer);
    // The printer names the user's file again; a temporary file not put in place goes.
    ~FilePrintJob();
    FilePrintJob(const FilePrintJob&) = delete;
    FilePrintJob& operator=(const FilePrintJob&) = delete;

    // False when the temporary file could not be made: the user was told which file and why
    // (kPrintNotWritten, the file, the reason), and the job must not begin.
    bool ready() const { return ready_; }
    // Whether the print goes to a file beside the user's.
    bool redirected() const { return out_ != nullptr; }
    // After the print has ended: when `printed` and what was written is a whole PDF file, it takes
    // the user's file's place; otherwise it goes and the user is told which file and why (the
    // writer keeps its error to itself; a write at the file's end meets the same disk). True when in
    // place; for a job that was not redirected, `printed`.
    bool finish(bool printed = true);

private:
    QPrinter& printer_;
    QString file_;
    std::unique_ptr<framework::FileStream> out_;
    bool ready_ = true;
};

// Shows a print preview until the user closes it. Its own print button ends the preview and the
// answer is true: the caller then prints on the preview's printer through its print job, as the
// print command does (Qt's own print would paint straight into a file printer's file).
TORVEKDOCVIEW_EXPORT bool runPrintPreview(QPrintPreviewDialog& dialog);

// The framework's commands: print on the job printer, or show a print preview of it, whose print
// button prints as the print command does; both answer whether pages were made. A printer that
// cannot be opened, or a file that did not take the pages, is reported to the user.
TORVEKDOCVIEW_EXPORT bool filePrint(View& view);
TORVEKDOCVIEW_EXPORT bool filePrintPreview(View& view);
// The print command's job on `printer`, reported as the command reports it.
TORVEKDOCVIEW_EXPORT bool printJob(View& view, QPrinter& printer);

}  // namespace docview
