// Saves killed at random moments, for every way the suite saves a file whole: a child saves two
// contents in turn until it is killed, and the file must then hold one of them, byte for byte.
// The temporary file a killed save leaves goes at the next save, or when a program next opens the
// file; a save still under way keeps its own.
#include "appservices/history_files.h"
#include "corebag/dom/xml_dom.h"
#include "navpilot/core/track_log.h"
#include "platform/framework/byte_stream.h"
#include "platform/profile/ini_file.h"
#include "platform/registry/registry.h"
#include "poiengine/exchange_file.h"
#include "reclib/mwdb_interface.h"
#include "testing/data_root.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <functional>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <poll.h>
#include <random>
#include <set>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

struct Writer {
    const char* name;
    size_t payloadSize;
    fs::path (*file)();
    // Saves the payload (printable ASCII, no line breaks) whole; false or a throw on failure.
    bool (*save)(const fs::path& file, const std::string& payload);
};

fs::path inSaves(const char* name) {
    const fs::path folder = torvek_testing::dataRoot() / "saves";
    fs::create_directories(folder);
    return folder / name;
}

bool saveWithFileStream(const fs::path& file, const std::string& payload) {
    framework::FileStream out(file, framework::FileStream::Mode::Replace);
    out.write(payload.data(), payload.size());
    out.commit();
    return true;
}

bool saveProfile(const fs::path& file, const std::string& payload) {
    return profile::writeIniString(file, "Saved", "text", payload);
}

bool saveRegistry(const fs::path&, const std::string& payload) {
    registry::Key key;
    return registry::createKey(registry::HKEY_CURRENT_USER, "Software\\Saved", registry::KEY_ALL_ACCESS, key) ==
               registry::ERROR_SUCCESS &&
           key.setString("text", payload) == registry::ERROR_SUCCESS;
}

bool saveXml(const fs::path& file, const std::string& payload) {
    com::Ptr<xmldomcom::IXMLDOMDocument> doc;
    com::Ptr<xmldomcom::IXMLDOMElement> root;
    return xmldomcom::createDocument(doc.put()) == com::S_OK &&
           doc->createElement("objectstore", root.put()) == com::S_OK &&
           root->setAttribute("text", com::Variant(payload)) == com::S_OK &&
           doc->putref_documentElement(root.get()) == com::S_OK && doc->save(file.c_str()) == com::S_OK;
}

bool saveHistory(const fs::path& file, const std::string& payload) {
    appservices::FillReservedFile(file.string(), [&](framework::ByteStream& out) {
        out.write(payload.data(), payload.size());
    });
    return true;
}

bool saveExchange(const fs::path& file, const std::string& payload) {
    poiengine::CSDExchangeFile out;
    if (out.createOutput(file.string(), poiengine::kCreateFailed) != poiengine::kOk) return false;
    // In lines, as an export writes them.
    for (size_t at = 0; at < payload.size(); at += 100) {
        if (out.append(std::string_view(payload).substr(at, 100)) != poiengine::kOk) return false;
        if (out.append("\r\n") != poiengine::kOk) return false;
    }
    return out.commitOutput() == poiengine::kOk;
}

const Writer kWriters[] = {
    {"FileStream", 1 << 20, [] { return inSaves("plain.dat"); }, saveWithFileStream},
    {"Profile", 64 << 10, [] { return inSaves("settings.ini"); }, saveProfile},
    {"Registry", 64 << 10, [] { return registry::storePath(registry::HKEY_CURRENT_USER); }, saveRegistry},
    {"XmlDocument", 256 << 10, [] { return inSaves("objects.xml"); }, saveXml},
    {"History", 1 << 20, [] { return inSaves("2000年3月5日9時7分2秒.spx"); }, saveHistory},
    {"ExchangeFile", 512 << 10, [] { return inSaves("spots.txt"); }, saveExchange},
};

