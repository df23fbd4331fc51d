/*
 * Translates stored printer codes into Qt page sizes and paper sources, and back. Paper codes go
 * through the Windows ids QPageSize knows, while bins are looked up in kSources, which the paper
 * source functions share, so a row added there reaches all of them. ApplyPageSettings uses the
 * code-to-Qt lookups to set up the printer of one job.
 */
#include "torvek/app/dialogs/qt_printer_codes.h"

#include <QPageSize>
#include <QPrinter>

namespace torvek {
namespace {

// The bins by their stored codes; the codes between have no bin.
struct Source {
    int16_t code;
    QPrinter::PaperSource source;
    const char* name;
};
constexpr Source kSources[] = {
    {1, QPrinter::Upper, "上段トレイ"},          {2, QPrinter::Lower, "下段トレイ"},
    {3, QPrinter::Middle, "中段トレイ"},         {4, QPrinter::Manual, "手差し"},
    {5, QPrinter::Envelope, "封筒"},            {6, QPrinter::EnvelopeManual, "封筒手差し"},
    {7, QPrinter::Auto, "自動選択"},             {8, QPrinter::Tractor, "トラクタ"},
    {9, QPrinter::SmallFormat, "小型用紙"},       {10, QPrinter::LargeFormat, "大型用紙"},
    {11, QPrinter::LargeCapacity, "大容量トレイ"}, {14, QPrinter::Cassette, "カセット"},
    {15, QPrinter::FormSource, "自動給紙"},
};

}  // namespace

QPageSize PageSizeOfPaperCode(int16_t code) {
    const QPageSize::PageSizeId id = QPageSize::id(code);
    // The custom id is what every code without a size maps to.
    if (code <= 0 || id == QPageSize::Custom) return QPageSize();
    return QPageSize(id);
}

int16_t PaperCodeOf(const QPageSize& size) {
    if (!size.isValid()) return 0;
    return static_cast<int16_t>(size.windowsId());
}

std::optional<int> PaperSourceOfCode(int16_t code) {
    for (const Source& s : kSources)
        if (s.code == code) return static_cast<int>(s.source);
    return std::nullopt;
}

// No row of kSources uses code 0, so 0 cannot be mistaken for a bin.
int16_t PaperSourceCodeOf(int source) {
    for (const Source& s : kSources)
        if (static_cast<int>(s.source) == source) return s.code;
    return 0;
}

// A code without a row still gets a label made from its number: 12 gives "給紙方法 12".
QString PaperSourceName(int16_t code) {
    for (const Source& s : kSources)
        if (s.code == code) return QString::fromUtf8(s.name);
    return QStringLiteral("給紙方法 %1").arg(code);
}

std::vector<int16_t> PaperSourceCodes() {
    std::vector<int16_t> codes;
    for (const Source& s : kSources) codes.push_back(s.code);
    return codes;
}

// Codes without a match are skipped, not reported: paper 9 with source 12 sets A4 and leaves the
// bin as it was. Orientation has no such way out: every value but landscape sets portrait.
void ApplyPageSettings(QPrinter& printer, int16_t paperSize, int16_t orientation, std::optional<int16_t> source) {
    if (const QPageSize size = PageSizeOfPaperCode(paperSize); size.isValid()) printer.setPageSize(size);
    printer.setPageOrientation(orientation == kOrientationLandscape ? QPageLayout::Landscape : QPageLayout::Portrait);
    if (source)
        if (const auto bin = PaperSourceOfCode(*source)) printer.setPaperSource(static_cast<QPrinter::PaperSource>(*bin));
}

}  // namespace torvek
