#pragma once
// Printing of views: the print and print-preview commands, the loop that drives a view's prepare,
// begin, page and end steps on a printer, and the default printer, asked through one function that
// tests replace.
#include "torvekdocview_export.h"

#include <functional>
#include <memory>

class QPrinter;

namespace docview {

class View;

// The framework's command numbers of printing.
inline constexpr unsigned kFilePrint = 57607;
inline constexpr unsigned kFilePrintPreview = 57609;

// What the user is told when a print command finds no printer.
inline constexpr const char* kNoPrinter = "プリンタがインストールされていません。";

// The printer jobs go to when the user picks none; null when the system has no printer.
TORVEKDOCVIEW_EXPORT std::unique_ptr<QPrinter> defaultPrinter();
// Test hook: the function answers the default printer instead (null for "no printer"); an empty
// function restores the system's.
using DefaultPrinterHook = std::function<std::unique_ptr<QPrinter>()>;
TORVEKDOCVIEW_EXPORT void setDefaultPrinterHook(DefaultPrinterHook hook);

// Prints the view on the printer: prepare (false cancels, nothing is printed), begin, one page step per
// page with a new sheet between pages, end. False when cancelled or the printer could not be opened.
TORVEKDOCVIEW_EXPORT bool printView(View& view, QPrinter& printer, bool preview = false);

// The framework's commands: print on the default printer, or show a print preview of it. Without a
// printer the user is told and nothing else happens; both answer whether pages were made.
TORVEKDOCVIEW_EXPORT bool filePrint(View& view);
TORVEKDOCVIEW_EXPORT bool filePrintPreview(View& view);

}  // namespace docview
