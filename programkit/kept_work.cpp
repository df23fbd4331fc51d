#include "programkit/kept_work.h"

#include "platform/docview/document.h"
#include "platform/framework/byte_stream.h"
#include "platform/framework/exceptions.h"
#include "platform/ipc/runtime_folder.h"
#include "platform/paths/data_root.h"
#include "platform/ui/message_box.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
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
    const bool hadFolder = fs::exists(folder, ec), hadParent = fs::exists(folder.parent_path(), ec);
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
    if (kept.empty()) {
        // Nothing to keep: the folders made for it go again while empty (a note of a file that
        // could not be kept stays, and they with it).
        // write-check remove: the kept-work folder this end made, when it stayed empty
        if (!hadFolder) fs::remove(folder, ec);
        // write-check remove: its parent, made with it, when that stayed empty too
        if (!hadParent) fs::remove(folder.parent_path(), ec);
        return kept;
    }
    // Added to what an earlier end left untold.
    const fs::path listFile = folder / kNotToldList;
    std::string list;
    {
        std::ifstream in(listFile, std::ios::binary);
        list.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    if (!list.empty() && list.back() != '\n') list += '\n';
    for (const std::string& file : kept) list += file + '\n';
    try {
        framework::FileStream out(listFile, framework::FileStream::Mode::Replace, framework::kOwnerOnlyFileMode);
        out.write(list.data(), list.size());
        out.commit();
    } catch (const framework::FileException& e) {
        std::fprintf(stderr, "%s: not noted: %s\n", listFile.string().c_str(), std::strerror(e.osError()));
    }
    for (const std::string& file : kept) std::fprintf(stderr, "kept unsaved work: %s\n", file.c_str());
    return kept;
}

std::vector<std::string> OfferKeptWork() {
    // What the last end could not write is lost: the user hears which file it was to be and why.
    const std::vector<docview::NotKept> lost = docview::takeNotKept(KeptWorkFolder().string());
    if (!lost.empty()) {
        std::string text = kNotKeptText;
        for (const docview::NotKept& file : lost)
            text += "\n\n" + file.path + "\n" + ipc::systemErrorText(file.error) + "。";
        ui::messageBox(text, ui::Buttons::Ok, ui::Icon::Warning);
    }
    const fs::path listFile = KeptWorkFolder() / kNotToldList;
    std::ifstream list(listFile);
    if (!list) return {};
    std::vector<std::string> files;
    std::error_code ec;
    for (std::string line; std::getline(list, line);) {
        if (!line.empty() && fs::exists(line, ec)) files.push_back(line);
    }
    list.close();
    // Told until answered: a question the session's end closed (or a start that ended before the
    // answer) is asked again by the next start.
    bool answered = files.empty();
    bool open = false;
    if (!files.empty()) {
        std::string text = kKeptWorkText;
        for (const std::string& file : files) text += file + "\n";
        text.pop_back();
        text += kKeptWorkQuestion;
        const int answer = ui::messageBox(text, ui::Buttons::YesNo, ui::Icon::Information);
        answered = !docview::sessionEnding() && (answer == ui::IDYES || answer == ui::IDNO);
        open = answered && answer == ui::IDYES;
    }
    // write-check remove: the program's own note of kept work, once read; one left is told again
    if (answered) fs::remove(listFile, ec);
    if (!open) return {};
    return files;
}

}  // namespace torvek
