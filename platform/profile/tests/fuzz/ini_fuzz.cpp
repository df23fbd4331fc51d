// Fuzz entry for INI files: the bytes are the file. Every section and key it lists is read; then
// the first key is written through names padded with blanks (what a write makes must read back,
// and no section may be added), and a new key is added to that section (the file must be the old
// bytes with just that line added, line ends included). Anything else aborts the run. The tests
// replay the checked-in corpus (make_corpus.py writes it).
#include "platform/profile/ini_file.h"
#include "platform/text/ascii_case.h"
#include "testing/fuzz/fuzz_support.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using namespace profile;

std::string fileText(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::filesystem::path file = torvek_fuzz::scratchFolder() / "fuzz.ini";
    torvek_fuzz::writeFile(file, data, size);
    const std::string given(reinterpret_cast<const char*>(data), size);

    const std::vector<std::string> sections = iniSectionNames(file);
    std::string firstSection, firstKey;
    for (size_t s = 0; s < sections.size() && s < 64; ++s) {
        const std::vector<std::string> keys = iniKeyNames(file, sections[s]);
        for (size_t k = 0; k < keys.size() && k < 64; ++k) {
            readIniString(file, sections[s], keys[k], "default");
            readIniInt(file, sections[s], keys[k], 0);
            if (firstKey.empty() && !keys[k].empty()) {
                firstSection = sections[s];
                firstKey = keys[k];
            }
        }
    }
    if (firstKey.empty()) return 0;

    // The names as a caller might pass them: blanks around, as Windows trims them.
    if (writeIniString(file, " " + firstSection + "\t", "\t" + firstKey + " ", "written")) {
        FUZZ_CHECK(readIniString(file, firstSection, firstKey) == "written");
        FUZZ_CHECK(readIniString(file, "  " + firstSection, firstKey + "  ") == "written");
        FUZZ_CHECK(iniSectionNames(file).size() == sections.size());
    }

    // A new key: the old bytes plus one line.
    torvek_fuzz::writeFile(file, data, size);
    // Keys match without regard to case: a file that holds the key in any spelling has no new line.
    if (text::toLowerAscii(given).find("fuzzadded") != std::string::npos) return 0;
    if (!writeIniString(file, firstSection, "fuzzadded", "1")) return 0;
    FUZZ_CHECK(readIniString(file, firstSection, "fuzzadded") == "1");
    FUZZ_CHECK(iniSectionNames(file).size() == sections.size());
    std::string after = fileText(file);
    const size_t at = after.find("fuzzadded=1");
    FUZZ_CHECK(at != std::string::npos);
    after.erase(at, 11);
    // What remains is the old file with one line end more: the added line's own, or the one the
    // old last line gained.
    bool same = false;
    for (const char* eol : {"\r\n", "\n"}) {
        const std::string_view e(eol);
        if (after.compare(at, e.size(), e) == 0 && after.substr(0, at) + after.substr(at + e.size()) == given)
            same = true;
        if (at >= e.size() && after.compare(at - e.size(), e.size(), e) == 0 &&
            after.substr(0, at - e.size()) + after.substr(at) == given)
            same = true;
    }
    FUZZ_CHECK(same);
    return 0;
}
