#include "torvek/app/mapview/map_printer.h"

#include "cardkit/page_text.h"
#include "chartview/chartview_ids.h"
#include "geostore/mul_div.h"
#include "platform/com/control/control_site.h"
#include "platform/com/control/ole_control.h"
#include "platform/com/dispatch.h"
#include "platform/com/exceptions.h"
#include "platform/docview/document.h"
#include "platform/docview/print.h"
#include "platform/docview/view.h"
#include "platform/ui/message_box.h"
#include "torvek/app/mapview/tk_map_view.h"

#include <QPainter>
#include <QPrintPreviewDialog>
#include <QPrinter>

// Behaviour the printing steps leave open, decided once here:
// - The page settings go into each job's own printer; the process's printer settings are never
//   changed, so there is nothing to back up or restore after a job.
// - Before the first page setup the job uses the printer's own paper source.
// - A cancelled print dialog gives the control its print quality and interruptible drawing back at
//   once, instead of keeping them until the next completed job.
// - One page only; the preview picture is taken once per job.

namespace torvek {

namespace L = chartview::lumvix;

namespace {

constexpr int32_t kTenthMmPerMm = 10;
constexpr int32_t kHundredthsPerInch = 100;

}  // namespace

PrintArea ComputePrintArea(const QPaintDevice& device, const MapPageSettings& s) {
    const int32_t hr = device.width(), vr = device.height();
    const int32_t hs = device.widthMM() * kTenthMmPerMm, vs = device.heightMM() * kTenthMmPerMm;
    PrintArea a;
    a.left = geostore::mulDivOrMinusOne(hr, s.leftMargin, hs);
    a.top = geostore::mulDivOrMinusOne(vr, s.topMargin, vs);
    a.width = hr - geostore::mulDivOrMinusOne(hr, s.rightMargin, hs) - a.left;
    a.height = vr - a.top - geostore::mulDivOrMinusOne(vr, s.bottomMargin, vs);
    if (a.width < 0) a.width = 1;
    if (a.height < 0) a.height = 1;
    return a;
}

int16_t PrintQualityOf(int32_t& index) {
    static constexpr int16_t kDpi[] = {300, 150, 96};
    if (index < 0 || index > 2) index = 1;
    return kDpi[index];
}

void MapPrinter::ApplyPageSettings(QPrinter& printer) const {
    torvek::ApplyPageSettings(printer, settings_.paperSize, settings_.orientation, settings_.paperSource);
}

PrintArea MapPrinter::ComputePrintArea(QPaintDevice& device) const {
    if (auto* printer = dynamic_cast<QPrinter*>(&device)) ApplyPageSettings(*printer);
    return torvek::ComputePrintArea(device, settings_);
}

void MapPrinter::restoreControl() {
    com::Ptr<com::IDispatch> map = view_.GetControl();
    // Drawing may be interrupted again before the quality goes back.
    if (map && savedInterrupt_) com::putProperty(map.get(), L::bDrawInterrupt, *savedInterrupt_);
    if (map && savedQuality_) com::putProperty(map.get(), L::PrintQuality, *savedQuality_);
    savedInterrupt_.reset();
    savedQuality_.reset();
}

bool MapPrinter::OnPreparePrinting(docview::PrintInfo& info) {
    if (info.printer) ApplyPageSettings(*info.printer);
    com::Ptr<com::IDispatch> map = view_.GetControl();
    if (!map) throw com::OleException(com::E_POINTER);
    const int16_t quality = PrintQualityOf(settings_.printQuality);
    savedQuality_ = static_cast<int16_t>(com::getProperty(map.get(), L::PrintQuality).toInt32());
    com::putProperty(map.get(), L::PrintQuality, quality);
    savedInterrupt_ = com::getProperty(map.get(), L::bDrawInterrupt).toBool();
    // Every drawing pass of the job runs to its end.
    com::putProperty(map.get(), L::bDrawInterrupt, false);
    info.minPage = 1;
    info.maxPage = 1;
    if (!docview::DoPreparePrinting(info, view_.window())) {
        restoreControl();
        return false;
    }
    return true;
}

void MapPrinter::OnBeginPrinting(QPainter&, docview::PrintInfo&) {}

void MapPrinter::OnPrint(QPainter& painter, docview::PrintInfo& info) {
    QPaintDevice* device = painter.device();
    if (!device) return;
    // The settings went into the job's printer when it was prepared.
    area_ = torvek::ComputePrintArea(*device, settings_);
    const QRect r(0, 0, area_.width, area_.height);
    const int dx = device->logicalDpiX(), dy = device->logicalDpiY();
    // The print area in hundredths of an inch, the unit the header and footer routines draw in.
    const int32_t cx = area_.width * kHundredthsPerInch / dx, cy = area_.height * kHundredthsPerInch / dy;
    const cardkit::CRect page(0, 0, cx, cy);
    const std::string* headers[] = {&settings_.headerLeft, &settings_.headerCenter, &settings_.headerRight};
    const std::string* footers[] = {&settings_.footerLeft, &settings_.footerCenter, &settings_.footerRight};

    painter.save();
    painter.translate(area_.left, area_.top);
    const auto inHundredths = [&](auto draw) {
        painter.save();
        painter.scale(static_cast<double>(dx) / kHundredthsPerInch, static_cast<double>(dy) / kHundredthsPerInch);
        draw();
        painter.restore();
    };
    inHundredths([&] {
        for (int i = 0; i < 3; ++i) cardkit::PrintPageHeader(painter, page, view_.ExpandPrintTemplate(*headers[i]), i);
    });

    com::Ptr<com::IDispatch> map = view_.GetControl();
    if (!map) throw com::OleException(com::E_POINTER);
    painter.save();
    painter.setClipRect(r);
    // The preview shows the page as printed: the control draws on the preview's paper as on the
    // printer's, at the real scale the footer states. (A picture of the control's window would show
    // the screen's map, which covers other ground than the paper's.)
    if (com::Ptr<control::IViewObject> view = map.query<control::IViewObject>())
        view->Draw(control::DVASPECT_CONTENT, -1, &painter, r, [] { return true; });
    painter.restore();

    inHundredths([&] {
        for (int i = 0; i < 3; ++i) cardkit::PrintPageFooter(painter, page, view_.ExpandPrintTemplate(*footers[i]), i);
    });
    painter.restore();
}

void MapPrinter::OnEndPrinting(QPainter&, docview::PrintInfo&) { restoreControl(); }

bool MapPrinter::Print(QPrinter& printer) {
    docview::PrintInfo info;
    info.printer = &printer;
    try {
        if (!OnPreparePrinting(info)) return false;
        // A file is written beside the one chosen and takes its place only whole.
        docview::FilePrintJob file(printer);
        if (!file.ready()) {
            restoreControl();
            return false;
        }
        QPainter painter;
        if (!painter.begin(&printer)) {
            restoreControl();
            ui::messageBox(docview::kPrintFailed, ui::Buttons::Ok, ui::Icon::Warning);
            return false;
        }
        OnBeginPrinting(painter, info);
        OnPrint(painter, info);
        OnEndPrinting(painter, info);
        painter.end();
        return file.finish();
    } catch (const com::OleException&) {
        restoreControl();
        return false;
    }
}

bool MapPrinter::PrintPreview(QPrinter& printer) {
    docview::PrintInfo info;
    info.printer = &printer;
    info.preview = true;
    bool painted = false;
    bool print = false;
    try {
        if (!OnPreparePrinting(info)) return false;
        // write-check program: its print button is taken by runPrintPreview: the pages then go through the print job
        QPrintPreviewDialog dialog(&printer, view_.window());
        // Every repaint of the preview draws the page again, as the printer gets it.
        QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog, [&](QPrinter* target) {
            QPainter painter;
            if (!painter.begin(target)) return;
            try {
                OnPrint(painter, info);
                painted = true;
            } catch (const com::OleException&) {
                // A page the control cannot give stays blank; the job still ends as usual.
            }
        });
        print = docview::runPrintPreview(dialog);
        QPainter none;
        OnEndPrinting(none, info);
    } catch (const com::OleException&) {
        restoreControl();
        return false;
    }
    // The preview's print button prints as the print command does, the file written whole or not at all.
    return print ? Print(printer) : painted;
}

namespace {

// Without an installed printer the file printer names its file after the view's document.
std::unique_ptr<QPrinter> printerFor(const CTKMapView& view) {
    const docview::Document* document = view.GetDocument();
    return docview::jobPrinter(document ? document->GetTitle() : std::string());
}

}  // namespace

bool MapPrinter::FilePrint() {
    std::unique_ptr<QPrinter> printer = printerFor(view_);
    return Print(*printer);
}

bool MapPrinter::FilePrintPreview() {
    std::unique_ptr<QPrinter> printer = printerFor(view_);
    return PrintPreview(*printer);
}

}  // namespace torvek
