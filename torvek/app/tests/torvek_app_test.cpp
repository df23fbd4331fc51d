// The program object's command-line rules, the shell's open command, the registration entries, the
// desktop's entry, file types and their icons, and the recent-database list.
#include "torvek/app/program/torvek_app.h"

#include "app_testing.h"
#include "platform/art/art.h"
#include "platform/framework/byte_stream.h"
#include "platform/paths/system_folders.h"
#include "platform/profile/app_profile.h"
#include "platform/registry/registry.h"
#include "testing/data_root.h"

#include <gtest/gtest.h>

#include <QImage>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using torvek::RegistrationSwitch;

// The whole last argument must be the switch word behind "-" or "/", in any letter case. So
// "/home/user/RegServer" is a path although it begins with a slash and ends with the word,
// "-RegServerX" is no switch, and a switch followed by "x" gives None, as an empty argument list
// does.
TEST(TorvekCommandLine, RegistrationSwitchesCountOnlyAsTheLastArgument) {
    struct Case {
        std::vector<std::string> arguments;
        RegistrationSwitch expected;
    };
    const Case cases[] = {
        {{"-RegServer"}, RegistrationSwitch::Register},
        {{"/regserver"}, RegistrationSwitch::Register},
        {{"x.lls", "-UNREGSERVER"}, RegistrationSwitch::Unregister},
        {{"/UnregServer"}, RegistrationSwitch::Unregister},
        {{"-RegServer", "x"}, RegistrationSwitch::None},
        {{"RegServer"}, RegistrationSwitch::None},
        {{"-RegServerX"}, RegistrationSwitch::None},
        {{"/home/user/RegServer"}, RegistrationSwitch::None},
        {{}, RegistrationSwitch::None},
    };
    for (const Case& c : cases)
        EXPECT_EQ(torvek::FindRegistrationSwitch(c.arguments), c.expected) << ::testing::PrintToString(c.arguments);
}

TEST(TorvekCommandLine, ASecondStartSendsLinksInOrderThenFilesMadeAbsolute) {
    const fs::path dir = torvek_testing::dataRoot();
    std::ofstream(dir / "a.dbm") << "x";
    std::ofstream(dir / "b.LLS") << "x";
    std::ofstream(dir / "c.txt") << "x";
    // The link has no extension of its own, so it can be recognised just by its target, b.LLS. The
    // open command must still name the link's path and not the target's.
    fs::create_symlink(dir / "b.LLS", dir / "shortcut");
    const fs::path cwd = fs::current_path();
    // The file arguments are relative, so the plan has to be made while the data folder is the
    // working folder. The old one is put back right after, because it belongs to the whole process
    // and later tests would otherwise run from here.
    fs::current_path(dir);
    const torvek::HandOver plan =
        torvek::PlanHandOver({"tk://a", "a.dbm", "-tk://b", "c.txt", "-x.dbm", "shortcut", "tk://c", "TK://d"});
    fs::current_path(cwd);
    EXPECT_EQ(plan.links, (std::vector<std::string>{"tk://a", "tk://b", "tk://c"}));
    EXPECT_EQ(plan.openCommands, (std::vector<std::string>{"[open(\"" + (dir / "a.dbm").string() + "\")]",
                                                          "[open(\"" + (dir / "shortcut").string() + "\")]"}));
}

// A leading slash alone does not make a switch: "/tmp/a.lls" is returned but "/RegServer" is
// skipped. A link counts as a file argument too, and when switches are all there is the answer is
// nullopt.
TEST(TorvekCommandLine, TheFirstFileArgumentSkipsSwitchesButNotPaths) {
    EXPECT_EQ(torvek::FirstFileArgument({"-x", "/tmp/a.lls", "tk://b"}), "/tmp/a.lls");
    EXPECT_EQ(torvek::FirstFileArgument({"tk://a", "tk://b"}), "tk://a");
    EXPECT_EQ(torvek::FirstFileArgument({"/RegServer", "x"}), "x");
    EXPECT_EQ(torvek::FirstFileArgument({"-dde"}), std::nullopt);
}

