/*
 * Drives SendToDevice through connecting, finding the map folder, settling a name clash and
 * copying in blocks, and checks the result code and what is left on the device. One set of tests
 * uses a device and a user interface held in memory, whose fields script failures, cancels and
 * answers and record the calls. The other set sends into a real directory tree through
 * MountedFolderDevice, to check replacement on disk and paths that leave the root. A cancelled
 * transfer returns 0 like a finished one, so tests of a cancel must look at the files as well.
 */
#include "installers/chartsetupce/mounted_folder_device.h"
#include "installers/chartsetupce/send_to_device.h"

#include "platform/framework/clock.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <set>

namespace {

using namespace chartsetupce;
namespace fs = std::filesystem;

// A device in memory. Connecting takes `connectAfter` waits (never when negative); each wait moves
// the test clock by its slice, as a real wait would take that long.
class FakeDevice : public RemoteDevice {
public:
    // Key path to value name to data. Paths here use backslashes, as on the device.
    std::map<std::string, std::map<std::string, std::string>> registry;
    // Keyed by full path with forward slashes, such as "/Storage/Maps/area.mmp", the form in which
    // SendToDevice passes it.
    std::map<std::string, std::string> files;
    std::set<std::string> folders;
    std::vector<std::size_t> writes;  // sizes, in order
    int connectAfter = 0;
    int failWriteAt = -1;             // 0-based write that fails
    framework::TestClock* clock = nullptr;
    int waits = 0;
    bool connected = false;
    std::function<void()> onWait;

    bool BeginConnect() override { return true; }
    Connect WaitConnect(int milliseconds) override {
        ++waits;
        if (onWait) onWait();
        if (clock) clock->advance(std::chrono::milliseconds(milliseconds));
        // `waits` is raised first, so connectAfter 0 connects at the first wait and 2 at the
        // third. The count runs on over several connections; a test that checks it after an
        // earlier send sets it back to 0.
        if (connectAfter >= 0 && waits > connectAfter) {
            connected = true;
            return Connect::Connected;
        }
        return Connect::Pending;
    }
    void Disconnect() override { connected = false; }
    bool OpenKey(const std::string& key) override {
        if (!registry.count(key)) return false;
        open_ = key;
        return true;
    }
    std::optional<std::string> QueryValue(const std::string& name) override {
        // Relies on a successful OpenKey before it: operator[] would otherwise add an empty key to
        // the registry.
        auto& values = registry[open_];
        if (!values.count(name)) return std::nullopt;
        return values[name];
    }
    void CloseKey() override { open_.clear(); }
    Entry Attributes(const std::string& path) override {
        if (folders.count(path)) return Entry::Folder;
        return files.count(path) ? Entry::File : Entry::Missing;
    }
    // What is written lands in `files` at the Close.
    std::unique_ptr<RemoteFile> Replace(const std::string& path) override {
        // A null file is how a destination that cannot be replaced is reported.
        if (folders.count(path)) return nullptr;
        return std::make_unique<File>(*this, path);
    }

private:
    // Gathers the written bytes in memory and puts them into the device's `files` at Close.
    // Destroyed without Close, it leaves the device as it was, which is what the tests of broken
    // copies look for. It refers to the device and must not outlive it.
    struct File : RemoteFile {
        File(FakeDevice& d, std::string p) : device(d), path(std::move(p)) {}
        bool Write(const void* data, std::size_t n) override {
            // The number of writes recorded so far is the index of this one; -1 never matches. A
            // refused write is not recorded, so further tries fail too until the test changes the
            // field.
            if (static_cast<int>(device.writes.size()) == device.failWriteAt) return false;
            device.writes.push_back(n);
            written.append(static_cast<const char*>(data), n);
            return true;
        }
        bool Close() override {
            device.files[path] = written;
            return true;
        }
        FakeDevice& device;
        std::string path;
        std::string written;
    };
    std::string open_;
};

// Plays the user: records what it is told and answers from its fields. Tests assign a fresh FakeUi
// between sends to drop counts and scripted answers together.
struct FakeUi : SendUi {
    int lower = -1, upper = -1, step = 0, steps = 0;
    std::vector<std::string> texts;
    int cancelAtStep = -1;           // Cancel pressed after this many steps
    int cancelAtCheck = -1;          // or at this cancel check (0-based)
    bool confirm = true;
    int checks = 0;
    int questions = 0;
    std::deque<std::pair<SameName, std::string>> answers;
    std::vector<std::string> asked;

