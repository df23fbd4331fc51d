#pragma once
// Face names stored in map data and settings are the names of the Windows Japanese fonts; here they
// are drawn with the IPA fonts. Qt's font substitutions map the stored names, so the names
// themselves keep working everywhere (font objects, settings, comparisons).
#include "geostore_export.h"

namespace geostore::gdi {

// The face a font gets when none is asked for. The suite's text is Japanese (code page 932
// throughout), so this never depends on the process locale.
inline constexpr const char* kDefaultFaceName = "ＭＳ ゴシック";
// The character set of code page 932.
inline constexpr int kShiftJisCharSet = 128;
inline constexpr int kDefaultCharSet = 1;

// Registers the substitutions once per process; safe to call from any thread, needs no
// QGuiApplication.
GEOSTORE_EXPORT void installJapaneseFaceSubstitutions();

}  // namespace geostore::gdi
