#pragma once
// Printing the map view: one page holding the map of the current view, fitted into the printable
// area inside the margins, with three header texts above it and three footer texts below it. The
// page settings travel with each job in its own page layout; no printer setting of the process
// is changed. Print preview draws every repaint of the page as the printer gets it: the control
// draws the map on the preview's paper, at the real scale the footer states (a picture of the
// control's window would show the screen's map, which covers other ground).
//
// A job: prepare (the page settings into the job's printer, the control switched to its print
// quality and to drawing without interruption, the print dialog) -> begin -> the page -> end (the
// control's values restored). A cancelled print dialog restores the control's values at once.
#include "torvek/app/dialogs/qt_printer_codes.h"

#include <cstdint>
#include <optional>
#include <string>

class QPainter;
class QPaintDevice;
class QPrinter;

namespace docview {
struct PrintInfo;
}

namespace torvek {

class CTKMapView;

// The map view's page settings.
struct MapPageSettings {
    int16_t paperSize = kPaperA4;
    int16_t orientation = kOrientationPortrait;
    std::optional<int16_t> paperSource;  // none before the first page setup: the printer's own
    int32_t printQuality = 1;            // 0 high, 1 medium, 2 draft
    int32_t topMargin = 100;             // tenths of a millimetre
    int32_t bottomMargin = 100;
    int32_t leftMargin = 100;
    int32_t rightMargin = 100;
    std::string headerLeft, headerCenter, headerRight = "%d %t";
    std::string footerLeft = "%s", footerCenter = "%l", footerRight = "%c";
};

// The map's rectangle on the page, in device pixels from the printable area's corner.
struct PrintArea {
    int32_t left = 0;
    int32_t top = 0;
    int32_t width = 0;
    int32_t height = 0;
    bool operator==(const PrintArea&) const = default;
};

// The area inside the margins from the device's resolution and physical size; a negative width or
// height becomes 1.
PrintArea ComputePrintArea(const QPaintDevice& device, const MapPageSettings& settings);

// The control's print quality in dots per inch for the index: 300, 150 or 96; any other index is
// first reset to 1.
int16_t PrintQualityOf(int32_t& index);

class MapPrinter {
public:
    explicit MapPrinter(CTKMapView& view) : view_(view) {}

    MapPageSettings& settings() { return settings_; }
    const MapPageSettings& settings() const { return settings_; }

    // The framework's print steps of the view.
    bool OnPreparePrinting(docview::PrintInfo& info);
    void OnBeginPrinting(QPainter& painter, docview::PrintInfo& info);
    void OnPrint(QPainter& painter, docview::PrintInfo& info);
    void OnEndPrinting(QPainter& painter, docview::PrintInfo& info);

    // The page settings into one job's printer.
    void ApplyPageSettings(QPrinter& printer) const;
    PrintArea ComputePrintArea(QPaintDevice& device) const;

    // A whole job on the printer, or a preview of it whose repaints all use one picture (its print
    // button runs the whole job); each answers whether a page was made, and a printer that cannot
    // be opened is reported. The
    // commands use the default printer, else the file printer (a PDF file named after the map).
    bool Print(QPrinter& printer);
    bool PrintPreview(QPrinter& printer);
    bool FilePrint();
    bool FilePrintPreview();

private:
    void restoreControl();

    CTKMapView& view_;
    MapPageSettings settings_;
    PrintArea area_;
    std::optional<int16_t> savedQuality_;
    std::optional<bool> savedInterrupt_;
};

}  // namespace torvek
