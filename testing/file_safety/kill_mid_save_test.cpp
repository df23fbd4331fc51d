// Saves killed at random moments, for every way the suite saves a file whole: a child saves two
// contents in turn until it is killed, and the file must then hold one of them, byte for byte.
#include "appservices/history_files.h"
#include "corebag/dom/xml_dom.h"
#include "platform/framework/byte_stream.h"
#include "platform/profile/ini_file.h"
#include "platform/registry/registry.h"
#include "poiengine/exchange_file.h"
#include "testing/data_root.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <poll.h>
#include <random>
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
    const std::string name = file.filename().string();
    for (const auto& entry : fs::directory_iterator(file.parent_path())) {
        const std::string other = entry.path().filename().string();
        const bool temporary =
            other.ends_with(".tmp") && (other.starts_with("." + name + ".") || other == name + ".tmp");
        EXPECT_FALSE(temporary) << writer.name << ": " << other << " was left";
    }
    RecordProperty("old", seen[0]);
    RecordProperty("new", seen[1]);
}

INSTANTIATE_TEST_SUITE_P(Writers, KilledSave, ::testing::ValuesIn(kWriters),
                         [](const ::testing::TestParamInfo<Writer>& info) { return std::string(info.param.name); });

}  // namespace
