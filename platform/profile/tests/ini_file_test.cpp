// INI files with the Windows profile rules.
#include "platform/profile/ini_file.h"

#include "testing/data_root.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

using namespace profile;
namespace fs = std::filesystem;

namespace {

fs::path iniPath(const char* name = "test.ini") { return torvek_testing::dataRoot() / name; }

void writeFile(const fs::path& p, const std::string& text) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << text;
}

std::string readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

const char* kSample =
    "; settings\n"
    "top=outside any section\n"
    "[Torvek2 Preferences]\n"
    "  MapDisc =  /media/disc  \n"
    "Quoted=\"  spaced  \"\n"
    "Single='one'\n"
    "Mismatched=\"abc'\n"
    "Lone=\"\n"
    "Equation=a=b\n"
    "Bare\n"
    "; MapDisc=commented\n"
    "mapdisc=second spelling\n"
    "Empty=\n"
    "\n"
    "[ MapShortcut ] trailing words\n"
    "LLS=128000,450000,5000\n"
    "[Other]\n"
    "MapDisc=other section\n";

}  // namespace

TEST(IniFile, ReadStringCases) {
    writeFile(iniPath(), kSample);
    struct Case {
        const char* section;
        const char* key;
        const char* defaultValue;
        const char* expected;
    };
    const std::vector<Case> cases = {
        {"Torvek2 Preferences", "MapDisc", "", "/media/disc"},       // blanks around name and value go
        {"TORVEK2 PREFERENCES", "mapDISC", "", "/media/disc"},       // case-insensitive, first key wins
        {"Torvek2 Preferences", "Quoted", "", "  spaced  "},         // one pair of quotes goes
        {"Torvek2 Preferences", "Single", "", "one"},
        {"Torvek2 Preferences", "Mismatched", "", "\"abc'"},
        {"Torvek2 Preferences", "Lone", "", "\""},
        {"Torvek2 Preferences", "Equation", "", "a=b"},              // split at the first "="
        {"Torvek2 Preferences", "Bare", "dflt", ""},                 // a key without "=" is empty
        {"Torvek2 Preferences", "Empty", "dflt", ""},
        {"Torvek2 Preferences", "Missing", "fallback  ", "fallback"},  // default less trailing blanks
        {"Torvek2 Preferences", "; MapDisc", "dflt", "dflt"},          // comments are no keys
        {"Torvek2 Preferences", "LLS", "dflt", "dflt"},                // keys of other sections
        {"MapShortcut", "lls", "", "128000,450000,5000"},              // "[ name ] text" names the section
        {"Other", "MapDisc", "", "other section"},
        {"Nowhere", "MapDisc", "d", "d"},
        {"", "top", "d", "d"},                                         // lines before any section
    };
    for (const auto& c : cases) {
        EXPECT_EQ(readIniString(iniPath(), c.section, c.key, c.defaultValue), c.expected)
            << "[" << c.section << "] " << c.key;
    }
    EXPECT_EQ(readIniString(iniPath("missing.ini"), "Torvek2 Preferences", "MapDisc", "none"), "none");
    EXPECT_EQ(iniSectionNames(iniPath()), (std::vector<std::string>{"Torvek2 Preferences", "MapShortcut", "Other"}));
    EXPECT_EQ(iniKeyNames(iniPath(), "torvek2 preferences"),
              (std::vector<std::string>{"MapDisc", "Quoted", "Single", "Mismatched", "Lone", "Equation", "Bare",
                                        "mapdisc", "Empty"}));
    EXPECT_TRUE(iniKeyNames(iniPath(), "Nowhere").empty());
}

TEST(IniFile, ReadIntCases) {
    const std::vector<std::pair<std::string, int32_t>> cases = {
        {"12", 12},        {" -5", -5},         {"+7", 7},           {"0x1A", 26},  {"0X1a", 26},
        {"0b101", 5},      {"0o17", 15},        {"017", 17},         {"12ab", 12},  {"ab", 0},
        {"0x", 0},         {"-0x10", -16},      {"4294967295", -1},  {"4294967296", 0},
        {"\"42\"", 42},  // enclosing quotes go before the number is read
    };
    std::string content = "[N]\n";
    for (size_t i = 0; i < cases.size(); ++i) content += "k" + std::to_string(i) + "=" + cases[i].first + "\n";
    content += "empty=\n";
    writeFile(iniPath(), content);
    for (size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(readIniInt(iniPath(), "N", "k" + std::to_string(i), 99), cases[i].second) << cases[i].first;
    }
    EXPECT_EQ(readIniInt(iniPath(), "N", "empty", 99), 99);
    EXPECT_EQ(readIniInt(iniPath(), "N", "missing", -3), -3);
    EXPECT_EQ(readIniInt(iniPath("missing.ini"), "N", "k0", 7), 7);
}