    void SetRange(int lo, int hi) override { lower = lo, upper = hi; }
    void SetStep(int s) override { step = s; }
    void SetText(const std::string& text) override { texts.push_back(text); }
    void Step() override { ++steps; }
    bool CancelRequested() override {
        const int n = checks++;
        // Fires once for each setting. With cancelAtStep 2, the check at two steps is true and
        // lowers the field to 1, a count already passed, so later checks are false. From 0 it
        // drops to -1, which turns it off.
        return n == cancelAtCheck || (cancelAtStep >= 0 && steps == cancelAtStep && cancelAtStep-- >= 0);
    }
    bool ConfirmCancel() override {
        ++questions;
        return confirm;
    }
    SameName AskSameName(std::string& name) override {
        asked.push_back(name);
        // Running out of answers cancels, so an unexpected question ends the transfer and cannot
        // make it ask forever.
        if (answers.empty()) return SameName::Cancel;
        auto [answer, typed] = answers.front();
        answers.pop_front();
        // `name` goes in as the name already taken and is changed only for Rename, by the same
        // rule that makes "abc" into "abc.mmp".
        if (answer == SameName::Rename) name = SameNameNewName(typed);
        return answer;
    }
};

class SendToDeviceTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Process id and test name keep runs at the same time, and tests of this fixture, out of
        // each other's directories.
        dir_ = fs::temp_directory_path() / ("send_to_device_test_" + std::to_string(::getpid()) + "_" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir_);
        device_.registry["Software\\QRC\\TorvekCE"]["MapDir"] = "\\Storage\\Maps";
    }
    void TearDown() override { fs::remove_all(dir_); }

    // The stream is closed when the function returns, so the file has its full size on disk before
    // a caller sends it.
    fs::path local(std::size_t size) {
        const fs::path path = dir_ / "local.mmp";
        std::ofstream out(path, std::ios::binary);
        for (std::size_t i = 0; i < size; ++i) out.put(static_cast<char>(i * 7));
        return path;
    }
    // Writes the local file anew and passes its true size, from which the range of blocks follows.
    int send(std::size_t size, const std::string& name = "area.mmp") {
        const fs::path path = local(size);
        return SendToDevice(device_, ui_, name, path, size);
    }

    fs::path dir_;
    FakeDevice device_;
    FakeUi ui_;
};

TEST_F(SendToDeviceTest, CopiesInBlocksWithTheRangeOfBlocks) {
    struct Case {
        std::size_t size;
        int range;
        // Sizes around the 4096-byte block: 4097 needs a second block for one byte, while 8192 is
        // exactly two and must not count a third. An empty file still has range 1 and is created
        // on the device without a write.
        std::vector<std::size_t> writes;
    } cases[] = {{0, 1, {}}, {4097, 2, {4096, 1}}, {8192, 2, {4096, 4096}}};
    for (const auto& c : cases) {
        // The file from the last case has to go: it would raise the same-name question, which a
        // FakeUi without answers cancels.
        device_.files.clear();
        device_.writes.clear();
        ui_ = FakeUi{};
        ASSERT_EQ(send(c.size), 0) << c.size;
        EXPECT_EQ(ui_.upper, c.range);
        EXPECT_EQ(ui_.lower, 0);
        EXPECT_EQ(ui_.step, 1);
        EXPECT_EQ(device_.writes, c.writes);
        ASSERT_EQ(device_.files.count("/Storage/Maps/area.mmp"), 1u) << c.size;
        EXPECT_EQ(device_.files["/Storage/Maps/area.mmp"].size(), c.size);
        EXPECT_EQ(device_.files.size(), 1u);  // no temporary file left
        EXPECT_EQ(ui_.texts, (std::vector<std::string>{kTextConnecting, kTextCheckingDestination, "area.mmp にコピー中..."}));
        EXPECT_FALSE(device_.connected);
    }
}

