#include "programkit/kept_work.h"

#include "platform/paths/data_root.h"
#include "platform/ui/message_box.h"

#include <QCoreApplication>

#include <cstdio>
#include <fstream>
#include <utility>

namespace torvek {
namespace {

namespace fs = std::filesystem;

constexpr const char* kNotToldList = "not-told.txt";

UnsavedWorkKeeper& keeper() {
    static UnsavedWorkKeeper k;
    return k;
}

bool g_kept = false;

}  // namespace

fs::path KeptWorkFolder() {
    std::string program = QCoreApplication::applicationName().toStdString();
    if (program.empty()) program = "Torvek";
    return paths::dataDir() / "Recovered" / program;
}

void SetUnsavedWorkKeeper(UnsavedWorkKeeper k) { keeper() = std::move(k); }

std::vector<std::string> KeepUnsavedWork() {
    if (g_kept || !keeper()) return {};
    g_kept = true;
    const fs::path folder = KeptWorkFolder();
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) {
        std::fprintf(stderr, "%s: %s\n", folder.string().c_str(), ec.message().c_str());
        return {};
    }
    std::vector<std::string> kept;
    try {
        kept = keeper()(folder.string());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", folder.string().c_str(), e.what());
    }
    if (kept.empty()) return kept;
    std::ofstream list(folder / kNotToldList, std::ios::app);
    for (const std::string& file : kept) list << file << '\n';
    list.close();
    if (!list) std::fprintf(stderr, "%s: not noted\n", (folder / kNotToldList).string().c_str());
    for (const std::string& file : kept) std::fprintf(stderr, "kept unsaved work: %s\n", file.c_str());
    return kept;
}

std::vector<std::string> OfferKeptWork() {
    const fs::path listFile = KeptWorkFolder() / kNotToldList;
    std::ifstream list(listFile);
    if (!list) return {};
    std::vector<std::string> files;
    std::error_code ec;
    for (std::string line; std::getline(list, line);) {
        if (!line.empty() && fs::exists(line, ec)) files.push_back(line);
    }
    list.close();
    // Told once: a start that ends before the answer does not ask again.
    fs::remove(listFile, ec);
    if (files.empty()) return {};
    std::string text = kKeptWorkText;
    for (const std::string& file : files) text += file + "\n";
    text.pop_back();
    text += kKeptWorkQuestion;
    if (ui::messageBox(text, ui::Buttons::YesNo, ui::Icon::Information) != ui::IDYES) return {};
    return files;
}

}  // namespace torvek
