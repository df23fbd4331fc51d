// Fuzz entry for opening a map package as a ChartSetupCE document: the input is the package file.
// A load either succeeds with a document the views can show (one of the two colour modes, a view
// level of the package's twelve, a font to draw with, a title) or fails with a message for the
// user; nothing else.
#include "installers/chartsetupce/map_package.h"
#include "installers/chartsetupce/package_document.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace chartsetupce;
    static const std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("package_document_fuzz_" + std::to_string(::getpid()) + ".mmp");
    if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
        if (size) std::fwrite(data, 1, size, f);
        std::fclose(f);
    } else {
        return 0;
    }
    PackageDefaults defaults;
    std::copy_n(u"Default", 7, defaults.display.faceName.begin());
    defaults.display.fontSize = 100000;
    PackageDocument document;
    DocumentMessage message;
    const int result = LoadDocumentPackage(document, defaults, path, message);
    std::filesystem::remove(path);
    if (result != 0) {
        if (message.text.empty()) std::abort();
        return 0;
    }
    if (!message.text.empty() || (document.colorMode != 1 && document.colorMode != 8) || document.viewLevel < 0 ||
        document.viewLevel >= kPackageLevels || document.display.faceName[0] == 0 || document.display.fontSize == 0 ||
        document.title.empty() || !document.hasRange)
        std::abort();
    return 0;
}