TEST_F(SendToDeviceTest, OnlyTheOlderKey) {
    // Removes the key set up by the fixture, so the lookup has to fall back to the other one.
    device_.registry.clear();
    device_.registry["Software\\QRC\\Torvek3CE"]["MapDir"] = "\\Old";
    ASSERT_EQ(send(10), 0);
    EXPECT_EQ(device_.files.count("/Old/area.mmp"), 1u);
}

TEST_F(SendToDeviceTest, NotInstalled) {
    // Three ways to have no usable folder: the key without its value, no key at all, and a value
    // that climbs out with "..". They share one result code, and nothing is written.
    device_.registry["Software\\QRC\\TorvekCE"].clear();
    EXPECT_EQ(send(10), kSendNotInstalled);
    device_.registry.clear();
    EXPECT_EQ(send(10), kSendNotInstalled);
    device_.registry["Software\\QRC\\TorvekCE"]["MapDir"] = "\\Storage\\..\\..\\etc";
    EXPECT_EQ(send(10), kSendNotInstalled);
    EXPECT_TRUE(device_.files.empty());
}

TEST_F(SendToDeviceTest, SameNameAnswers) {
    device_.files["/Storage/Maps/area.mmp"] = "old";
    device_.files["/Storage/Maps/abc.mmp"] = "old";
    // A typed name is checked again: area.mmp is taken, "abc" becomes abc.mmp and is taken as
    // well, and "xyz.MMP" becomes xyz.mmp, which is free.
    ui_.answers = {{SendUi::SameName::Rename, "abc"}, {SendUi::SameName::Rename, "xyz.MMP"}};
    ASSERT_EQ(send(5), 0);
    EXPECT_EQ(ui_.asked, (std::vector<std::string>{"area.mmp", "abc.mmp"}));
    EXPECT_EQ(device_.files["/Storage/Maps/xyz.mmp"].size(), 5u);
    EXPECT_EQ(device_.files["/Storage/Maps/area.mmp"], "old");

    ui_ = FakeUi{};
    ui_.answers = {{SendUi::SameName::Overwrite, ""}};
    ASSERT_EQ(send(5), 0);
    EXPECT_EQ(device_.files["/Storage/Maps/area.mmp"].size(), 5u);

    ui_ = FakeUi{};
    ui_.answers = {{SendUi::SameName::Cancel, ""}};
    // Nine bytes are offered so that the five left by the overwrite show that nothing was copied.
    EXPECT_EQ(send(9), 0);
    EXPECT_EQ(device_.files["/Storage/Maps/area.mmp"].size(), 5u);
}

TEST_F(SendToDeviceTest, DestinationThatIsAFolderFailsWithoutAsking) {
    // An existing folder is not a name clash the user can settle by overwriting, so no question
    // may come up.
    device_.folders.insert("/Storage/Maps/area.mmp");
    EXPECT_EQ(send(5), kSendCannotCopy);
    EXPECT_TRUE(ui_.asked.empty());
    EXPECT_TRUE(device_.files.empty());
}