std::string slurp(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Printable text that differs all along from the other version, so a file that mixes the two or
// stops short can never match either.
std::string payload(char version, size_t size, uint32_t seed) {
    std::mt19937 random(seed);
    std::string text(size, ' ');
    for (char& c : text) c = static_cast<char>('a' + random() % 26);
    text.front() = version;
    text.back() = version;
    return text;
}

void PrintTo(const Writer& writer, std::ostream* out) { *out << writer.name; }

// The temporary files of saves of file in its folder: a writer's own (".<name>.<number>.tmp") or
// the one the registry's writers share ("<name>.tmp").
std::set<std::string> temporariesBeside(const fs::path& file) {
    const std::string name = file.filename().string();
    std::set<std::string> found;
    for (const auto& entry : fs::directory_iterator(file.parent_path())) {
        const std::string other = entry.path().filename().string();
        if (other.ends_with(".tmp") && (other.starts_with("." + name + ".") || other == name + ".tmp"))
            found.insert(other);
    }
    return found;
}

class KilledSave : public ::testing::TestWithParam<Writer> {};

TEST_P(KilledSave, LeavesTheOldOrTheNewFileWhole) {
    const Writer& writer = GetParam();
    const fs::path file = writer.file();
    const std::string versions[2] = {payload('A', writer.payloadSize, 1), payload('B', writer.payloadSize, 2)};

    // What each version's file holds.
    std::string expected[2];
    for (int v : {1, 0}) {
        ASSERT_TRUE(writer.save(file, versions[v]));
        expected[v] = slurp(file);
    }
    ASSERT_NE(expected[0], expected[1]);

    const uint32_t seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    // A point anywhere in two of the child's saves, so the kill falls in any part of one: writing,
    // syncing, renaming.
    std::uniform_real_distribution<double> point(0.0, 2.0);
    constexpr int kKills = 12;
    int seen[2] = {0, 0};
    for (int round = 0; round < kKills; ++round) {
        int report[2];
        ASSERT_EQ(::pipe(report), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(report[0]);
            for (unsigned n = 1;; ++n) {
                bool saved = false;
                try {
                    saved = writer.save(file, versions[n % 2]);
                } catch (...) {
                    // In the forked child: a failed save is reported to the parent by the byte below.
                }
                const char done = saved ? 'y' : 'n';
                if (::write(report[1], &done, 1) != 1 || !saved) ::_exit(2);
            }
        }
        ::close(report[1]);
        // Two saves done, timed as the child makes them; the kill comes during the next two.
        char done = 'y';
        std::chrono::steady_clock::time_point reported[2];
        for (auto& at : reported) {
            pollfd p{report[0], POLLIN, 0};
            if (done == 'y' && (::poll(&p, 1, 60000) != 1 || ::read(report[0], &done, 1) != 1)) done = '?';
            at = std::chrono::steady_clock::now();
        }
        std::this_thread::sleep_for((reported[1] - reported[0]) * point(random));
        ::kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ::close(report[0]);
        ASSERT_EQ(done, 'y') << writer.name << ": the child's save failed";
        EXPECT_TRUE(WIFSIGNALED(status)) << writer.name << ": the child stopped by itself";

        const std::string now = slurp(file);
        const bool whole = now == expected[0] || now == expected[1];
        ASSERT_TRUE(whole) << writer.name << ", kill " << round << ": " << now.size() << " bytes, neither version";
        ++seen[now == expected[1]];
    }
    // The next save (of the version the file does not hold, so that it writes) clears what the
    // killed ones left beside the file.
    ASSERT_TRUE(writer.save(file, versions[slurp(file) == expected[0] ? 1 : 0]));
    for (const std::string& left : temporariesBeside(file)) ADD_FAILURE() << writer.name << ": " << left << " was left";
    RecordProperty("old", seen[0]);
    RecordProperty("new", seen[1]);
}

INSTANTIATE_TEST_SUITE_P(Writers, KilledSave, ::testing::ValuesIn(kWriters),
                         [](const ::testing::TestParamInfo<Writer>& info) { return std::string(info.param.name); });

// ---- opening after a killed save

struct Opener {
    const char* name;
    fs::path (*file)();
    bool (*save)(const fs::path& file, const std::string& payload);
    // Opens the file as the program that reads it does.
    void (*open)(const fs::path& file);
};

bool saveTrack(const fs::path& file, const std::string&) { return navpilot::CTrackLog().WriteTrk(file); }

// A user database made once per test, copied into place as a new database is.
fs::path emptyDatabase() {
    const fs::path made = torvek_testing::dataRoot() / "empty.dbm";
    if (!fs::exists(made)) {
        reclib::CMWDBInterface db;
        if (db.CreateDB(made.string()) != reclib::kOk) return {};
        db.CloseDB();
    }
    return made;
}

bool saveDatabase(const fs::path& file, const std::string&) {
    const fs::path made = emptyDatabase();
    if (made.empty()) return false;
    framework::replaceWithCopy(file, made);
    return true;
}

const Opener kOpeners[] = {
    {"Profile", [] { return inSaves("settings.ini"); }, saveProfile,
     [](const fs::path& file) { profile::readIniString(file, "Saved", "text", ""); }},
    {"Registry", [] { return registry::storePath(registry::HKEY_CURRENT_USER); }, saveRegistry,
     [](const fs::path&) {
         registry::Key key;
         registry::openKey(registry::HKEY_CURRENT_USER, "Software\\Saved", registry::KEY_READ, key);
     }},
    {"XmlDocument", [] { return inSaves("objects.xml"); }, saveXml,
     [](const fs::path& file) {
         com::Ptr<xmldomcom::IXMLDOMDocument> doc;
         com::VARIANT_BOOL loaded = com::VARIANT_FALSE;
         if (xmldomcom::createDocument(doc.put()) == com::S_OK) doc->load(com::Variant(file.string()), &loaded);
     }},
    // A history file is never read back by the suite: the next history saved clears its folder.
    {"History", [] { return inSaves("2000年3月5日9時7分2秒.spx"); }, saveHistory,
     [](const fs::path& file) {
         appservices::PruneHistoryFolder(file.parent_path().string(), 100, appservices::FileCreationTime, "");
     }},
    {"ExchangeFile", [] { return inSaves("spots.txt"); }, saveExchange,
     [](const fs::path& file) { poiengine::CSDExchangeFile().openInput(file.string(), 0); }},
    {"TrackLog", [] { return inSaves("drive.trk"); }, saveTrack,
     [](const fs::path& file) { navpilot::CTrackLog().ReadTrk(file); }},
    {"Database", [] { return inSaves("spots.dbm"); }, saveDatabase,
     [](const fs::path& file) {
         reclib::CMWDBInterface db;
         if (db.OpenDB(file.string(), 0) == reclib::kOk) db.CloseDB();
     }},
};

void PrintTo(const Opener& opener, std::ostream* out) { *out << opener.name; }

// Where a paused save tells the test that its temporary file is made.
int g_madeReport = -1;

// Runs fn in a child process and answers whether it ended normally with true. A child, so that
// nothing the test process keeps (the registry's loaded store above all) makes an open skip the file.
bool inChild(const std::function<bool()>& fn) {
    const pid_t child = ::fork();
    if (child < 0) return false;
    if (child == 0) {
        bool ok = false;
        try {
            ok = fn();
        } catch (...) {
            // A forked child has no one to tell but its exit code, which ok already makes 1.
        }
        ::_exit(ok ? 0 : 1);
    }
    int status = 0;
    return ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A child that starts saving and stops once its temporary file is made, as a save under way or,
// once killed, as one killed mid-way. Answers its process id (-1 when it never got there).
pid_t startSave(const Opener& opener, const fs::path& file) {
    int report[2];
    if (::pipe(report) != 0) return -1;
    const pid_t child = ::fork();
    if (child < 0) return -1;
    if (child == 0) {
        ::close(report[0]);
        g_madeReport = report[1];
        framework::FileStream::setTemporaryCreatedHookForTests([](const fs::path&) {
            const char made = 'm';
            if (::write(g_madeReport, &made, 1) != 1) ::_exit(3);
            for (;;) ::pause();
        });
        try {
            opener.save(file, payload('C', 4096, 3));
        } catch (...) {
            // A forked child: its exit code below is the whole report.
        }
        ::_exit(2);  // saved without stopping: no temporary file was made
    }
    ::close(report[1]);
    char made = 0;
    pollfd p{report[0], POLLIN, 0};
    const bool reported = ::poll(&p, 1, 60000) == 1 && ::read(report[0], &made, 1) == 1 && made == 'm';
    ::close(report[0]);
    if (!reported) {
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
        return -1;
    }
    return child;
}

void stop(pid_t child) {
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
}

class OpenedAfterAKilledSave : public ::testing::TestWithParam<Opener> {};

TEST_P(OpenedAfterAKilledSave, LosesTheLeftoverTemporaryButNotOneUnderWay) {
    const Opener& opener = GetParam();
    const fs::path file = opener.file();
    const auto open = [&] {
        return inChild([&] {
            opener.open(file);
            return true;
        });
    };
    ASSERT_TRUE(inChild([&] { return opener.save(file, payload('A', 4096, 1)); })) << "the first save failed";
    ASSERT_TRUE(temporariesBeside(file).empty());

    const pid_t killed = startSave(opener, file);
    ASSERT_GT(killed, 0) << "the save made no temporary file";
    stop(killed);
    ASSERT_EQ(temporariesBeside(file).size(), 1u);
    ASSERT_TRUE(open());
    EXPECT_TRUE(temporariesBeside(file).empty()) << "the killed save's temporary file was left";

    const pid_t underWay = startSave(opener, file);
    ASSERT_GT(underWay, 0) << "the second save made no temporary file";
    const std::set<std::string> ongoing = temporariesBeside(file);
    EXPECT_EQ(ongoing.size(), 1u);
    const bool opened = open();
    EXPECT_EQ(temporariesBeside(file), ongoing) << "the temporary file of a save under way was taken";
    stop(underWay);
    ASSERT_TRUE(opened);

    ASSERT_TRUE(open());
    EXPECT_TRUE(temporariesBeside(file).empty()) << "once its save was killed it is a leftover too";
    EXPECT_TRUE(fs::is_regular_file(file));
}

INSTANTIATE_TEST_SUITE_P(Openers, OpenedAfterAKilledSave, ::testing::ValuesIn(kOpeners),
                         [](const ::testing::TestParamInfo<Opener>& info) { return std::string(info.param.name); });

}  // namespace
