#pragma once
// Source files for the wizard tests, written into the test's data root: Shift-JIS with CR LF, the
// Torvek texts through the exchange's writer.
#include "recgrid/exchange/spot_text_format_ids.h"
#include "recgrid/exchange/spot_text_writer.h"

#include "platform/text/cp932.h"
#include "reclib/mwdb_spot_object.h"
#include "testing/data_root.h"

#include <QString>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace recgrid_test {

inline std::string sjis(const std::string& utf8) {
    const QString q = QString::fromStdString(utf8);
    return text::utf16ToCp932(std::u16string_view(reinterpret_cast<const char16_t*>(q.utf16()), q.size())).value();
}

inline std::filesystem::path writeBytes(const std::string& name, const std::string& bytes) {
    const std::filesystem::path path = torvek_testing::dataRoot() / name;
    std::ofstream out(path, std::ios::binary);
    out << bytes;
    return path;
}

inline std::string readBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// Lines given as UTF-8, each ended by CR LF.
inline std::string textFile(const std::string& name, const std::vector<std::string>& lines) {
    std::string bytes;
    for (const std::string& line : lines) bytes += sjis(line) + "\r\n";
    return writeBytes(name, bytes).string();
}

// A Torvek text of the spots named, an empty line after the first.
inline std::string versionedFile(const std::string& name, recgrid::TextFormat format,
                                 const std::vector<std::string>& names) {
    std::ostringstream file;
    recgrid::WriteVersionedHeader(file, format, static_cast<int32_t>(names.size()));
    for (size_t i = 0; i < names.size(); ++i) {
        reclib::CMwdbSpotObject record;
        record.SetName(names[i]);
        record.SetLatitude(921600 * 35);
        record.SetLongitude(921600 * 139);
        recgrid::WriteVersionedSpotLine(file, format, static_cast<int32_t>(i), record);
        if (i == 0) file << "\r\n";
    }
    return writeBytes(name, file.str()).string();
}

}  // namespace recgrid_test