TEST_F(SendToDeviceTest, ConnectionCancelledOrTimedOut) {
    device_.connectAfter = -1;
    // Checks count from 0 and each comes before its wait: checks 0, 1 and 2 are followed by a
    // wait, and check 3 cancels, which makes three waits.
    ui_.cancelAtCheck = 3;
    EXPECT_EQ(send(5), 0);
    EXPECT_EQ(ui_.questions, 0);  // a cancel while connecting asks nothing
    EXPECT_EQ(device_.waits, 3);

    // connectAfter is still -1, so only the time limit can end this. The fake moves this clock by
    // 100 ms a wait, so 30 seconds pass without real waiting.
    framework::TestClock clock(framework::currentTime(), 1000);
    device_.clock = &clock;
    device_.waits = 0;
    ui_ = FakeUi{};
    EXPECT_EQ(send(5), kSendCannotConnect);
    EXPECT_EQ(device_.waits, 300);  // 30 seconds of 100 ms slices on the test clock
    EXPECT_FALSE(device_.connected);
}

TEST_F(SendToDeviceTest, FailedOrCancelledCopyLeavesNoFile) {
    // Blocks 0 and 1 are taken and the third is refused. The file must then be dropped without a
    // Close, or the two blocks would appear on the device.
    device_.failWriteAt = 2;
    EXPECT_EQ(send(5 * 4096), kSendCannotCopy);
    EXPECT_TRUE(device_.files.empty());

    device_.failWriteAt = -1;
    device_.writes.clear();
    ui_ = FakeUi{};
    // Two blocks are written and the cancel is confirmed. Unlike a failed write this returns 0, so
    // the empty `files` is the sign that the copy was given up.
    ui_.cancelAtStep = 2;
    EXPECT_EQ(send(5 * 4096), 0);
    EXPECT_EQ(ui_.questions, 1);
    EXPECT_EQ(device_.writes.size(), 2u);
    EXPECT_TRUE(device_.files.empty());

    // No to the question goes on.
    device_.writes.clear();
    ui_ = FakeUi{};
    ui_.cancelAtStep = 2;
    // The scripted cancel is used up by the one question, so the remaining three blocks go
    // through.
    ui_.confirm = false;
    EXPECT_EQ(send(5 * 4096), 0);
    EXPECT_EQ(device_.files["/Storage/Maps/area.mmp"].size(), 5u * 4096);
}

TEST_F(SendToDeviceTest, LocalFileThatCannotBeOpened) {
    // The device is connected and the name is free, so the local file alone causes the failure; no
    // empty file may be left at the destination.
    EXPECT_EQ(SendToDevice(device_, ui_, "area.mmp", dir_ / "missing.mmp", 0), kSendCannotCopy);
    EXPECT_TRUE(device_.files.empty());
}

TEST(SameNameDialogRules, NamesShownAndMade) {
    EXPECT_EQ(SameNameShownName("abc.mmp"), "abc");
    EXPECT_EQ(SameNameShownName("abc.MMP"), "abc");
    // Only ".mmp" is hidden, in either case; another extension stays visible.
    EXPECT_EQ(SameNameShownName("abc.txt"), "abc.txt");
    EXPECT_EQ(SameNameNewName("abc"), "abc.mmp");
    EXPECT_EQ(SameNameNewName("abc.MMP"), "abc.mmp");
    // The name is cut at the first ".mmp" before the extension is put back, so "a.mmp.x" gives
    // "a.mmp" and not "a.mmp.x.mmp".
    EXPECT_EQ(SameNameNewName("a.mmp.x"), "a.mmp");
    // A plain name may not hold a separator or be a step to the parent folder. Characters beyond
    // ASCII are allowed.
    EXPECT_FALSE(IsPlainFileName("a/b.mmp"));
    EXPECT_FALSE(IsPlainFileName(".."));
    EXPECT_TRUE(IsPlainFileName("地図.mmp"));
}

// Keeps the device root one level below `base_`, so that a test can place local files and folders
// outside the device and still have them removed at the end.
class MountedFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        base_ = fs::temp_directory_path() / ("mounted_folder_test_" + std::to_string(::getpid()) + "_" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        root_ = base_ / "device";
        fs::create_directories(root_ / "Storage" / "Maps");
        std::ofstream(root_ / kDeviceRegistryFile) << "[Software\\QRC\\Torvek3CE]\nMapDir=\\Storage\\Maps\n";
        std::ofstream(base_ / "local.mmp") << std::string(5000, 'x');
    }
    void TearDown() override { fs::remove_all(base_); }
    fs::path base_, root_;
};

