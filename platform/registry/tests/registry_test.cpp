// The registry store within one process: paths, values, errors, enumeration, the file form.
#include "platform/registry/registry.h"

#include "platform/paths/data_root.h"
#include "platform/profile/app_profile.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>

using namespace registry;
namespace fs = std::filesystem;

namespace {

// Binary mode keeps CRLF, zero bytes and control bytes as they stand, so a comparison with the
// text written before is byte for byte. A missing file gives an empty string, the same as an empty
// one, so a caller that needs the difference has to check for it.
std::string readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Makes the parent folders first, since an output stream creates a file but no folder. The stream
// closes when the function returns, so the whole text is in the file before the next registry call
// looks at it.
void writeFile(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << text;
}

// Drops the process's cached tree, so the next call reads what the file holds.
void rereadFromDisk(Root root) {
    // A failed ASSERT leaves just this helper, not the test that called it; the test goes on with
    // the failure recorded. The detail text is there to show in the failure message what the store
    // found wrong.
    std::string detail;
    ASSERT_EQ(verifyStore(root, &detail), ERROR_SUCCESS) << detail;
}

// Uses EXPECT because an ASSERT returns without a value and does not compile in a function that
// returns a Key. After a failure the caller still gets a Key back and its own first call shows the
// consequence.
Key create(Root root, std::string_view path) {
    Key k;
    EXPECT_EQ(createKey(root, path, KEY_ALL_ACCESS, k), ERROR_SUCCESS) << path;
    return k;
}

// Adds no terminating zero. Callers append one where the stored form has it, which is how a table
// can hold both "abc" with its zero and "abc" without.
std::vector<uint8_t> bytes(std::string_view s) { return {s.begin(), s.end()}; }

}  // namespace

// Every kind of key name and value survives the trip through the text file exactly.
TEST(RegistryStore, NamesAndValuesRoundTripThroughTheFile) {
    // Type and data are kept raw because the cases go in through setValue. setString refuses a
    // text with an inner zero and setMultiString a list with an empty text, yet the file form has
    // to carry both.
    struct Case {
        const char* what;
        std::string keyPath;
        std::string valueName;
        uint32_t type;
        std::vector<uint8_t> data;
    };
    // A string of one zero byte. Adding it to a text keeps the zero, while a "\0" inside a plain
    // literal would end the text when the literal is converted.
    const std::string nul(1, '\0');
    // Cases that share the key Software\Maker use different value names, so none overwrites
    // another. The "d%20" in a key name has to come back as those three characters after the d and
    // not as a blank, so the escape sign itself must be escaped. The two-byte REG_DWORD and the
    // text without its zero do not fit the usual text form of their type, yet both type and bytes
    // must return unchanged.
    const std::vector<Case> cases = {
        {"plain text", "Software\\Quarrow Corporation\\Torvek\\5.0", "Name", REG_SZ, bytes("Torvek" + nul)},
        {"default value", "Software\\Maker", "", REG_SZ, bytes("default" + nul)},
        {"expandable text", "Software\\Maker", "Path", REG_EXPAND_SZ, bytes("%HOME%\\maps" + nul)},
        {"list", "Software\\Maker", "List", REG_MULTI_SZ, bytes("a" + nul + "b c" + nul + nul)},
        {"empty list", "Software\\Maker", "Empty", REG_MULTI_SZ, bytes(nul)},
        {"dword", "Software\\Maker", "Count", REG_DWORD, {0x2a, 0, 0, 0x80}},
        {"binary", "Software\\Maker", "Blob", REG_BINARY, {0, 1, 0xff, '\n', '"'}},
        {"empty binary", "Software\\Maker", "Nothing", REG_BINARY, {}},
        {"text without its zero", "Software\\Maker", "Raw", REG_SZ, bytes("abc")},
        {"text with inner zero", "Software\\Maker", "Inner", REG_SZ, bytes("a" + nul + "b" + nul)},
        {"short dword", "Software\\Maker", "Short", REG_DWORD, {1, 2}},
        {"other type", "Software\\Maker", "Qword", 11, {1, 2, 3, 4, 5, 6, 7, 8}},
        {"no type", "Software\\Maker", "None", REG_NONE, {}},
        {"list with empty text", "Software\\Maker", "Holes", REG_MULTI_SZ, bytes("a" + nul + nul + "b" + nul + nul)},
        {"name with newline, = and brackets", "Software\\a]b[c\n=d%20", "x\ny=[z]\"q\"\\", REG_SZ,
         bytes("line1\nline2\r\t\"quoted\" \\ back" + nul)},
        {"control and high bytes", std::string("Soft\x01ware\\\x7f"), std::string("\x02\xff"), REG_SZ,
         bytes(std::string("\x1b[0m \xe5\x9c\xb0\xe5\x9b\xb3 \xff") + nul)},
        {"Japanese names", "Software\\\xe5\x9c\xb0\xe5\x9b\xb3", "\xe5\x90\x8d\xe5\x89\x8d", REG_SZ,
         bytes("\xe6\x9d\xb1\xe4\xba\xac" + nul)},
        {"semicolon and at sign", "Software\\;not a comment", "@", REG_SZ, bytes("@" + nul)},
    };
    // Everything is written before anything is read back, so one file has to hold all the cases
    // side by side.
    for (const auto& c : cases) {
        Key k = create(HKEY_CURRENT_USER, c.keyPath);
        // For the two cases with no data, data() may be a null pointer with size 0, and setValue
        // has to take that as an empty value.
        ASSERT_EQ(k.setValue(c.valueName, c.type, c.data.data(), static_cast<uint32_t>(c.data.size())),
                  ERROR_SUCCESS)
            << c.what;
    }
    // Without this the queries below could be answered from the tree in memory, and neither the
    // writing nor the parsing of the text would be tested.
    rereadFromDisk(HKEY_CURRENT_USER);
    for (const auto& c : cases) {
        Key k;
        ASSERT_EQ(openKey(HKEY_CURRENT_USER, c.keyPath, KEY_READ, k), ERROR_SUCCESS) << c.what;
        // A type that no case uses, so a query that succeeds without setting the type is noticed.
        uint32_t type = 0xdead;
        std::vector<uint8_t> data;
        ASSERT_EQ(k.queryValue(c.valueName, &type, &data), ERROR_SUCCESS) << c.what;
        EXPECT_EQ(type, c.type) << c.what;
        EXPECT_EQ(data, c.data) << c.what;
    }
    // The file stays line-oriented: no raw newline or control byte inside a line.
    const std::string text = readFile(storePath(HKEY_CURRENT_USER));
    // One of the key names holds the byte 0x01, so finding it here would mean that a name went
    // into the file unescaped.
    EXPECT_EQ(text.find('\x01'), std::string::npos);
    // The terminating zero is implied by the sz form: the stored bytes "Torvek" plus zero appear
    // as "Torvek" alone. The search text spans two lines, so it also fixes that the value follows
    // its key line directly.
    EXPECT_NE(text.find("[Software\\Quarrow Corporation\\Torvek\\5.0]\n\"Name\"=sz:\"Torvek\"\n"), std::string::npos);
    // The bytes 2a 00 00 80 are taken lowest first, which makes the number 0x8000002a.
    EXPECT_NE(text.find("\"Count\"=dword:8000002a\n"), std::string::npos);
    // A bare @ stands for the value with the empty name. The table also stores a value really
    // named "@", and the two have to stay apart in the file.
    EXPECT_NE(text.find("@=sz:\"default\"\n"), std::string::npos);
}