// A series of writes and deletions, checked against the whole file each time: what is kept,
// where new lines go, and which spelling survives.
TEST(IniFile, WritesKeepTheRestOfTheFile) {
    struct Step {
        const char* what;
        std::function<bool()> op;
        const char* file;
    };
    const fs::path f = iniPath();
    const std::vector<Step> steps = {
        {"create file", [&] { return writeIniString(f, "General", "Name", "Torvek"); },
         "[General]\nName=Torvek\n"},
        {"second key at the end of its section", [&] { return writeIniString(f, "GENERAL", "Count", "5"); },
         "[General]\nName=Torvek\nCount=5\n"},
        {"new section after a blank line", [&] { return writeIniString(f, "MapShortcut", "LLS", "1,2,3"); },
         "[General]\nName=Torvek\nCount=5\n\n[MapShortcut]\nLLS=1,2,3\n"},
        {"replace keeps the file's spelling", [&] { return writeIniString(f, "general", "NAME", "Other"); },
         "[General]\nName=Other\nCount=5\n\n[MapShortcut]\nLLS=1,2,3\n"},
        {"new key goes before the blank line", [&] { return writeIniString(f, "General", "Last", "x = y"); },
         "[General]\nName=Other\nCount=5\nLast=x = y\n\n[MapShortcut]\nLLS=1,2,3\n"},
        {"delete key", [&] { return deleteIniKey(f, "GENERAL", "count"); },
         "[General]\nName=Other\nLast=x = y\n\n[MapShortcut]\nLLS=1,2,3\n"},
        {"delete missing key", [&] { return deleteIniKey(f, "General", "Nothing"); },
         "[General]\nName=Other\nLast=x = y\n\n[MapShortcut]\nLLS=1,2,3\n"},
        {"delete section", [&] { return deleteIniSection(f, "general"); }, "[MapShortcut]\nLLS=1,2,3\n"},
        {"empty value", [&] { return writeIniString(f, "MapShortcut", "LLS", ""); }, "[MapShortcut]\nLLS=\n"},
    };
    for (const auto& s : steps) {
        EXPECT_TRUE(s.op()) << s.what;
        EXPECT_EQ(readFile(f), s.file) << s.what;
    }
}

TEST(IniFile, WritesKeepCommentsLineEndingsAndMark) {
    const fs::path f = iniPath();
    writeFile(f, "\xEF\xBB\xBF; made by hand\r\n[A]\r\n; about k\r\nk = old \r\nz=1\r\n; end of A\r\n[B]\r\nk=b\r\n");
    ASSERT_TRUE(writeIniString(f, "a", "K", "new"));
    ASSERT_TRUE(writeIniString(f, "A", "added", "2"));
    EXPECT_EQ(readFile(f),
              "\xEF\xBB\xBF; made by hand\r\n[A]\r\n; about k\r\nk=new\r\nz=1\r\nadded=2\r\n; end of A\r\n[B]\r\nk=b\r\n");
    EXPECT_EQ(readIniString(f, "A", "k"), "new");
    ASSERT_TRUE(deleteIniSection(f, "A"));
    EXPECT_EQ(readFile(f), "\xEF\xBB\xBF; made by hand\r\n[B]\r\nk=b\r\n");
}