TEST_F(MountedFolderTest, SendsIntoTheMapFolder) {
    MountedFolderDevice device(root_);
    FakeUi ui;
    ASSERT_EQ(SendToDevice(device, ui, "area.mmp", base_ / "local.mmp", 5000), 0);
    EXPECT_EQ(fs::file_size(root_ / "Storage/Maps/area.mmp"), 5000u);
    // One entry means the package itself, with no temporary file beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(root_ / "Storage/Maps"), fs::directory_iterator()), 1);
    // Again: the same name is asked about.
    ui = FakeUi{};
    ui.answers = {{SendUi::SameName::Rename, "second"}};
    ASSERT_EQ(SendToDevice(device, ui, "area.mmp", base_ / "local.mmp", 5000), 0);
    EXPECT_TRUE(fs::exists(root_ / "Storage/Maps/second.mmp"));
}

// A transfer over a package of the same name that is cancelled half way, or cannot be read to its
// end, leaves the device's package whole and nothing beside it.
TEST_F(MountedFolderTest, AnOverwriteNotCompletedLeavesTheDevicesPackageAsItWas) {
    const fs::path maps = root_ / "Storage/Maps";
    std::ofstream(maps / "area.mmp") << "the package already there";
    std::ofstream(base_ / "large.mmp") << std::string(5 * 4096, 'y');
    MountedFolderDevice device(root_);
    FakeUi ui;
    ui.answers = {{SendUi::SameName::Overwrite, ""}};
    // The cancel comes after two of five blocks, when part of the new content has already been
    // written. The old text must still be there, so new content may take the place of the old file
    // only once it is complete.
    ui.cancelAtStep = 2;
    ASSERT_EQ(SendToDevice(device, ui, "area.mmp", base_ / "large.mmp", 5 * 4096), 0);
    EXPECT_EQ(ui.questions, 1) << "the cancel was asked about";
    std::ifstream in(maps / "area.mmp");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "the package already there");
    EXPECT_EQ(std::distance(fs::directory_iterator(maps), fs::directory_iterator()), 1) << "a file left beside it";

    // The whole transfer, answered Overwrite, replaces it.
    ui = FakeUi{};
    ui.answers = {{SendUi::SameName::Overwrite, ""}};
    ASSERT_EQ(SendToDevice(device, ui, "area.mmp", base_ / "large.mmp", 5 * 4096), 0);
    EXPECT_EQ(fs::file_size(maps / "area.mmp"), 5u * 4096);
    EXPECT_EQ(std::distance(fs::directory_iterator(maps), fs::directory_iterator()), 1);
}

TEST_F(MountedFolderTest, RefusesWhatLeadsOutAndAnAbsentFolder) {
    fs::create_directories(base_ / "outside");
    // The link lies inside the root and its path has no "..", so a check of the text alone would
    // let it pass. The refusal depends on where the link leads.
    fs::create_directory_symlink(base_ / "outside", root_ / "Storage" / "Link");
    std::ofstream(root_ / kDeviceRegistryFile) << "[Software\\QRC\\TorvekCE]\nMapDir=\\Storage\\Link\n";
    MountedFolderDevice device(root_);
    FakeUi ui;
    EXPECT_EQ(SendToDevice(device, ui, "area.mmp", base_ / "local.mmp", 5000), kSendNotInstalled);
    EXPECT_TRUE(fs::is_empty(base_ / "outside"));

    // A missing root counts as a device that cannot be reached, a different result from one that
    // lacks a usable map folder.
    MountedFolderDevice absent(base_ / "no-such-device");
    ui = FakeUi{};
    EXPECT_EQ(SendToDevice(absent, ui, "area.mmp", base_ / "local.mmp", 5000), kSendCannotConnect);
}

}  // namespace
