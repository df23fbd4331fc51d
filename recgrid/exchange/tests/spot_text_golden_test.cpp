// The golden files in data/: the fixture spots written in each of the four formats must give the
// checked-in bytes (Shift-JIS, CR LF), and each file read back must give the records in its
// ".records" file beside it. TORVEK_REGENERATE_GOLDEN=1 rewrites both into the source tree instead
// (look at them before committing).
#include "recgrid/exchange/spot_text_reader.h"
#include "recgrid/exchange/spot_text_writer.h"
#include "recgrid/exchange/tests/spot_record_fixture.h"

#include "testing/data_root.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace recgrid {
namespace {

// One row of the golden table. The file name also gives the name of the expected dump, by adding
// ".records".
struct Golden {
    const char* file;
    TextFormat format;
    // Passed on for the delimited formats alone. The versioned readers and writers are given just
    // the format, which settles the unit.
    bool unit256;
};

const Golden kGoldens[] = {
    {"spots_v10.txt", kTextVersion10, false},
    {"spots_v20.txt", kTextVersion20, true},
    {"spots_tab.txt", kTextTabSeparated, false},
    {"spots_comma.csv", kTextCommaSeparated, true},
};

bool regenerating() {
    const char* v = std::getenv("TORVEK_REGENERATE_GOLDEN");
    // An unset variable, or any value other than exactly "1", means compare and not rewrite.
    return v && std::string(v) == "1";
}

std::filesystem::path dataPath(const std::string& name) {
    return torvek_testing::sourcePath("recgrid/exchange/tests/data/" + name);
}

std::string readAll(const std::filesystem::path& path) {
    // Binary mode keeps CR LF as two bytes on Windows as well. A file that can't be opened gives
    // an empty string, so the comparison fails and shows the difference.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void writeAll(const std::filesystem::path& path, const std::string& bytes) {
    // The temporary stream is closed at the end of this statement, so the bytes are on file before
    // a later test reads them.
    std::ofstream(path, std::ios::binary) << bytes;
}

char separatorOf(TextFormat f) { return f == kTextCommaSeparated ? ',' : '\t'; }

std::string writeGolden(const Golden& g) {
    const auto spots = recgrid_test::fixtureSpots();
    std::ostringstream file;
    if (g.format == kTextVersion10 || g.format == kTextVersion20) {
        WriteVersionedHeader(file, g.format, static_cast<int32_t>(spots.size()));
        // The writer takes an index from 0 and puts the serial number in the line: index 0 is
        // written as 1.
        for (size_t i = 0; i < spots.size(); ++i) WriteVersionedSpotLine(file, g.format, static_cast<int32_t>(i), *spots[i]);
    } else {
        WriteDelimitedTitle(file, separatorOf(g.format));
        for (const auto& spot : spots) WriteDelimitedSpotLine(file, g.unit256, *spot, separatorOf(g.format));
    }
    return file.str();
}

// The records a file gives through the readers, one "record n" block each.
std::string replay(const Golden& g, const std::string& bytes) {
    const auto lines = SplitTextLines(bytes);
    std::string out;
    std::vector<std::string> spots;
    const bool versioned = g.format == kTextVersion10 || g.format == kTextVersion20;
    if (versioned) {
        // Puts the enumerator's number into the dump, so renumbering TextFormat would change the
        // ".records" files. The spot lines below are read with the row's own format, whatever was
        // recognized here.
        out += "format " + std::to_string(RecognizeVersionedText(lines)) + "\n";
        spots = VersionedSpotLines(lines);
    } else {
        out += std::string("delimited ") + (IsDelimitedText(lines, separatorOf(g.format)) ? "yes" : "no") + "\n";
        // The true drops the title row, which would otherwise be read as a spot.
        spots = DelimitedSpotLines(lines, true);
    }
    for (size_t i = 0; i < spots.size(); ++i) {
        // A new record for each line, so that no field of the spot before it shows up in this
        // dump.
        reclib::CMwdbSpotObject record;
        if (versioned)
            ReadVersionedSpotLine(spots[i], g.format, VersionedTextColumnMap(false), record);
        else
            ReadDelimitedSpotLine(spots[i], separatorOf(g.format), g.unit256, DelimitedTextColumnMap(), record);
        out += "record " + std::to_string(i) + "\n" + recgrid_test::dumpRecord(record);
    }
    return out;
}

// When regenerating, this test compares nothing. It stands before the reader test because that one
// reads these files: in the default order of a run, the dumps are then made from the new files.
TEST(SpotTextGolden, WritersGiveTheCheckedInFiles) {
    for (const Golden& g : kGoldens) {
        SCOPED_TRACE(g.file);
        const std::string written = writeGolden(g);
        if (regenerating()) {
            writeAll(dataPath(g.file), written);
            continue;
        }
        EXPECT_EQ(written, readAll(dataPath(g.file)));
    }
}

// Reads the files on disk and not freshly written text, so it still checks the readers against the
// old bytes when a writer changes.
TEST(SpotTextGolden, ReadersReplayTheCheckedInFiles) {
    for (const Golden& g : kGoldens) {
        SCOPED_TRACE(g.file);
        const std::string records = replay(g, readAll(dataPath(g.file)));
        const auto expected = dataPath(std::string(g.file) + ".records");
        if (regenerating()) {
            writeAll(expected, records);
            continue;
        }
        EXPECT_EQ(records, readAll(expected));
    }
}

}  // namespace
}  // namespace recgrid
