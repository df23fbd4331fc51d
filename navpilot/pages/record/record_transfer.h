#pragma once
// What the record pages after the choices share: the task they hand each other (direction, data
// type and the file's location), the words their texts are made of, the exchange formats by
// extension and the file dialog's filter entries.
#include "navpilot/pages/record/record_choice_pages.h"

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace navpilot {

class CPageTransitionData;
class CPageView;

// Extensions of the formats the record pages know.
inline constexpr const char* kDatabaseExtension = "dbm";
inline constexpr const char* kRmlExtension = "rml";
inline constexpr const char* kV01Extension = "v01";
inline constexpr const char* kRotExtension = "rot";
inline constexpr const char* kTrcExtension = "trc";
inline constexpr const char* kTrkExtension = "trk";

// The file dialogs' filters in their resource form.
inline constexpr const char* kDatabaseFilter = "Torvek III,IV,V データベース形式(*.dbm)|*.dbm||";
inline constexpr const char* kRouteFileFilter =
    "Nav Pilotルート形式(*.rml)|*.rml|ロードディスク TypeII形式(*.v01)|*.v01|ロードディスク "
    "Vol.1,2,3形式(*.rot)|*.rot||";
inline constexpr const char* kTrackFileFilter =
    "ロードディスク TypeII形式(*.v01)|*.v01|ロードディスク Vol.1,2,3形式(*.trc)|*.trc|Torvek "
    "軌跡テキスト形式(*.trk)|*.trk||";

// The task as the location pages hand it on: the five keys of "DATA.".
struct RecordTask {
    int32_t readWrite = kRecordExport;
    int32_t dataType = kRecordRoute;
    std::string title;
    std::string folder;  // ends with "/"
    std::string extension;

    // Reads the five keys: 0 and "" for an absent one.
    static RecordTask From(const CPageTransitionData* data);
    void WriteTo(CPageTransitionData& data) const;
    // folder + title + "." + extension.
    std::string FullPath() const;
    bool IsImport() const { return readWrite == kRecordImport; }
    bool IsTrack() const { return dataType == kRecordTrack; }
};

// Replaces "%READWRITE1", "%READWRITE2" and "%DATATYPE" in the texts of the controls.
void ReplaceTransferPlaceholders(CPageView& page, int32_t readWrite, int32_t dataType,
                                 std::initializer_list<int32_t> controls);
// The texts with the words put in.
std::string FillTransferWords(std::string text, int32_t readWrite, int32_t dataType);

// The failure texts of a transfer: "DATA.ERRORTITLE" and "DATA.ERRORTEXT".
std::string TransferErrorTitle(int32_t readWrite, int32_t dataType);
std::string TransferErrorText(int32_t readWrite, int32_t dataType);
// The line the export error adds when the folder the file was to go into is not there.
std::string MissingFolderText(std::string_view folder);

// The format name the file page shows for an extension (compared without regard to case); empty
// for an extension of no format.
std::string FormatNameOf(std::string_view extension);

// The 1-based entry of the filter whose "(*.xxx)" names the extension, compared exactly; 0 when
// none does. A "(*." at the very start of the filter is no entry's.
int32_t FindFilterIndex(std::string_view filter, std::string_view extension);

// A chosen file split into its folder (with the trailing "/"), its title and its extension (after
// the last dot of the name; empty without one).
struct ChosenFile {
    std::string folder, title, extension;
};
ChosenFile SplitChosenFile(std::string_view path);

// Whether the name is one file name in a folder: not empty, not "." or "..", without "/".
bool IsPlainFileTitle(std::string_view title);

}  // namespace navpilot