// Each typed setter has to agree with the getter of its type. These reads use the handle that
// wrote and do not force a reread; the trip through the file is the subject of the test above.
TEST(RegistryStore, TypedAccessors) {
    Key k = create(HKEY_LOCAL_MACHINE, "Software\\Maker");
    ASSERT_EQ(k.setString("Text", "\xe5\x9c\xb0\xe5\x9b\xb3"), ERROR_SUCCESS);
    ASSERT_EQ(k.setString("Expand", "%TEMP%", REG_EXPAND_SZ), ERROR_SUCCESS);
    // The top bit is set, so a number passed through a signed type or limited to 0x7fffffff on the
    // way would show.
    ASSERT_EQ(k.setDword("Number", 0xfffffffe), ERROR_SUCCESS);
    ASSERT_EQ(k.setMultiString("List", {"one", "two"}), ERROR_SUCCESS);
    ASSERT_EQ(k.setBinary("Bytes", {1, 2, 3}), ERROR_SUCCESS);

    std::string text;
    EXPECT_EQ(k.getString("Text", text), ERROR_SUCCESS);
    EXPECT_EQ(text, "\xe5\x9c\xb0\xe5\x9b\xb3");
    // getString accepts REG_EXPAND_SZ as well as REG_SZ and gives the text as stored: %TEMP% is
    // not replaced by a folder.
    EXPECT_EQ(k.getString("Expand", text), ERROR_SUCCESS);
    EXPECT_EQ(text, "%TEMP%");
    uint32_t n = 0;
    EXPECT_EQ(k.getDword("Number", n), ERROR_SUCCESS);
    EXPECT_EQ(n, 0xfffffffeu);
    std::vector<std::string> list;
    EXPECT_EQ(k.getMultiString("List", list), ERROR_SUCCESS);
    EXPECT_EQ(list, (std::vector<std::string>{"one", "two"}));

    // A narrow query sees the text with its terminating zero, as callers with fixed buffers expect.
    char buf[16];
    // The size goes in as the room in the buffer and comes out as the bytes of the value: 16 in, 7
    // out, for the six characters of %TEMP% and the zero.
    uint32_t size = sizeof buf;
    uint32_t type = 0;
    EXPECT_EQ(k.queryValue("Expand", &type, buf, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, REG_EXPAND_SZ);
    EXPECT_EQ(size, 7u);
    EXPECT_STREQ(buf, "%TEMP%");

    // Texts that cannot be stored as such are refused rather than cut.
    EXPECT_EQ(k.setString("Bad", std::string("a\0b", 3)), ERROR_INVALID_PARAMETER);
    // Inside a list an empty text is nothing but its zero, which is also the mark that ends the
    // list. {"a", ""} would therefore read back as a list that stops after "a".
    EXPECT_EQ(k.setMultiString("Bad", {"a", ""}), ERROR_INVALID_PARAMETER);
    // setString takes a type so that a caller can choose between the text types; a number type is
    // refused, and nothing is converted.
    EXPECT_EQ(k.setString("Bad", "x", REG_DWORD), ERROR_INVALID_PARAMETER);
}

TEST(RegistryStore, ErrorCodes) {
    // The key gets one value and one subkey. Index 1 is then the first index past the end in both
    // enumerations, and the subkey is what makes deleting the key fail.
    Key k = create(HKEY_CURRENT_USER, "Software\\Maker\\App");
    ASSERT_EQ(k.setString("Name", "abcdef"), ERROR_SUCCESS);
    create(HKEY_CURRENT_USER, "Software\\Maker\\App\\Child");
    Key readOnly;
    ASSERT_EQ(openKey(HKEY_CURRENT_USER, "Software\\Maker\\App", KEY_READ, readOnly), ERROR_SUCCESS);
    // A Key built without opening anything counts as closed, which is what the two closed-handle
    // cases need.
    Key closed;
    Key scratch;
    std::string name;
    std::string text;
    uint32_t dword = 0;

    // The call is held as a function, so it runs in the loop at the end and not while the table is
    // built. The lambdas capture by reference, so the handles and result variables must be
    // declared before the table and outlive it.
    struct Case {
        const char* what;
        std::function<Status()> call;
        Status expected;
    };
    const std::vector<Case> cases = {
        {"open missing key", [&] { return openKey(HKEY_CURRENT_USER, "Software\\Nobody", KEY_READ, scratch); },
         ERROR_FILE_NOT_FOUND},
        {"open below missing key",
         [&] { return openKey(HKEY_CURRENT_USER, "Software\\Nobody\\Deeper", KEY_READ, scratch); },
         ERROR_FILE_NOT_FOUND},
        {"missing value", [&] { return k.getString("Other", text); }, ERROR_FILE_NOT_FOUND},
        {"delete missing value", [&] { return k.deleteValue("Other"); }, ERROR_FILE_NOT_FOUND},
        {"delete missing key", [&] { return deleteKey(k, "Nobody"); }, ERROR_FILE_NOT_FOUND},
        {"delete key with subkeys", [&] { return deleteKey(HKEY_CURRENT_USER, "Software\\Maker\\App"); },
         ERROR_ACCESS_DENIED},
        {"delete with empty name", [&] { return deleteKey(k, ""); }, ERROR_INVALID_PARAMETER},
        {"set on read-only handle", [&] { return readOnly.setDword("X", 1); }, ERROR_ACCESS_DENIED},
        {"delete value on read-only handle", [&] { return readOnly.deleteValue("Name"); }, ERROR_ACCESS_DENIED},
        {"create below read-only handle", [&] { return createKey(readOnly, "New", KEY_ALL_ACCESS, scratch); },
         ERROR_ACCESS_DENIED},
        {"enumerate keys without the right",
         [&] {
             Key q;
             // An empty path opens the parent key itself, here to get a second handle on it with
             // fewer rights. KEY_QUERY_VALUE covers reading values but not listing subkeys, so
             // enumKey has to refuse although the key has a child.
             openKey(k, "", KEY_QUERY_VALUE, q);
             return q.enumKey(0, name);
         },
         ERROR_ACCESS_DENIED},
        {"closed handle query", [&] { return closed.getString("Name", text); }, ERROR_INVALID_HANDLE},
        {"closed handle as parent", [&] { return openKey(closed, "x", KEY_READ, scratch); }, ERROR_INVALID_HANDLE},
        {"leading backslash", [&] { return openKey(HKEY_CURRENT_USER, "\\Software", KEY_READ, scratch); },
         ERROR_BAD_PATHNAME},
        {"empty component", [&] { return createKey(HKEY_CURRENT_USER, "a\\\\b", KEY_READ, scratch); },
         ERROR_BAD_PATHNAME},
        {"typed read of other type", [&] { return k.getDword("Name", dword); }, ERROR_UNSUPPORTED_TYPE},
        {"enumerate past the end", [&] { return k.enumKey(1, name); }, ERROR_NO_MORE_ITEMS},
        {"enumerate values past the end", [&] { return k.enumValue(1, name); }, ERROR_NO_MORE_ITEMS},
        {"trailing backslash accepted",
         [&] { return openKey(HKEY_CURRENT_USER, "Software\\Maker\\", KEY_READ, scratch); }, ERROR_SUCCESS},
    };
    // The calls that would change the store are all expected to fail, so no case alters what a
    // later one finds. A new case that succeeds in changing something would break that.
    for (const auto& c : cases) EXPECT_EQ(c.call(), c.expected) << c.what;
}

// The size argument carries the room in and the needed bytes out. A null buffer just asks for the
// size, a buffer that is too small gives ERROR_MORE_DATA along with the size, and one that fits
// exactly is enough.
TEST(RegistryStore, BufferRules) {
    Key k = create(HKEY_CURRENT_USER, "Software\\Maker");
    ASSERT_EQ(k.setString("Name", "abcdef"), ERROR_SUCCESS);
    uint32_t size = 0;
    uint32_t type = 0;
    EXPECT_EQ(k.queryValue("Name", &type, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(size, 7u);
    char small[4] = {'x', 'x', 'x', 'x'};
    // The size has to be set again before each call, because the call before has replaced it with
    // the length of the value. Left at 7, it would promise seven bytes of room in a buffer of
    // four.
    size = sizeof small;
    EXPECT_EQ(k.queryValue("Name", &type, small, &size), ERROR_MORE_DATA);
    EXPECT_EQ(size, 7u);
    char exact[7];
    size = sizeof exact;
    EXPECT_EQ(k.queryValue("Name", &type, exact, &size), ERROR_SUCCESS);
    // Both strings are built with an explicit length of 7, so the terminating zero takes part in
    // the comparison.
    EXPECT_EQ(std::string(exact, 7), std::string("abcdef\0", 7));
    // With a buffer but no size the call cannot know how much room there is, so it refuses.
    EXPECT_EQ(k.queryValue("Name", &type, exact, nullptr), ERROR_INVALID_PARAMETER);
}

// Two handles on one key, opened with different spellings, must see the same value. Lookups ignore
// case, while the stored spelling is the one the name was first created with.
TEST(RegistryStore, NamesAreCaseInsensitiveAndKeepTheirFirstSpelling) {
    Key k = create(HKEY_CURRENT_USER, "Software\\Quarrow Corporation");
    ASSERT_EQ(k.setDword("TrafficLinkAll", 1), ERROR_SUCCESS);
    Key again;
    ASSERT_EQ(openKey(HKEY_CURRENT_USER, "SOFTWARE\\quarrow CORPORATION", KEY_ALL_ACCESS, again), ERROR_SUCCESS);
    // Replaces the 1 written through the other handle. It must neither add a second value nor
    // rename the first.
    ASSERT_EQ(again.setDword("TRAFFICLINKALL", 2), ERROR_SUCCESS);
    std::vector<std::string> names;
    ASSERT_EQ(again.valueNames(names), ERROR_SUCCESS);
    EXPECT_EQ(names, std::vector<std::string>{"TrafficLinkAll"});
    uint32_t v = 0;
    EXPECT_EQ(k.getDword("trafficlinkall", v), ERROR_SUCCESS);
    EXPECT_EQ(v, 2u);
    // Starts as true, so the false checked below can come from nowhere but createKey.
    bool created = true;
    Key same;
    ASSERT_EQ(createKey(HKEY_CURRENT_USER, "software\\QUARROW corporation", KEY_READ, same, &created), ERROR_SUCCESS);
    EXPECT_FALSE(created);
    Key software;
    ASSERT_EQ(openKey(HKEY_CURRENT_USER, "Software", KEY_READ, software), ERROR_SUCCESS);
    ASSERT_EQ(software.subKeyNames(names), ERROR_SUCCESS);
    // Creating the key again in another spelling neither added nor respelled it. The exact list
    // requires that nothing else stands under Software in the user store.
    EXPECT_EQ(names, std::vector<std::string>{"Quarrow Corporation"});

    // Beyond ASCII: accented, Greek, Cyrillic and full-width letters fold too; kana do not change.
    const std::vector<std::pair<std::string, std::string>> same_names = {
        {"caf\xc3\xa9", "CAF\xc3\x89"},                // é É
        {"\xce\xb1\xce\xb2", "\xce\x91\xce\x92"},      // αβ ΑΒ
        {"\xd0\xb4\xd0\xb0", "\xd0\x94\xd0\x90"},      // да ДА
        {"\xef\xbd\x81\xef\xbd\x82", "\xef\xbc\xa1\xef\xbc\xa2"},  // full-width ab AB
    };
    // A result of 0 means the same name, and NameLess orders the subkeys of a node by this
    // function, so two spellings that compare as 0 lead to one key. The pairs are UTF-8: c3 a9 and
    // c3 89 differ as bytes but fold to one letter.
    for (const auto& [a, b] : same_names) EXPECT_EQ(compareNames(a, b), 0) << a;
    EXPECT_NE(compareNames("\xe3\x81\x82", "\xe3\x82\xa2"), 0);  // hiragana a, katakana a
    // A name that is the beginning of another is still a different name; the comparison must not
    // stop as equal where the shorter one ends.
    EXPECT_NE(compareNames("ab", "abc"), 0);
}

// Subkeys come from a sorted map and values from a list in creation order, so the two enumerations
// follow different rules and are checked separately.
TEST(RegistryStore, EnumerationOrder) {
    Key k = create(HKEY_LOCAL_MACHINE, "Software\\Order");
    // Created in an order unlike the expected one, so a list in creation order cannot pass. Names
    // compare as text and not as numbers, which puts "10" before "9".
    for (const char* name : {"beta", "Alpha", "_under", "Zulu", "alpha2", "10", "9", "gamma"})
        create(HKEY_LOCAL_MACHINE, std::string("Software\\Order\\") + name);
    // Subkeys by upper-case name: digits, letters, then "_" (after "Z" once "a" is folded up).
    const std::vector<std::string> expectedKeys = {"10", "9", "Alpha", "alpha2", "beta", "gamma", "Zulu", "_under"};
    std::vector<std::string> keys;
    // The loop has no upper bound and ends on ERROR_NO_MORE_ITEMS. The ASSERT on the other codes
    // is needed as well, or a lasting error would keep it running forever.
    for (uint32_t i = 0;; ++i) {
        std::string name;
        const Status s = k.enumKey(i, name);
        if (s == ERROR_NO_MORE_ITEMS) break;
        ASSERT_EQ(s, ERROR_SUCCESS);
        keys.push_back(name);
    }
    EXPECT_EQ(keys, expectedKeys);

    // Values in creation order; rewriting keeps the place, deleting closes the gap.
    for (const char* name : {"zeta", "Alpha", "mid", "", "beta"}) ASSERT_EQ(k.setDword(name, 1), ERROR_SUCCESS);
    // Changes both type and data of "Alpha" through another spelling. The value keeps its second
    // place and its first spelling.
    ASSERT_EQ(k.setString("ALPHA", "changed"), ERROR_SUCCESS);
    ASSERT_EQ(k.deleteValue("mid"), ERROR_SUCCESS);
    // "mid" was deleted just before, so it counts as new and goes to the end: zeta, Alpha, the
    // empty name, beta, mid.
    ASSERT_EQ(k.setDword("mid", 2), ERROR_SUCCESS);
    // The order has to come from the file as well, not just from memory. The handle k stays usable
    // across the reread, because a call finds its key by path.
    rereadFromDisk(HKEY_LOCAL_MACHINE);
    std::vector<std::string> values;
    ASSERT_EQ(k.valueNames(values), ERROR_SUCCESS);
    EXPECT_EQ(values, (std::vector<std::string>{"zeta", "Alpha", "", "beta", "mid"}));
    std::string name;
    uint32_t type = 0;
    std::vector<uint8_t> data;
    ASSERT_EQ(k.enumValue(1, name, &type, &data), ERROR_SUCCESS);
    EXPECT_EQ(name, "Alpha");
    EXPECT_EQ(type, REG_SZ);
    // The length 8 takes the seven letters and the zero that ends the literal, which is how
    // setString stores the text.
    EXPECT_EQ(data, bytes(std::string("changed", 8)));
    uint32_t subKeys = 0, valueCount = 0;
    ASSERT_EQ(k.queryInfo(&subKeys, &valueCount), ERROR_SUCCESS);
    EXPECT_EQ(subKeys, 8u);
    EXPECT_EQ(valueCount, 5u);
}

// HKEY_CLASSES_ROOT has no store of its own: it is the key Software\Classes of the machine store,
// reached by a shorter path.
TEST(RegistryStore, ClassesRootIsMachineSoftwareClasses) {
    // Start from no store at all, whatever the test root was seeded with.
    fs::remove(storePath(HKEY_LOCAL_MACHINE));
    // The user store has to go too, since the test later checks that its file does not exist.
    // Removing a file that is not there is no error.
    fs::remove(storePath(HKEY_CURRENT_USER));
    Key empty;
    // The empty path must open even with no store file and no Software\Classes key, so a caller
    // can list the classes before anything is registered.
    ASSERT_EQ(openKey(HKEY_CLASSES_ROOT, "", KEY_READ, empty), ERROR_SUCCESS);
    std::string name;
    EXPECT_EQ(empty.enumKey(0, name), ERROR_NO_MORE_ITEMS);  // nothing registered yet, still a key

    Key progId = create(HKEY_CLASSES_ROOT, "qRC.Torvek.QuickLaunchObject.5\\CLSID");
    ASSERT_EQ(progId.setString("", "{01234567-89AB-CDEF-0123-456789ABCDEF}"), ERROR_SUCCESS);
    // path() counts from the root of the store, so it includes the Software\Classes part that the
    // caller did not write.
    EXPECT_EQ(progId.path(), "Software\\Classes\\qRC.Torvek.QuickLaunchObject.5\\CLSID");
    Key viaMachine;
    ASSERT_EQ(openKey(HKEY_LOCAL_MACHINE, "SOFTWARE\\Classes\\qRC.Torvek.QuickLaunchObject.5\\CLSID", KEY_READ,
                      viaMachine),
              ERROR_SUCCESS);
    std::string clsid;
    EXPECT_EQ(viaMachine.getString("", clsid), ERROR_SUCCESS);
    EXPECT_EQ(clsid, "{01234567-89AB-CDEF-0123-456789ABCDEF}");

    // Machine and user keys live in separate files under the config folder.
    EXPECT_EQ(storePath(HKEY_CLASSES_ROOT), storePath(HKEY_LOCAL_MACHINE));
    EXPECT_NE(storePath(HKEY_CURRENT_USER), storePath(HKEY_LOCAL_MACHINE));
    EXPECT_EQ(storePath(HKEY_CURRENT_USER).parent_path(), paths::configDir());
    EXPECT_TRUE(fs::exists(storePath(HKEY_LOCAL_MACHINE)));
    // Writing under HKEY_CLASSES_ROOT must not bring the user file into being, and neither may
    // asking for its path.
    EXPECT_FALSE(fs::exists(storePath(HKEY_CURRENT_USER)));
    Key user;
    // A store without a file counts as empty, so the answer is ERROR_FILE_NOT_FOUND. That differs
    // from a file that exists with no bytes in it, which is ERROR_BADDB.
    EXPECT_EQ(openKey(HKEY_CURRENT_USER, "Software\\Classes\\qRC.Torvek.QuickLaunchObject.5", KEY_READ, user),
              ERROR_FILE_NOT_FOUND);
}

// deleteKey takes a key without subkeys and refuses one that has any, while deleteTree removes a
// key with everything below it.
TEST(RegistryStore, DeleteKeyAndTree) {
    Key app = create(HKEY_CURRENT_USER, "Software\\Maker\\App");
    create(HKEY_CURRENT_USER, "Software\\Maker\\App\\A\\Deep");
    create(HKEY_CURRENT_USER, "Software\\Maker\\App\\B");
    // Gives the key a value, so that emptying it further down has to remove values as well as
    // subkeys.
    ASSERT_EQ(app.setDword("V", 1), ERROR_SUCCESS);

    EXPECT_EQ(deleteKey(app, "B"), ERROR_SUCCESS);
    EXPECT_EQ(deleteKey(app, "A"), ERROR_ACCESS_DENIED);
    // The lower-case name also checks that deleting ignores case, as opening does.
    EXPECT_EQ(deleteTree(app, "a"), ERROR_SUCCESS);
    Key gone;
    EXPECT_EQ(openKey(app, "A\\Deep", KEY_READ, gone), ERROR_FILE_NOT_FOUND);

    create(HKEY_CURRENT_USER, "Software\\Maker\\App\\C");
    EXPECT_EQ(deleteTree(app, ""), ERROR_SUCCESS);  // empties the key, keeps it
    // Both start at 9, so the zeros below must have been set by queryInfo.
    uint32_t subKeys = 9, values = 9;
    ASSERT_EQ(app.queryInfo(&subKeys, &values), ERROR_SUCCESS);
    EXPECT_EQ(subKeys, 0u);
    EXPECT_EQ(values, 0u);

    // A handle whose key was deleted by someone else reports it.
    EXPECT_EQ(deleteTree(HKEY_CURRENT_USER, "Software\\Maker"), ERROR_SUCCESS);
    // The handle is still open but its key is gone, which has its own code: not
    // ERROR_INVALID_HANDLE, and not the ERROR_FILE_NOT_FOUND of a name that is missing.
    EXPECT_EQ(app.setDword("V", 2), ERROR_KEY_DELETED);
    std::string name;
    EXPECT_EQ(app.enumKey(0, name), ERROR_KEY_DELETED);
    Key child;
    EXPECT_EQ(openKey(app, "X", KEY_READ, child), ERROR_KEY_DELETED);
    // createKey makes missing parents along its path, but it must not bring back the deleted key
    // that the handle stands for.
    EXPECT_EQ(createKey(app, "X", KEY_READ, child), ERROR_KEY_DELETED);
}

TEST(RegistryStore, HandlesAreMoveOnlyAndClose) {
    Key a = create(HKEY_CURRENT_USER, "Software\\Maker");
    // The move hands the open key to b and leaves a closed, so one open handle never has two
    // owners.
    Key b = std::move(a);
    EXPECT_FALSE(a.isOpen());  // NOLINT(bugprone-use-after-move): a moved-from Key is closed
    EXPECT_TRUE(b.isOpen());
    EXPECT_EQ(b.setDword("X", 1), ERROR_SUCCESS);
    b.close();
    // After close() the object still exists and answers like a Key that was never opened.
    EXPECT_EQ(b.setDword("X", 1), ERROR_INVALID_HANDLE);
}

// A file edited by hand: CRLF endings, comments, keys whose parents are not listed.
TEST(RegistryStore, ReadsHandEditedFile) {
    // One line ends in a bare LF among the CRLF ones, so both endings have to work within one
    // file. The number has one digit instead of eight, and no line names the parents of Map_0,
    // which the parser has to make itself.
    writeFile(storePath(HKEY_LOCAL_MACHINE),
              "TORVEK-REGISTRY 1\r\n"
              "; installed maps\r\n"
              "\r\n"
              "[SOFTWARE\\Quarrow Corporation\\CHARTVIEW32\\Map_0]\r\n"
              "\"Type\"=dword:1\r\n"
              "\"Path\"=sz:\"/media/disc\"\r\n"
              "\"Path\"=sz:\"/media/disc2\"\r\n"
              "[a%5Bb%25]\n"
              "END\r\n");
    Key k;
    ASSERT_EQ(openKey(HKEY_LOCAL_MACHINE, "Software\\Quarrow Corporation\\CHARTVIEW32\\Map_0", KEY_READ, k),
              ERROR_SUCCESS);
    uint32_t type = 0;
    EXPECT_EQ(k.getDword("Type", type), ERROR_SUCCESS);
    EXPECT_EQ(type, 1u);
    std::string path;
    EXPECT_EQ(k.getString("Path", path), ERROR_SUCCESS);
    EXPECT_EQ(path, "/media/disc2");  // a repeated value: the last one holds
    Key odd;
    // In key lines %5B stands for [ and %25 for %, so [a%5Bb%25] is the key a[b%.
    EXPECT_EQ(openKey(HKEY_LOCAL_MACHINE, "a[b%", KEY_READ, odd), ERROR_SUCCESS);
}

// A damaged store is reported with its own code and is never replaced by a write.
TEST(RegistryStore, DamagedFileIsReportedAndKeptIntact) {
    // Every entry breaks the form in its own way. "cut short" lacks nothing but the END line, so
    // that line alone shows that a file is complete. In "bad key escape" the % is followed by one
    // hex digit instead of two. The length 21 in the last entry is 17 for the header, 1 for the
    // newline and 3 for the noise; without it the text would stop at the zero byte.
    const std::vector<std::pair<std::string, std::string>> damaged = {
        {"empty file", ""},
        {"no header", "[Software]\nEND\n"},
        {"cut short", "TORVEK-REGISTRY 1\n[Software]\n\"a\"=dword:1\n"},
        {"cut inside a line", "TORVEK-REGISTRY 1\n[Software]\n\"a\"=sz:\"abc"},
        {"value before key", "TORVEK-REGISTRY 1\n\"a\"=dword:1\nEND\n"},
        {"unknown type", "TORVEK-REGISTRY 1\n[S]\n\"a\"=qword:1\nEND\n"},
        {"bad escape", "TORVEK-REGISTRY 1\n[S]\n\"a\\q\"=dword:1\nEND\n"},
        {"bad hex", "TORVEK-REGISTRY 1\n[S]\n\"a\"=hex:0g\nEND\n"},
        {"dword too long", "TORVEK-REGISTRY 1\n[S]\n\"a\"=dword:123456789\nEND\n"},
        {"bad key escape", "TORVEK-REGISTRY 1\n[S%4]\nEND\n"},
        {"empty key name", "TORVEK-REGISTRY 1\n[S\\\\T]\nEND\n"},
        {"garbage line", "TORVEK-REGISTRY 1\n[S]\nhello\nEND\n"},
        {"key line without closing bracket", "TORVEK-REGISTRY 1\n[S\nEND\n"},
        {"text after END", "TORVEK-REGISTRY 1\n[S]\nEND\n[T]\n"},
        {"binary noise", std::string("TORVEK-REGISTRY 1\n\x00\x01\x02", 21)},
    };
    for (const auto& [what, content] : damaged) {
        writeFile(storePath(HKEY_CURRENT_USER), content);
        Key k;
        EXPECT_EQ(openKey(HKEY_CURRENT_USER, "Software", KEY_READ, k), ERROR_BADDB) << what;
        // Creating and writing must be refused as well. Going on with an empty tree would replace
        // the file and lose whatever could still be saved from it by hand.
        EXPECT_EQ(createKey(HKEY_CURRENT_USER, "Software\\New", KEY_ALL_ACCESS, k), ERROR_BADDB) << what;
        EXPECT_EQ(Key(HKEY_CURRENT_USER).setDword("x", 1), ERROR_BADDB) << what;
        std::string detail;
        EXPECT_EQ(verifyStore(HKEY_CURRENT_USER, &detail), ERROR_BADDB) << what;
        // The account goes into a message to the user: the line and what is wrong there, in Japanese
        // (hiragana in what follows the line number).
        const size_t line = detail.find(" 行目: ");
        // An ASSERT, because substr with npos would throw just below.
        ASSERT_NE(line, std::string::npos) << what << ": " << detail;
        // Keeps the text from the marker on. Hiragana in UTF-8 begin with e3 81 or e3 82, and the
        // two kanji of the marker do not, so the marker cannot satisfy the check by itself.
        const std::string why = detail.substr(line);
        EXPECT_TRUE(why.find("\xe3\x81") != std::string::npos || why.find("\xe3\x82") != std::string::npos)
            << what << ": " << detail;
        EXPECT_EQ(readFile(storePath(HKEY_CURRENT_USER)), content) << what;
    }
    // The other store is unaffected.
    EXPECT_EQ(Key(HKEY_LOCAL_MACHINE).setDword("x", 1), ERROR_SUCCESS);
    // Once mended, the store works again.
    writeFile(storePath(HKEY_CURRENT_USER), "TORVEK-REGISTRY 1\nEND\n");
    // No reread is forced here: the store has to notice by itself that the file has changed since
    // it was found damaged.
    EXPECT_EQ(Key(HKEY_CURRENT_USER).setDword("x", 1), ERROR_SUCCESS);
}

// A store file that cannot be read, or that can be read but not replaced, answers every call with
// its error and is left exactly as it was, in both stores and through the profile as well. A folder
// stands where a file goes, which stops even a process that runs as root.
TEST(RegistryStore, AStoreThatCannotBeReadOrWrittenAnswersErrorsAndIsLeftAsItWas) {
    // Must come before profileKeyPath(), whose path depends on the names set here.
    profile::SetProductRegistryKey("Maker", "App", "Product", "1.0");
    const std::string profilePath = profile::profileKeyPath() + "\\Window";

    // A store is replaced by way of a temporary file beside it. A folder at the store's own path
    // stops reading; a folder at the temporary path leaves reading intact and stops just the
    // replacement.
    enum class Blocked { StoreFile, TemporaryFile };
    struct Case {
        const char* what;
        Root root;
        Blocked blocked;
    } cases[] = {
        {"machine store: a folder where the store file goes", HKEY_LOCAL_MACHINE, Blocked::StoreFile},
        {"user store: a folder where the store file goes", HKEY_CURRENT_USER, Blocked::StoreFile},
        {"machine store: a folder where its temporary file goes", HKEY_LOCAL_MACHINE, Blocked::TemporaryFile},
        {"user store: a folder where its temporary file goes", HKEY_CURRENT_USER, Blocked::TemporaryFile},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path store = storePath(c.root);
        fs::path temporary = store;
        // += appends to the file name itself, giving the store's path with .tmp at the end; /=
        // would name something inside the store's path.
        temporary += ".tmp";
        // Each store is used by two cases, so what the earlier one left behind has to go before
        // this one sets up.
        fs::remove_all(store);
        fs::remove_all(temporary);

        // What the store holds before it becomes unusable.
        Key kept = create(c.root, "Software\\Kept");
        ASSERT_EQ(kept.setDword("Count", 1), ERROR_SUCCESS);
        ASSERT_EQ(kept.setString("Name", "before"), ERROR_SUCCESS);
        create(c.root, "Software\\Kept\\Leaf");
        create(c.root, "Software\\Kept\\Tree\\Below");
        // The profile keeps its entries in the user store, so the profile checks are made in the
        // user cases alone.
        if (c.root == HKEY_CURRENT_USER) {
            Key window = create(c.root, profilePath);
            ASSERT_EQ(window.setDword("Left", 10), ERROR_SUCCESS);
        }

        const fs::path blocker = c.blocked == Blocked::StoreFile ? store : temporary;
        std::string fileBefore;
        // A folder cannot be made where a file stands, so the store file goes first. In the other
        // case it stays, and its bytes are kept for a comparison at the end.
        if (c.blocked == Blocked::StoreFile) {
            fs::remove(store);
        } else {
            fileBefore = readFile(store);
            // readFile gives an empty string for a missing file, so without this check the later
            // comparison could hold between two files that are not there.
            ASSERT_FALSE(fileBefore.empty());
        }
        fs::create_directories(blocker);
        // A folder with something in it cannot be taken away by a plain remove, and the marker
        // shows later whether its content was touched.
        writeFile(blocker / "marker", "kept");
        const Status expected = c.blocked == Blocked::StoreFile ? ERROR_CANTREAD : ERROR_CANTWRITE;

        // Every write fails with the store's error.
        Key scratch;
        const std::vector<std::pair<const char*, std::function<Status()>>> writes = {
            {"change a value", [&] { return kept.setDword("Count", 2); }},
            {"add a value", [&] { return kept.setString("Other", "new"); }},
            {"add binary", [&] { return kept.setBinary("Bytes", bytes("xyz")); }},
            {"delete a value", [&] { return kept.deleteValue("Name"); }},
            {"create a key", [&] { return createKey(kept, "New", KEY_ALL_ACCESS, scratch); }},
            {"create on the root", [&] { return createKey(c.root, "Software\\Fresh", KEY_ALL_ACCESS, scratch); }},
            {"delete a key", [&] { return deleteKey(kept, "Leaf"); }},
            {"delete a tree", [&] { return deleteTree(kept, "Tree"); }},
            {"empty a key", [&] { return deleteTree(kept, ""); }},
            {"a transaction", [&] {
                 return transact(c.root, [&] {
                     // ERROR_SUCCESS is zero, so the condition is true for an error, which then
                     // becomes the result of the body.
                     if (const Status s = kept.setDword("Count", 3)) return s;
                     return createKey(kept, "Batch", KEY_ALL_ACCESS, scratch);
                 });
             }},
        };
        // The order matters little because every one of them must fail: the value and the subkeys
        // that some of them try to delete are expected to be there afterwards.
        for (const auto& [what, write] : writes) EXPECT_EQ(write(), expected) << what;

        // Through the profile the same store answers failure, never success.
        if (c.root == HKEY_CURRENT_USER) {
            EXPECT_FALSE(profile::WriteProfileInt("Window", "Left", 20));
            EXPECT_FALSE(profile::WriteProfileString("Window", "Title", "new"));
            EXPECT_FALSE(profile::WriteProfileBinary("Window", "Place", bytes("ab")));
            EXPECT_FALSE(profile::WriteProfileInt("NewSection", "Top", 1));
            EXPECT_FALSE(profile::deleteProfileEntry("Window", "Left"));
            EXPECT_FALSE(profile::deleteProfileSection("Window"));
        }

        // Reads: nothing from a store that cannot be read; the stored values from one that cannot
        // be replaced, in this process and as the file holds them.
        Key opened;
        uint32_t count = 0;
        std::string name;
        std::vector<std::string> subKeys;
        if (c.blocked == Blocked::StoreFile) {
            EXPECT_EQ(openKey(c.root, "Software\\Kept", KEY_READ, opened), ERROR_CANTREAD);
            // This handle was opened and used while the store was still good. The tree read at
            // that time must not go on answering once the file cannot be read.
            EXPECT_EQ(kept.getDword("Count", count), ERROR_CANTREAD);
            EXPECT_EQ(kept.subKeyNames(subKeys), ERROR_CANTREAD);
            EXPECT_EQ(verifyStore(c.root, nullptr), ERROR_CANTREAD);
            if (c.root == HKEY_CURRENT_USER) {
                // The default comes back in place of the stored 10, since the profile has no error
                // code to give here.
                EXPECT_EQ(profile::GetProfileInt("Window", "Left", -1), -1);
            }
        } else {
            // The pass without a reread must come first: it shows that the failed writes were also
            // taken back in memory, which a reread would hide by dropping that tree.
            for (const bool fromFile : {false, true}) {
                SCOPED_TRACE(fromFile ? "read again from the file" : "as this process holds it");
                if (fromFile) rereadFromDisk(c.root);
                EXPECT_EQ(openKey(c.root, "Software\\Kept", KEY_READ, opened), ERROR_SUCCESS);
                EXPECT_EQ(kept.getDword("Count", count), ERROR_SUCCESS);
                // The failed calls tried 2 and, inside the transaction, 3.
                EXPECT_EQ(count, 1u);
                EXPECT_EQ(kept.getString("Name", name), ERROR_SUCCESS);
                EXPECT_EQ(name, "before");
                EXPECT_EQ(kept.getString("Other", name), ERROR_FILE_NOT_FOUND);
                EXPECT_EQ(kept.subKeyNames(subKeys), ERROR_SUCCESS);
                // The exact list rules out a leftover "New" or "Batch" and shows that "Leaf" and
                // "Tree" survived the attempts to delete them.
                EXPECT_EQ(subKeys, (std::vector<std::string>{"Leaf", "Tree"}));
                if (c.root == HKEY_CURRENT_USER) {
                    EXPECT_EQ(profile::GetProfileInt("Window", "Left", -1), 10);
                    EXPECT_EQ(profile::GetProfileString("Window", "Title", "none"), "none");
                }
            }
            EXPECT_EQ(readFile(store), fileBefore);
        }
        // The folder in the way is left as it was.
        EXPECT_TRUE(fs::is_directory(blocker));
        std::vector<std::string> inside;
        for (const auto& entry : fs::directory_iterator(blocker)) inside.push_back(entry.path().filename().string());
        EXPECT_EQ(inside, std::vector<std::string>{"marker"});
        EXPECT_EQ(readFile(blocker / "marker"), "kept");

        // Once the folder is gone the store works again.
        fs::remove_all(blocker);
        // Where the folder stood in place of the store file there is now no file at all, so this
        // write starts a new store.
        EXPECT_EQ(Key(c.root).setDword("Again", 5), ERROR_SUCCESS);
    }
}

TEST(RegistryStore, TransactionWritesOnceOrNotAtAll) {
    Key k = create(HKEY_LOCAL_MACHINE, "Software\\Batch");
    ASSERT_EQ(k.setDword("Kept", 1), ERROR_SUCCESS);

    // The return value of the body decides: an error undoes what the body did and is handed on as
    // the result of transact.
    const Status failed = transact(HKEY_LOCAL_MACHINE, [&] {
        EXPECT_EQ(k.setDword("Kept", 2), ERROR_SUCCESS);
        Key sub;
        EXPECT_EQ(createKey(k, "Sub", KEY_ALL_ACCESS, sub), ERROR_SUCCESS);
        uint32_t v = 0;
        EXPECT_EQ(k.getDword("Kept", v), ERROR_SUCCESS);
        EXPECT_EQ(v, 2u);  // the body sees its own writes
        // Both calls above succeeded, so it is this code alone that undoes them.
        return ERROR_INVALID_PARAMETER;
    });
    EXPECT_EQ(failed, ERROR_INVALID_PARAMETER);
    uint32_t v = 0;
    EXPECT_EQ(k.getDword("Kept", v), ERROR_SUCCESS);
    EXPECT_EQ(v, 1u);
    Key sub;
    EXPECT_EQ(openKey(k, "Sub", KEY_READ, sub), ERROR_FILE_NOT_FOUND);

    ASSERT_EQ(transact(HKEY_LOCAL_MACHINE,
                       [&] {
                           for (uint32_t i = 0; i < 200; ++i) {
                               Key c;
                               // Leaves the body on the first error, which would undo the keys
                               // made so far as well.
                               if (Status s = createKey(k, "C" + std::to_string(i), KEY_ALL_ACCESS, c)) return s;
                               if (Status s = c.setDword("I", i)) return s;
                           }
                           // Nothing reaches the file before the body ends.
                           EXPECT_EQ(readFile(storePath(HKEY_LOCAL_MACHINE)).find("[Software\\Batch\\C0]"),
                                     std::string::npos);
                           return ERROR_SUCCESS;
                       }),
              ERROR_SUCCESS);
    rereadFromDisk(HKEY_LOCAL_MACHINE);
    uint32_t subKeys = 0;
    // Read from the file: the 200 keys of the batch, and not 201, because "Sub" was undone. A
    // count that is not wanted may be passed as null.
    ASSERT_EQ(k.queryInfo(&subKeys, nullptr), ERROR_SUCCESS);
    EXPECT_EQ(subKeys, 200u);
}

// Keys nest at most 512 levels: a deeper key in a file marks the file damaged, however deep it
// goes, and creating one is refused without touching the store. The deepest allowed key goes
// through the file and back.
TEST(RegistryStore, KeyDepthIsCappedOnReadAndOnCreate) {
    // The count includes "Software" as the first level, so chain(3) is Software\k\k.
    auto chain = [](size_t levels) {
        std::string path = "Software";
        for (size_t i = 1; i < levels; ++i) path += "\\k";
        return path;
    };
    // The deepest level allowed, the first one refused, and a depth at which a parser or
    // destructor that calls itself once per level could exhaust the stack.
    const struct {
        size_t levels;
        Status expected;
    } files[] = {{kMaxKeyDepth, ERROR_SUCCESS}, {kMaxKeyDepth + 1, ERROR_BADDB}, {200000, ERROR_BADDB}};
    for (const auto& f : files) {
        const std::string content = "TORVEK-REGISTRY 1\n[" + chain(f.levels) + "]\nEND\n";
        writeFile(storePath(HKEY_CURRENT_USER), content);
        std::string detail;
        EXPECT_EQ(verifyStore(HKEY_CURRENT_USER, &detail), f.expected) << f.levels << ": " << detail;
        Key k;
        // One key that is too deep makes the whole store unreadable, so even its shallow top key
        // answers with the same code.
        EXPECT_EQ(openKey(HKEY_CURRENT_USER, "Software", KEY_READ, k), f.expected) << f.levels;
        if (f.expected != ERROR_SUCCESS) {
            EXPECT_EQ(readFile(storePath(HKEY_CURRENT_USER)), content) << f.levels;
        }
    }

    writeFile(storePath(HKEY_CURRENT_USER), "TORVEK-REGISTRY 1\nEND\n");
    rereadFromDisk(HKEY_CURRENT_USER);
    Key k;
    EXPECT_EQ(createKey(HKEY_CURRENT_USER, chain(kMaxKeyDepth + 1), KEY_ALL_ACCESS, k), ERROR_INVALID_PARAMETER);
    EXPECT_FALSE(k.isOpen());
    // The path is refused as a whole: the levels that would have been within the limit are not
    // created on the way.
    EXPECT_EQ(readFile(storePath(HKEY_CURRENT_USER)), "TORVEK-REGISTRY 1\nEND\n");
    // Below an open key the depth counts from the store's root, not from the key.
    const Key mid = create(HKEY_CURRENT_USER, chain(kMaxKeyDepth - 1));
    // With the limit at 512, mid is at level 511, so x would be level 512 and y level 513. The
    // call fails without leaving x behind as a half-made path.
    EXPECT_EQ(createKey(mid, "x\\y", KEY_ALL_ACCESS, k), ERROR_INVALID_PARAMETER);
    ASSERT_EQ(createKey(mid, "x", KEY_ALL_ACCESS, k), ERROR_SUCCESS);
    ASSERT_EQ(k.setDword("deep", 7), ERROR_SUCCESS);
    // Written once per key, each line its full path: the file is the sum of the paths, no more.
    const std::string written = readFile(storePath(HKEY_CURRENT_USER));
    // Level n has a path of 8 + 2(n - 1) characters. Over 512 levels that is 8 * 512 + 512 * 511 =
    // 265728; the last key, x, is as long as a k.
    const size_t paths = kMaxKeyDepth * (kMaxKeyDepth - 1) + 8 * kMaxKeyDepth;  // "\k" per level, "Software" each
    // Allows four bytes per key for brackets and line end, and 256 for the header, the one value
    // and END. Writing the paths twice would go far beyond that.
    EXPECT_LT(written.size(), paths + 4 * kMaxKeyDepth + 256);
    rereadFromDisk(HKEY_CURRENT_USER);
    Key deep;
    ASSERT_EQ(openKey(HKEY_CURRENT_USER, chain(kMaxKeyDepth - 1) + "\\x", KEY_READ, deep), ERROR_SUCCESS);
    uint32_t v = 0;
    EXPECT_EQ(deep.getDword("deep", v), ERROR_SUCCESS);
    EXPECT_EQ(v, 7u);
}