TEST(IniFile, RefusesWritesThatWouldChangeTheFileStructure) {
    const fs::path f = iniPath();
    writeFile(f, "[A]\nk=1\n");
    const std::vector<std::function<bool()>> refused = {
        [&] { return writeIniString(f, "A", "k", "1\n[Injected]\nx=2"); },
        [&] { return writeIniString(f, "A", "k\r", "1"); },
        [&] { return writeIniString(f, "A]\n[B", "k", "1"); },
        [&] { return writeIniString(f, "A", "k=v", "1"); },
        [&] { return writeIniString(f, "A", "[B]", "1"); },
        [&] { return writeIniString(f, "A", "; note", "1"); },
        [&] { return writeIniString(f, "A", "  ", "1"); },
    };
    for (size_t i = 0; i < refused.size(); ++i) {
        EXPECT_FALSE(refused[i]()) << i;
    }
    EXPECT_EQ(readFile(f), "[A]\nk=1\n");
}

TEST(IniFile, FilesystemEdges) {
    // Deleting from a file that does not exist does not create it.
    EXPECT_TRUE(deleteIniKey(iniPath("none.ini"), "A", "k"));
    EXPECT_TRUE(deleteIniSection(iniPath("none.ini"), "A"));
    EXPECT_FALSE(fs::exists(iniPath("none.ini")));
    // No folder is made for the file, as the Windows call makes none.
    EXPECT_FALSE(writeIniString(iniPath("no/such/folder.ini"), "A", "k", "v"));
    // A path that cannot be read is not replaced.
    fs::create_directory(iniPath("dir.ini"));
    EXPECT_FALSE(writeIniString(iniPath("dir.ini"), "A", "k", "v"));
    EXPECT_TRUE(fs::is_directory(iniPath("dir.ini")));
    // A write through a link changes the file it points to and keeps the link.
    writeFile(iniPath("real.ini"), "[A]\nk=1\n");
    fs::create_symlink(iniPath("real.ini"), iniPath("link.ini"));
    ASSERT_TRUE(writeIniString(iniPath("link.ini"), "A", "k", "2"));
    EXPECT_TRUE(fs::is_symlink(iniPath("link.ini")));
    EXPECT_EQ(readFile(iniPath("real.ini")), "[A]\nk=2\n");
    // No temporary files are left beside the user's file.
    for (const auto& e : fs::directory_iterator(torvek_testing::dataRoot())) {
        EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();
    }
}

TEST(IniFile, ConcurrentWritersInTwoProcessesLoseNoKey) {
    const fs::path f = iniPath();
    // Each writer reaches the file by its own spelling of the path: they meet on one lock all the same.
    fs::create_directory_symlink(f.parent_path(), f.parent_path() / "here");
    const fs::path spellings[3] = {f, f.parent_path() / "here" / f.filename(), f.parent_path() / "." / f.filename()};
    constexpr int kEach = 40;
    std::vector<pid_t> children;
    for (int w = 0; w < 3; ++w) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            int code = 0;
            for (int i = 0; i < kEach; ++i)
                if (!writeIniString(spellings[w], "S" + std::to_string(i % 2), "w" + std::to_string(w) + "_" + std::to_string(i),
                                    std::to_string(i)))
                    code = 1;
            ::_exit(code);
        }
        children.push_back(pid);
    }
    for (pid_t pid : children) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    for (int w = 0; w < 3; ++w)
        for (int i = 0; i < kEach; ++i) {
            EXPECT_EQ(readIniInt(f, "S" + std::to_string(i % 2), "w" + std::to_string(w) + "_" + std::to_string(i), -1),
                      i);
        }
    EXPECT_EQ(iniSectionNames(f).size(), 2u);
}

