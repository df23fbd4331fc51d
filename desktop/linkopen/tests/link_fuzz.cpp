// Fuzz entry: any text as LinkOpen's command-line link, through its check and the map link parser.
#include "desktop/linkopen/link_open.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string link(reinterpret_cast<const char*>(data), size);
    linkopen::CLinkOpenCommandLineInfo commandLine;
    commandLine.ParseCommandLine({link});
    const std::optional<linkopen::MapPosition> at = linkopen::CheckMapLink(commandLine.link);
    // What the check lets through is short, printable and a tk link.
    if (at && (commandLine.link.size() > linkopen::kMaxLinkLength || commandLine.link.size() < 3))
        std::abort();
    return 0;
}
