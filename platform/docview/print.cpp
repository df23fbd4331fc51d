// The print loop and the print commands.
#include "platform/docview/print.h"

#include "platform/docview/view.h"
#include "platform/ui/message_box.h"
#include "platform/ui/runners.h"

#include <QPainter>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPrinterInfo>

namespace docview {

namespace {

DefaultPrinterHook& printerHook() {
    static DefaultPrinterHook hook;
    return hook;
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

void setDefaultPrinterHook(DefaultPrinterHook hook) { printerHook() = std::move(hook); }

bool printView(View& view, QPrinter& printer, bool preview) {
    PrintInfo info;
    info.printer = &printer;
    info.preview = preview;
    if (!view.OnPreparePrinting(info))
        return false;
    QPainter painter;
    if (!painter.begin(&printer))
        return false;
    view.OnBeginPrinting(painter, info);
    for (int page = info.minPage; page <= info.maxPage && info.continuePrinting; ++page) {
        if (page > info.minPage)
            printer.newPage();
        info.currentPage = page;
        view.OnPrint(painter, info);
    }
    view.OnEndPrinting(painter, info);
    painter.end();
    return true;
}

bool filePrint(View& view) {
    std::unique_ptr<QPrinter> printer = defaultPrinter();
    if (!printer) {
        ui::messageBox(kNoPrinter, ui::Buttons::Ok, ui::Icon::Warning);
        return false;
    }
    return printView(view, *printer);
}

bool filePrintPreview(View& view) {
    std::unique_ptr<QPrinter> printer = defaultPrinter();
    if (!printer) {
        ui::messageBox(kNoPrinter, ui::Buttons::Ok, ui::Icon::Warning);
        return false;
    }
    bool printed = false;
    QPrintPreviewDialog dialog(printer.get(), view.window());
    QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog,
                     [&](QPrinter* target) { printed = printView(view, *target, true) || printed; });
    ui::runDialog(dialog);
    return printed;
}

}  // namespace docview
