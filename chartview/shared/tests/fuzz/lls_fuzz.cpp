// Fuzz entry for map shortcut files (.lls): the bytes are the file. A shortcut loads into a record
// holding other values: a file without the key leaves them all as they were, and whatever was read
// is written back into a copy of the file, which must load into a third record as the same position
// and scale; the record's text must read back as itself and the name is the file's title. Anything
// else aborts the run. The corpus holds shortcuts as the suite writes them, others' line ends and
// blanks, and damaged or hostile values (make_corpus.py writes them).
#include "chartview/shared/lls.h"
#include "platform/profile/ini_file.h"
#include "testing/fuzz/fuzz_support.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>

namespace {

bool same(const chartview::CLls& a, const chartview::CLls& b) {
    return a.GetLatitude() == b.GetLatitude() && a.GetLongitude() == b.GetLongitude() &&
           a.GetRealScale() == b.GetRealScale();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::filesystem::path file = torvek_fuzz::scratchFolder() / "Tokyo station.lls";
    const std::filesystem::path copy = torvek_fuzz::scratchFolder() / "copy.lls";
    torvek_fuzz::writeFile(file, data, size);
    torvek_fuzz::writeFile(copy, data, size);

    const chartview::CLls before(-7, 5, 25000);
    chartview::CLlsn read;
    read.SetLongitude(before.GetLongitude());
    read.SetLatitude(before.GetLatitude());
    read.SetRealScale(before.GetRealScale());
    if (read.LoadFromFile(file) != 1 || read.GetName() != "Tokyo station" || read.GetFile() != file) std::abort();
    // A value no file can hold tells a missing key from any text.
    const bool keyMissing = profile::readIniString(file, chartview::kLlsSection, chartview::kLlsKey, "\n") == "\n";
    if (keyMissing && !same(read, before)) std::abort();

    chartview::CLls text;
    if (!text.FromText(read.ToText()) || !same(text, read)) std::abort();

    if (!read.SaveToFile(copy)) std::abort();
    chartview::CLls again(1, 2, 3);
    again.LoadFromFile(copy);
    if (!same(again, read)) std::abort();
    return 0;
}