// The text must start exactly with [open(" in lower case, with no space before it. The name then
// runs to the first quote that is followed by a closing parenthesis. In the row with [other("x")]
// that is the quote after a.lls; searching from the end would swallow the second command. The
// final bracket may be absent.
TEST(TorvekShellOpen, OnlyTheOpenCommandWithItsClosingQuoteIsTaken) {
    struct Case {
        const char* command;
        // nullopt means the command is not taken. An empty string is a different answer: the
        // command was taken and its name is empty.
        std::optional<std::string> file;
    };
    const Case cases[] = {
        {"[open(\"/data/a.dbm\")]", "/data/a.dbm"},
        {"[open(\"/data/a b.lls\")][other]", "/data/a b.lls"},
        // A quote of the file's own name does not end it.
        {"[open(\"/data/a\"b.dbm\")]", "/data/a\"b.dbm"},
        {"[open(\"/data/\"q\"/a.lls\")][other(\"x\")]", "/data/\"q\"/a.lls"},
        {"[open(\"/data/a\"b.dbm\")", "/data/a\"b.dbm"},
        {"[open(\"\")]", ""},
        {"[open(\"/data/a.dbm", std::nullopt},
        {"[OPEN(\"/data/a.dbm\")]", std::nullopt},
        {"[print(\"/data/a.dbm\")]", std::nullopt},
        {" [open(\"/data/a.dbm\")]", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(torvek::ParseOpenCommand(c.command), c.file) << c.command;
}

std::string classText(std::string_view key, std::string_view name = "") {
    registry::Key k;
    // An absent key leaves this text in place, which keeps it apart from a value that is there but
    // empty. An empty name asks for the key's default value.
    std::string text = "<missing>";
    if (registry::openKey(registry::HKEY_CLASSES_ROOT, key, registry::KEY_READ, k) == registry::ERROR_SUCCESS)
        k.getString(name, text);
    return text;
}

bool machineKeyExists(std::string_view key) {
    registry::Key k;
    return registry::openKey(registry::HKEY_LOCAL_MACHINE, key, registry::KEY_READ, k) == registry::ERROR_SUCCESS;
}

TEST(TorvekRegistration, WritesTheFileTypesAndPagesAndRemovesThemKeepingTheSharedLevels) {
    const std::string module = "/opt/torvek/bin/Torvek";
    ASSERT_TRUE(torvek::WriteRegistration({"/base", "/base/System", "/base/Web"}, module));
    struct Value {
        const char* key;
        const char* name;
        std::string text;
    };
    // Both the module and %1 are quoted in the open command, so a path with spaces stays one
    // argument. The empty text expected for NeverShowExt differs from "<missing>", so that row
    // fails if the llsFile key is absent. dbsFile has a description but no open command.
    const Value values[] = {
        {".dbm", "", "dbmFile"},
        {"dbmFile", "", "Quarrow Torvek データベース"},
        {"dbmFile\\DefaultIcon", "", module + ",4"},
        {"dbmFile\\shell\\open\\command", "", "\"" + module + "\" \"%1\""},
        {"dbmFile\\shell\\open\\ddeexec", "", "[open(\"%1\")]"},
        {".lls", "", "llsFile"},
        {"llsFile", "NeverShowExt", ""},
        {"llsFile\\DefaultIcon", "", module + ",5"},
        {"palFile\\DefaultIcon", "", module + ",8"},
        {"dbsFile", "", "Quarrow Torvek 検索データ"},
        {"dbsFile\\shell\\open\\command", "", "<missing>"},
    };
    for (const Value& v : values)
        EXPECT_EQ(classText(v.key, v.name), v.text) << v.key << " " << v.name;
    // This key stays open across the removal below, where the same object is read again to see
    // that the value has gone while AboutURLs itself remains.
    registry::Key about;
    ASSERT_EQ(registry::openKey(registry::HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Internet Explorer\\AboutURLs",
                                registry::KEY_READ, about),
              registry::ERROR_SUCCESS);
    std::string start;
    about.getString("Torvek.StartPage", start);
    EXPECT_EQ(start, "/base/Web/start.html");
    const std::string product = "SOFTWARE\\Quarrow Corporation\\Torvek\\5.0\\Torvek";
    EXPECT_TRUE(machineKeyExists(product + "\\Explorer Bars"));

    // Removal works at two depths: the file type keys go whole, but of AboutURLs just the
    // program's value goes, and of the product key the Toolbar key below it, while the product key
    // stays.
    torvek::RemoveRegistration();
    EXPECT_EQ(classText(".dbm"), "<missing>");
    EXPECT_EQ(classText("llsFile\\DefaultIcon"), "<missing>");
    EXPECT_TRUE(machineKeyExists("SOFTWARE\\Microsoft\\Internet Explorer\\AboutURLs"));
    EXPECT_NE(about.getString("Torvek.StartPage", start), registry::ERROR_SUCCESS);
    EXPECT_TRUE(machineKeyExists(product));
    EXPECT_FALSE(machineKeyExists(product + "\\Toolbar"));
}

// Each file the write path replaces makes a temporary file first: counted while a test watches.
int g_replaced = 0;
// The hook receives a path and nothing else, so the count is kept in g_replaced, which a test must
// set to zero before it installs the hook.
void countReplace(const std::filesystem::path&) { ++g_replaced; }

// Every start writes the registration: what is registered as it makes it already is not written
// again; a type with something of an older registration beside it, or of a program that moved, is
// rebuilt.
TEST(TorvekRegistration, ARegistrationAsMadeIsNotWrittenAgainAndOneThatDiffersIsRebuilt) {
    const std::string module = "/opt/torvek/bin/Torvek";
    const torvek::RegistrationFolders folders{"/base", "/base/System", "/base/Web"};
    // What earlier tests left in the registry is unknown here, so this first write brings it to
    // the expected state. Counting starts after it and covers the second, identical write alone.
    ASSERT_TRUE(torvek::WriteRegistration(folders, module));
    g_replaced = 0;
    framework::FileStream::setTemporaryCreatedHookForTests(&countReplace);
    ASSERT_TRUE(torvek::WriteRegistration(folders, module));
    // The hook comes out before the edit and the rebuilds below, which are meant to write.
    framework::FileStream::setTemporaryCreatedHookForTests(nullptr);
    EXPECT_EQ(g_replaced, 0) << "the store was written again though nothing changed";

    {
        // The planted print command leaves what the program registers for palFile untouched. A
        // check that compared just the program's own values would find them right and keep the
        // stray key. The block ends the life of the edit key before the next write.
        registry::Key edit;
        ASSERT_EQ(registry::createKey(registry::HKEY_CLASSES_ROOT, "palFile\\shell\\print\\command",
                                      registry::KEY_WRITE, edit),
                  registry::ERROR_SUCCESS);
        ASSERT_EQ(edit.setString("", "old.exe /p %1"), registry::ERROR_SUCCESS);
    }
    ASSERT_TRUE(torvek::WriteRegistration(folders, module));
    EXPECT_EQ(classText("palFile\\shell\\print\\command"), "<missing>");
    EXPECT_EQ(classText("palFile\\DefaultIcon"), module + ",8");
    // The new module path contains a space, so this checks both that a moved program is noticed
    // and that the rebuilt command keeps its quotes.
    ASSERT_TRUE(torvek::WriteRegistration(folders, "/opt/torvek 6/bin/Torvek"));
    EXPECT_EQ(classText("dbmFile\\shell\\open\\command"), "\"/opt/torvek 6/bin/Torvek\" \"%1\"");
    EXPECT_EQ(classText("llsFile", "NeverShowExt"), "");
}

// The pages of the home's web folder are stored relative to the home, so a copy of the home whose
// store is not written again still names its own pages.
TEST(TorvekRegistration, StoresThePagesOfTheHomeRelativeToIt) {
    // Here the folders lie under the data root, so home + "/data/Web/start.html" is stored as
    // "data/Web/start.html". With "/base", which is not that root, the earlier test expects the
    // full path.
    const std::string home = torvek_testing::dataRoot().string();
    ASSERT_TRUE(torvek::WriteRegistration({home, home + "/data/System", home + "/data/Web"}, "/opt/torvek/bin/Torvek"));
    registry::Key about;
    ASSERT_EQ(registry::openKey(registry::HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Internet Explorer\\AboutURLs",
                                registry::KEY_READ, about),
              registry::ERROR_SUCCESS);
    // The first element spells out std::pair because the list's element type is deduced from it;
    // the plain braces of the second then convert to that type.
    for (const auto& [name, page] :
         {std::pair{"Torvek.StartPage", "data/Web/start.html"}, {"Torvek.NavigateFailure", "data/Web/notfound.html"}}) {
        std::string stored;
        EXPECT_EQ(about.getString(name, stored), registry::ERROR_SUCCESS) << name;
        EXPECT_EQ(stored, page) << name;
    }
}

// Each file type's icon reaches the desktop: the MIME package names it after the type, and the
// user's icon theme holds it in every size the desktop may ask, each the type's own picture.
TEST(TorvekDesktopIntegration, TheFileTypesComeWithTheirIconsAndGoWithThem) {
    torvek_testing::app();
    ASSERT_TRUE(torvek::WriteDesktopIntegration("/opt/torvek/bin/Torvek"));
    std::ifstream in(paths::mimeDir() / "packages/torvek-files.xml");
    const std::string package((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const struct {
        const char* icon;
        const char* picture;
    } types[] = {{"application-x-torvek-database", "torvek/file-database"},
                 {"application-x-torvek-map-shortcut", "torvek/file-map-shortcut"},
                 {"application-x-torvek-palette", "torvek/file-palette"},
                 {"application-x-torvek-search-data", "torvek/file-search-data"}};
    std::vector<QImage> pictures;
    for (const auto& type : types) {
        SCOPED_TRACE(type.icon);
        // The package is searched as plain text, not parsed, so even a space before the closing
        // slash would fail this.
        EXPECT_NE(package.find(std::string("<icon name=\"") + type.icon + "\"/>"), std::string::npos) << package;
        for (int side : {16, 32, 48, 128}) {
            const fs::path file = paths::dataHomeDir() / "icons/hicolor" /
                                  (std::to_string(side) + "x" + std::to_string(side)) / "mimetypes" /
                                  (std::string(type.icon) + ".png");
            const QImage written(QString::fromStdString(file.string()));
            // A missing or unreadable file loads as a null image of size 0 x 0, so this check also
            // covers that case before the pixels are compared.
            ASSERT_EQ(written.size(), QSize(side, side)) << file;
            // Both sides are brought to one format because image equality also looks at the pixel
            // format, and a loaded PNG need not have the one the picture was drawn in.
            EXPECT_EQ(written.convertToFormat(QImage::Format_ARGB32),
                      art::picture(type.picture, side, side).convertToFormat(QImage::Format_ARGB32));
            // One size is enough for the comparison of the types with each other. The pictures are
            // added in table order, so the indices printed on a failure are rows of the table.
            if (side == 32) pictures.push_back(written);
        }
    }
    // Four types, four different pictures.
    for (std::size_t i = 0; i < pictures.size(); ++i)
        for (std::size_t j = i + 1; j < pictures.size(); ++j) EXPECT_NE(pictures[i], pictures[j]) << i << " " << j;

    torvek::RemoveDesktopIntegration();
    EXPECT_FALSE(fs::exists(paths::mimeDir() / "packages/torvek-files.xml"));
    EXPECT_FALSE(fs::exists(paths::dataHomeDir() / "icons/hicolor/16x16/mimetypes/application-x-torvek-database.png"));
}

// A registration the disk refuses in part says which file and why (the first refused), and the rest
// is still written.
TEST(TorvekDesktopIntegration, AFileThatCannotBeWrittenIsToldWithItsNameAndWhy) {
    torvek_testing::app();
    const fs::path packages = paths::mimeDir() / "packages";
    // With a plain file in the folder's place, creating anything below it fails for every user,
    // root included, which taking away write permission would not ensure. The parent folder is
    // made first so that this file can be created.
    fs::remove_all(packages);
    fs::create_directories(packages.parent_path());
    std::ofstream(packages) << "a file where the folder should be";
    std::string failure;
    EXPECT_FALSE(torvek::WriteDesktopIntegration("/opt/torvek/bin/Torvek", &failure));
    // The message has three lines: that the registration could not be saved, the full path of the
    // file, and the reason, that something along the path is not a folder.
    EXPECT_EQ(failure, "Torvekの登録を保存できませんでした。\n" + (packages / "torvek-files.xml").string() +
                           "\n途中がフォルダではありません。");
    EXPECT_TRUE(fs::exists(paths::applicationsDir() / "torvek.desktop"));
    // The blocking file goes first, so that the packages folder can be created again by later
    // tests.
    fs::remove(packages);
    torvek::RemoveDesktopIntegration();
}

TEST(TorvekRecentDatabases, KeepsFourNewestFirstAndShortensLongNames) {
    profile::SetProductRegistryKey("Quarrow Corporation", "Torvek", "Torvek", "5.0");
    torvek::CRecentDatabaseList list;
    // After five additions the list is e, d, c, b, as the fifth pushed out a. Adding c again moves
    // it to the front instead of listing it twice, giving c, e, d, b.
    for (const char* path : {"/a.dbm", "/b.dbm", "/c.dbm", "/d.dbm", "/e.dbm", "/c.dbm"})
        list.Add(path);
    EXPECT_EQ(list.Paths(), (std::vector<std::string>{"/c.dbm", "/e.dbm", "/d.dbm", "/b.dbm"}));
    list.Write();
    // Stored entries are numbered from 1, and the first is the newest.
    EXPECT_EQ(profile::GetProfileString(torvek::kRecentSection, "DBmFile1", ""), "/c.dbm");
    torvek::CRecentDatabaseList read;
    read.Read();
    EXPECT_EQ(read.Paths(), list.Paths());

    EXPECT_EQ(torvek::CRecentDatabaseList::DisplayName("/short/a.dbm"), "/short/a.dbm");
    // The menu keeps whole folder names: the first one and as many trailing ones as fit.
    const std::string shortened =
        torvek::CRecentDatabaseList::DisplayName("/home/user/データベース/とても長いフォルダの名前/地図.dbm");
    // The limit counts UTF-16 units and not bytes, in which the Japanese names would be far
    // longer. The result has 28; keeping the next folder, データベース, with its slash would make 35.
    EXPECT_LE(QString::fromStdString(shortened).size(), 30);
    EXPECT_EQ(shortened, "/home.../とても長いフォルダの名前/地図.dbm");
}

}  // namespace
