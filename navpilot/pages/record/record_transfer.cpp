/*
 * Carries a record transfer between the wizard's pages and words its texts. A RecordTask is
 * written into the transition data by one page and read back by the next, with the same keys on
 * both sides. The direction and data type in it choose the Japanese words that fill the
 * placeholders, in control texts as well as in the error title and text. The remaining functions
 * take file paths, extensions and dialog filters apart and keep no state.
 */
#include "navpilot/pages/record/record_transfer.h"

#include "navpilot/shell/page_keys.h"
#include "navpilot/shell/page_transition_data.h"
#include "navpilot/shell/page_view.h"
#include "platform/text/ascii_case.h"

#include <string>

namespace navpilot {

namespace {

// The search resumes behind the inserted text, so a replacement that contains the searched text is
// not expanded again. The searched text must not be empty: it would be found again at each new
// position and the loop would not end.
void replaceAll(std::string& text, std::string_view from, std::string_view to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

// A value other than kRecordExport gets the import word; the type word below falls back to the
// track in the same way.
const char* readWrite1(int32_t readWrite) { return readWrite == kRecordExport ? "書き出す" : "読み込む"; }
const char* readWrite2(int32_t readWrite) { return readWrite == kRecordExport ? "書き出し" : "読み込み"; }
const char* dataTypeWord(int32_t dataType) { return dataType == kRecordRoute ? "ルート" : "軌跡"; }

}  // namespace

RecordTask RecordTask::From(const CPageTransitionData* data) {
    RecordTask task;
    // Without data the task keeps its member defaults, an export of a route, which differs from
    // data whose keys are absent.
    if (!data) return task;
    task.readWrite = data->GetLong(keys::kReadWrite);
    task.dataType = data->GetLong(keys::kDataType);
    task.title = data->GetString(keys::kFileTitle);
    task.folder = data->GetString(keys::kFilePath);
    task.extension = data->GetString(keys::kFileExt);
    return task;
}

void RecordTask::WriteTo(CPageTransitionData& data) const {
    data.SetLong(keys::kReadWrite, readWrite);
    data.SetLong(keys::kDataType, dataType);
    data.SetString(keys::kFileTitle, title);
    data.SetString(keys::kFilePath, folder);
    data.SetString(keys::kFileExt, extension);
}

// Plain joining: "/d/", "trip" and "rml" give "/d/trip.rml", so the folder has to bring its own
// slash.
std::string RecordTask::FullPath() const { return folder + title + "." + extension; }

std::string FillTransferWords(std::string text, int32_t readWrite, int32_t dataType) {
    replaceAll(text, "%READWRITE1", readWrite1(readWrite));
    replaceAll(text, "%READWRITE2", readWrite2(readWrite));
    replaceAll(text, "%DATATYPE", dataTypeWord(dataType));
    return text;
}

void ReplaceTransferPlaceholders(CPageView& page, int32_t readWrite, int32_t dataType,
                                 std::initializer_list<int32_t> controls) {
    for (int32_t id : controls) {
        page.ReplaceItemText(id, "%READWRITE1", readWrite1(readWrite));
        page.ReplaceItemText(id, "%READWRITE2", readWrite2(readWrite));
        page.ReplaceItemText(id, "%DATATYPE", dataTypeWord(dataType));
    }
}

std::string TransferErrorTitle(int32_t readWrite, int32_t dataType) {
    return FillTransferWords("%DATATYPEの%READWRITE2失敗", readWrite, dataType);
}

std::string TransferErrorText(int32_t readWrite, int32_t dataType) {
    return FillTransferWords("%DATATYPEの%READWRITE2は失敗しました。", readWrite, dataType);
}

std::string MissingFolderText(std::string_view folder) {
    // The size check keeps the root: "/a/b//" is shown as "/a/b", but "/" stays "/".
    std::string shown(folder);
    while (shown.size() > 1 && shown.back() == '/') shown.pop_back();
    return "フォルダ「" + shown + "」がありません。";
}

std::string FormatNameOf(std::string_view extension) {
    struct Format {
        const char* extension;
        const char* name;
    };
    static constexpr Format kFormats[] = {
        {kRmlExtension, "Nav Pilotルート形式"},          {kV01Extension, "ロードディスク TypeII形式"},
        {kRotExtension, "ロードディスク Vol.1,2,3形式"}, {kTrcExtension, "ロードディスク Vol.1,2,3形式"},
        {kTrkExtension, "Torvek 軌跡テキスト形式"},
    };
    for (const Format& f : kFormats)
        if (text::equalsIgnoreAsciiCase(extension, f.extension)) return f.name;
    return std::string();
}

// With the route filter and "v01", the first entry yields "rml" and count 1, the search moves past
// its closing bar, and the second entry matches and returns 2. Extensions are read as exactly
// three characters.
int32_t FindFilterIndex(std::string_view filter, std::string_view extension) {
    int32_t count = 0;
    size_t at = 0;
    while (true) {
        const size_t open = filter.find("(*.", at);
        if (open == std::string_view::npos) return 0;
        at = open + 3;
        if (open == 0) continue;
        const size_t pattern = filter.find("|*.", at);
        if (pattern == std::string_view::npos) return 0;
        const std::string_view own = filter.substr(open + 3, 3);
        // The last entry is closed by the first bar of the final "||"; an entry without a closing
        // bar ends the search with 0.
        const size_t bar = filter.find('|', pattern + 3);
        if (bar == std::string_view::npos) return 0;
        ++count;
        if (own == extension) return count;
        at = bar + 1;
    }
}

ChosenFile SplitChosenFile(std::string_view path) {
    ChosenFile file;
    const size_t slash = path.rfind('/');
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    file.folder = std::string(slash == std::string_view::npos ? std::string_view() : path.substr(0, slash + 1));
    const size_t dot = name.rfind('.');
    // A leading dot starts no extension: ".rml" is all title, while "trip.v2.rml" splits into
    // "trip.v2" and "rml".
    if (dot == std::string_view::npos || dot == 0) {
        file.title = std::string(name);
    } else {
        file.title = std::string(name.substr(0, dot));
        file.extension = std::string(name.substr(dot + 1));
    }
    return file;
}

bool IsPlainFileTitle(std::string_view title) {
    return !title.empty() && title != "." && title != ".." && title.find('/') == std::string_view::npos;
}

}  // namespace navpilot