// Shift-JIS files: names match by character, not by byte (the second byte of "ア" is "A", that of
// "ヂ" is "a"), untouched lines keep their bytes, and a character without a code is refused.
TEST(IniFile, ShiftJisFiles) {
    const fs::path f = iniPath("Torvek2.ini");
    const std::string original =
        "[\x92\x6e\x90\x7d]\r\n"   // [地図]
        "\x83\x41=first\r\n"       // ア=first
        "\x83\x61=second\r\n"      // ヂ=second
        "\x83\x5c=\x95\x5c\r\n"    // ソ=表
        "raw=\xff\xfe\r\n";        // bytes that are no characters
    writeFile(f, original);
    constexpr auto sjis = IniEncoding::ShiftJis;
    EXPECT_EQ(readIniString(f, "\xe5\x9c\xb0\xe5\x9b\xb3", "\xe3\x82\xa2", "", sjis), "first");
    EXPECT_EQ(readIniString(f, "\xe5\x9c\xb0\xe5\x9b\xb3", "\xe3\x83\x82", "", sjis), "second");
    EXPECT_EQ(readIniString(f, "\xe5\x9c\xb0\xe5\x9b\xb3", "\xe3\x82\xbd", "", sjis), "\xe8\xa1\xa8");
    EXPECT_EQ(iniSectionNames(f, sjis), std::vector<std::string>{"\xe5\x9c\xb0\xe5\x9b\xb3"});

    ASSERT_TRUE(writeIniString(f, "\xe5\x9c\xb0\xe5\x9b\xb3", "\xe5\x90\x8d\xe5\x89\x8d", "\xe6\x9d\xb1\xe4\xba\xac",
                               sjis));  // 名前=東京
    ASSERT_TRUE(writeIniString(f, "Torvek2 Preferences", "MapDisc", "/media/\xe5\x9c\xb0\xe5\x9b\xb3", sjis));
    const std::string expected = original + "\x96\xbc\x91\x4f=\x93\x8c\x8b\x9e\r\n" +
                                 "\r\n[Torvek2 Preferences]\r\nMapDisc=/media/\x92\x6e\x90\x7d\r\n";
    EXPECT_EQ(readFile(f), expected);

    EXPECT_FALSE(writeIniString(f, "Torvek2 Preferences", "Emoji", "\xf0\x9f\x97\xba", sjis));  // no code in 932
    EXPECT_EQ(readFile(f), expected);
}

// Names are trimmed alike on reading and writing, so what a write makes is found by the next read
// and the next write (no second section); every line the write does not change keeps its bytes,
// its own line end included, and a last line without a line end stays without one.
TEST(IniFile, ReadAndWriteAgreeOnNamesAndKeepEveryOtherByte) {
    struct Case {
        const char* what;
        const char* before;
        const char* section;
        const char* key;
        const char* after;
    };
    const Case cases[] = {
        {"blanks around the section", "[S]\nk=1\n", " S ", "k", "[S]\nk=2\n"},
        {"tab and blanks around the key", "[S]\nk=1\n", "S", "\t k ", "[S]\nk=2\n"},
        {"blanks inside the file's names", "[ S ]\n  k  =1\n", "  s", "K  ", "[ S ]\nk=2\n"},
        {"mixed line ends", "[S]\r\nk=1\n;c\r\n[T]\nx=0", "S", "k", "[S]\r\nk=2\n;c\r\n[T]\nx=0"},
        {"new key after a last line without end", "[S]\r\nj=0", "S", "k", "[S]\r\nj=0\r\nk=2"},
        {"new section after a last line without end", "[T]\nx=0", "S", "k", "[T]\nx=0\n\n[S]\nk=2"},
        {"new key after a last line cut after its return", "[S]\nj=0\r", "S", "k", "[S]\nj=0\r\nk=2"},
        {"new key before lines of another end", "[S]\nj=0\r\n[T]\r\n", "S", "k", "[S]\nj=0\r\nk=2\n[T]\r\n"},
    };
    const fs::path f = iniPath();
    for (const auto& c : cases) {
        writeFile(f, c.before);
        for (int round = 0; round < 2; ++round) {
            EXPECT_TRUE(writeIniString(f, c.section, c.key, "2")) << c.what;
            EXPECT_EQ(readFile(f), c.after) << c.what << " (write " << round + 1 << ")";
            EXPECT_EQ(readIniString(f, c.section, c.key, "default"), "2") << c.what;
            EXPECT_EQ(readIniInt(f, c.section, c.key, 7), 2) << c.what;
        }
        EXPECT_EQ(iniSectionNames(f).size(), std::string_view(c.after).find("[T]") == std::string_view::npos ? 1u : 2u)
            << c.what;
        EXPECT_TRUE(deleteIniKey(f, c.section, c.key)) << c.what;
        EXPECT_EQ(readIniString(f, c.section, c.key, "gone"), "gone") << c.what;
        EXPECT_TRUE(deleteIniSection(f, c.section)) << c.what;
        EXPECT_TRUE(iniKeyNames(f, c.section).empty()) << c.what;
    }
}
