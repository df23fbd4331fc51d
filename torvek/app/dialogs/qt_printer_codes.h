#pragma once
// The printer codes the views keep their page settings in (paper sizes, orientations and paper
// sources as the settings files and profiles store them; platform/docview/printer_codes.h names
// them) and what they are for a Qt printer.
#include "platform/docview/printer_codes.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

class QPrinter;
class QPageSize;

namespace torvek {

using docview::kOrientationLandscape;
using docview::kOrientationPortrait;
using docview::kPaperA4;
using docview::kPaperSourceManual;

// The page size of a paper code; an unknown code gives an invalid page size.
QPageSize PageSizeOfPaperCode(int16_t code);
// The paper code of a page size; 0 for a size without one.
int16_t PaperCodeOf(const QPageSize& size);
// Paper source codes: the printer's bins. Nothing for a code no printer bin stands for.
std::optional<int> PaperSourceOfCode(int16_t code);  // a QPrinter::PaperSource
int16_t PaperSourceCodeOf(int source);              // of a QPrinter::PaperSource; 0 for none
QString PaperSourceName(int16_t code);
// Every bin code, in code order: the system tells no printer's own bins.
std::vector<int16_t> PaperSourceCodes();

// Puts the settings into one job's printer: the layout and bin of that job only. A paper code or
// source the printer does not know leaves the printer's own.
void ApplyPageSettings(QPrinter& printer, int16_t paperSize, int16_t orientation, std::optional<int16_t> source);

}  // namespace torvek
