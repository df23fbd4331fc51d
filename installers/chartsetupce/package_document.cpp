// The save writes through a replacing file stream: the previous package stays whole until the new
// one is complete, where the original left a partly written file behind a failed or cancelled save.
#include "installers/chartsetupce/package_document.h"

#include "chartview/chartview_ids.h"
#include "platform/com/class_registry.h"
#include "platform/com/dispatch.h"
#include "platform/com/gui/ole_font.h"
#include "platform/com/safearray.h"
#include "platform/framework/byte_stream.h"
#include "platform/framework/exceptions.h"
#include "platform/ipc/runtime_folder.h"

#include <QString>

#include <string>
#include <utility>

namespace chartsetupce {

namespace L = chartview::lumvix;
namespace fs = std::filesystem;

namespace {

constexpr int kMessageResult = kPackageBadArguments;

int fail(DocumentMessage& message, std::string text, DocumentMessage::Icon icon = DocumentMessage::Icon::Stop) {
    message.text = std::move(text);
    message.icon = icon;
    return kMessageResult;
}

// Why a package could not be written or read, in the words the suite's other file messages use:
// the system's reason when it gave one, else what the package code found.
std::string packageReason(int result, int systemError) {
    if (systemError != 0) return ipc::systemErrorText(systemError);
    switch (result) {
    case kPackageNotPackage: return "地図パッケージのファイルではありません";
    case kPackageReadFailure: return "ファイルが壊れているか途中で切れています";
    case kPackageOutOfMemory: return "メモリが足りません";
    default: return {};
    }
}

// The message's own sentence, then the file and the reason, each on a line of its own.
int failOnFile(DocumentMessage& message, const char* text, const fs::path& file, const std::string& reason) {
    return fail(message, ipc::fileMessage(text, file.string(), reason));
}

com::Variant flagBlock(const std::array<uint16_t, 16>& flags) {
    com::SafeArray a(com::VT_I2, 16, 0);
    for (int32_t i = 0; i < 16; ++i) a.set(i, com::Variant(static_cast<int16_t>(flags[static_cast<std::size_t>(i)])));
    return com::Variant(std::move(a));
}

com::FontDescription fontOf(const PackageSettings& s) {
    com::FontDescription d;
    d.name = QString::fromUtf16(s.faceName.data()).toStdString();
    d.size.int64 = static_cast<int64_t>(s.fontSize);
    d.weight = static_cast<int16_t>(s.fontWeight);
    d.charset = static_cast<int16_t>(s.fontCharSet);
    d.italic = s.flags & PackageSettings::kFontItalic;
    d.underline = s.flags & PackageSettings::kFontUnderline;
    d.strikethrough = s.flags & PackageSettings::kFontStrikeOut;
    return d;
}

}  // namespace

void ApplyDisplaySettings(com::IDispatch* control, const PackageSettings& s, const std::array<uint32_t, 256>& palette) {
    com::putProperty(control, L::Font, com::Variant(static_cast<com::IDispatch*>(com::createFont(fontOf(s)).get())));
    com::call(control, L::SetCharFlags, flagBlock(s.charFlags));
    com::call(control, L::SetMarkFlags, flagBlock(s.markFlags));
    com::call(control, L::SetVectorFlags, flagBlock(s.vectorFlags));
    com::putProperty(control, L::bInvertColor, (s.flags & PackageSettings::kInvertColor) != 0);
    com::putProperty(control, L::bHasCharEdge, (s.flags & PackageSettings::kHasCharEdge) != 0);
    com::putProperty(control, L::bDispKunsen, s.dispKunsen != 0);
    com::putProperty(control, L::PrintQuality, static_cast<int16_t>(s.printQuality));
    com::putProperty(control, L::DitherPattern, s.ditherPattern);
    std::array<int32_t, 256> colours{};
    for (std::size_t i = 0; i < colours.size(); ++i) colours[i] = static_cast<int32_t>(palette[i]);
    com::call(control, L::SetColorSet, com::Variant(com::SafeArray::fromInt32s(colours)));
    com::putProperty(control, L::bDispChar, (s.flags & PackageSettings::kDispChar) != 0);
    com::putProperty(control, L::bDispMark, (s.flags & PackageSettings::kDispMark) != 0);
}

namespace {

void configure(com::IDispatch* control, const PackageDocument& doc, const PackageDefaults& defaults) {
    const PackageSettings& s = doc.display;
    com::putProperty(control, L::Enabled, true);
    com::putProperty(control, L::EditMode, int16_t{0});
    ApplyDisplaySettings(control, s, doc.palette);
    com::putProperty(control, L::bDispSpot, (s.flags & PackageSettings::kDispSpot) != 0);
    com::putProperty(control, L::bDispMono, doc.colorMode == 1);
    com::putProperty(control, L::bCursor, false);
    com::putProperty(control, L::nCursorType, int16_t{1});
    if (defaults.zoom != 100) {
        com::putProperty(control, L::nZoomX, static_cast<int16_t>(defaults.zoom));
        com::putProperty(control, L::nZoomY, static_cast<int16_t>(defaults.zoom));
    }
    com::call(control, L::Refresh);
}

std::string withFileName(const char* format, const fs::path& file) {
    std::string text = format;
    const std::size_t at = text.find("%1");
    const std::string name = file.filename().string();
    return at == std::string::npos ? text : text.substr(0, at) + name + text.substr(at + 2);
}

}  // namespace

int SaveDocumentPackage(PackageDocument& doc, const PackageDefaults& defaults, const fs::path& file,
                        SaveProgress* progress, DocumentMessage& message) {
    message = {};
    if (!doc.hasRange) return fail(message, kSaveNoRange);
    if ((doc.levelMask & 0xFFF) == 0) return fail(message, kSaveNoLevels);

    CMapPackage package;
    if (package.FitRange(doc.range, doc.levelMask, 3) != kPackageOk) return fail(message, kSaveNoRange);
    package.Header().bitsPerPixel = static_cast<uint16_t>(doc.colorMode == 1 ? 1 : 8);
    package.SetTitle(doc.title);

    com::Ptr<com::IDispatch> control;
    {
        com::CLSID clsid;
        com::IDispatch* made = nullptr;
        if (com::FAILED(com::CLSIDFromProgID(chartview::kLumvixProgId, &clsid)) ||
            com::FAILED(com::CoCreateInstance(clsid, nullptr, com::CLSCTX_INPROC_SERVER, com::iidOf<com::IDispatch>(),
                                              reinterpret_cast<void**>(&made))) ||
            !made)
            return fail(message, kSaveNoMapControl);
        control = com::Ptr<com::IDispatch>::adopt(made);
    }
    uint16_t mask = doc.levelMask;
    try {
        if (doc.centerLongitude != 0 || doc.centerLatitude != 0)
            com::call(control.get(), L::SetCenter, doc.centerLongitude, doc.centerLatitude);
        mask &= static_cast<uint16_t>(static_cast<uint32_t>(com::call(control.get(), L::GetScaleMask).toInt32()) >> 18);
        if (mask == 0) return fail(message, kSaveNoLevelWithData);
        configure(control.get(), doc, defaults);
    } catch (const std::exception&) {
        return fail(message, kSaveNoMapControl);
    }

    if (doc.colorMode != 1) {
        std::array<uint32_t, 256> colorrefs{};
        for (std::size_t i = 0; i < colorrefs.size(); ++i) colorrefs[i] = doc.palette[i] & 0xFFFFFF;
        if (const int set = package.SetColorTable(256, colorrefs.data()); set != kPackageOk)
            return failOnFile(message, kSaveFailed, file, packageReason(set, 0));
    }
    package.Settings() = doc.display;
    package.Settings().flags &= ~PackageSettings::kAbsent;

    if (progress)
        progress->Open(doc.progressCaption.empty() ? kSaveCaption : doc.progressCaption, 0, package.CountTiles(mask), 1,
                       doc.progressText.empty() ? withFileName(kSaveTextFormat, file) : doc.progressText);
    int result = kPackageWriteFailure;
    int systemError = 0;
    try {
        framework::FileStream out(file, framework::FileStream::Mode::Replace);
        result = package.Write(out, mask, RenderTileThroughMapControl, control.get(), progress);
        systemError = package.SystemError();
        if (result == kPackageOk) out.commit();
    } catch (const framework::FileException& e) {
        result = kPackageWriteFailure;
        systemError = e.osError();
    } catch (const framework::Exception&) {
        result = kPackageWriteFailure;
    }
    control.reset();
    if (progress) progress->Close();
    if (result == kPackageOk) {
        doc.levelMask = mask;
        return 0;
    }
    if (result == kPackageCancelled) {
        fail(message, kSaveCancelled, DocumentMessage::Icon::Information);
    } else if (result == kPackageDrawFailed) {
        fail(message, kSaveDrawFailed);
    } else {
        failOnFile(message, kSaveFailed, file, packageReason(result, systemError));
        message.systemError = systemError;
    }
    return result;
}

int LoadDocumentPackage(PackageDocument& doc, const PackageDefaults& defaults, const fs::path& file,
                        DocumentMessage& message) {
    message = {};
    CMapPackage package;
    if (const int opened = package.Open(file); opened != kPackageOk)
        return failOnFile(message, kLoadFailed, file, packageReason(opened, package.SystemError()));
    const PackageHeader& h = package.Header();
    doc.colorMode = h.bitsPerPixel == 1 ? 1 : 8;
    doc.range = h.range;
    doc.hasRange = true;
    doc.title = package.Title().empty() ? file.stem().u16string() : package.Title();
    doc.levelMask = package.LevelMask();
    doc.display = defaults.display;
    doc.palette = defaults.palette;
    if (!(package.Settings().flags & PackageSettings::kAbsent)) doc.display = package.Settings();
    if (h.bitsPerPixel == 8 && package.ColorTableSize() > 0) {
        for (int i = 0; i < 256; ++i) {
            const uint32_t rgb = package.GetColorTableEntry(i);
            doc.palette[static_cast<std::size_t>(i)] = 0x02000000u | (rgb & 0xFF) << 16 | (rgb & 0xFF00) | (rgb >> 16 & 0xFF);
        }
    }
    // The annotation font is made from the record: a face and a size it can be made with.
    if (doc.display.faceName[0] == 0 || doc.display.fontSize == 0) return fail(message, kLoadFontFailed);
    doc.centerLongitude = package.CenterLongitude();
    doc.centerLatitude = package.CenterLatitude();
    const int level = package.FindLevel(0);
    doc.viewLevel = level >= 0 ? level : 0;
    doc.realScale = PackageRealScale(doc.viewLevel);
    return 0;
}

}  // namespace chartsetupce
