// Choices made here where the camera functions leave them open:
// - The map sets of a card are the existing set folders in number order; other entries of the map
//   folder do not count, so a stray file never makes a valid card look foreign.
// - A spot picture that cannot be written stops the export, and a set that cannot be removed whole
//   is reported, each with a message of its own instead of the completion message. The export's
//   message names the picture's file in the set and why; a picture file copied into the set whose
//   tags or reduction fail is removed again, so the set never holds a picture half made.
#include "devsync/app/camera_models.h"

#include "devsync/app/navi_import_model.h"
#include "devsync/app/picture_date_folder.h"
#include "devsync/app/user_database.h"

#include "devsync/camera/camera_pictures.h"
#include "devsync/camera/dcf_map_set.h"
#include "devsync/camera/exif_writer.h"
#include "devsync/files/file_helpers.h"
#include "platform/com/safearray.h"
#include "platform/com/variant.h"
#include "platform/framework/byte_stream.h"
#include "platform/framework/exceptions.h"
#include "platform/ipc/runtime_folder.h"
#include "platform/text/ascii_case.h"
#include "platform/ui/message_box.h"

#include <QPainter>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>

namespace fs = std::filesystem;

namespace devsync {

namespace {

constexpr const char* kDeleteFailedText = "マップデータを削除できませんでした";
constexpr const char* kCameraMake = "QUARROW CORP.";
constexpr const char* kCameraModel = "Torvek";
constexpr const char* kCameraSoftware = "Torvek";

void refuse(const char* text) { ui::messageBox(text, ui::Buttons::Ok, ui::Icon::Warning); }
void inform(const std::string& text) { ui::messageBox(text, ui::Buttons::Ok, ui::Icon::Information); }

std::string joinPath(std::string_view folder, std::string_view name) {
    std::string out(folder);
    if (!out.empty() && out.back() != '/') out += '/';
    out += name;
    return out;
}

// The first free related-picture name of the position's cell in the set; nothing when the set has
// no such cell or it is full.
std::optional<std::string> freeNameAt(const std::string& folder, int32_t longitude, int32_t latitude) {
    DcfMapSet set;
    if (set.Open(folder, 0) != kMapSetOk) return std::nullopt;
    int x = 0;
    int y = 0;
    if (set.CellOf(longitude, latitude, x, y) != kMapSetOk) return std::nullopt;
    return set.RelatedPicturePath(x, y);
}

void report(const ProgressFunction& progress, size_t done, size_t total) {
    if (progress && total > 0) progress(static_cast<int>(done * 100 / total));
}

// The work stopped part way: its progress ends before the box that says why, not behind it.
void stopWith(const ProgressFunction& progress, const char* text) {
    if (progress) progress(100);
    refuse(text);
}

// Why a picture could not be written into a set, for a step that gives no system error.
constexpr const char* kNotAPictureReason = "画像として読めません";
constexpr const char* kTagsNotWrittenReason = "画像の情報を書き込めません";

// The export's message for a card with no room for the next picture: the set's folder and why, so
// the user knows which card to make room on.
std::string cardFull(const std::string& folder) { return ipc::fileErrorMessage(kDiskFullText, folder, ENOSPC); }

// The export's last word: done, or done but for the pictures whose place on the map had all its
// picture names taken already (a set holds so many pictures per place), named with the set's folder.
std::string exportDone(size_t placeFull, const std::string& folder) {
    if (placeFull == 0) return kExportDoneText;
    char sentence[256];
    std::snprintf(sentence, sizeof sentence, kExportPlaceFullFormat, static_cast<unsigned long>(placeFull));
    return ipc::fileMessage(sentence, folder, kPlaceFullReason);
}

// The export's message for a picture of the set that could not be written: the file and why.
std::string writeFailure(const std::string& file, int systemError, const char* otherwise) {
    if (systemError != 0) return ipc::fileErrorMessage(kWriteFailedText, file, systemError);
    return ipc::fileMessage(kWriteFailedText, file, otherwise);
}

// A camera's picture file copied into the set at `target`, tagged as this program's and reduced to
// the camera's size. Nothing of it stays when a step fails: the message that says which file and
// why, or nothing when the picture is in place.
std::optional<std::string> writeCameraPicture(const std::string& file, const std::string& target) {
    try {
        framework::replaceWithCopy(target, file);
    } catch (const framework::FileException& e) {
        return writeFailure(e.fileName(), e.osError(), kTagsNotWrittenReason);
    }
    const auto undo = [&](std::string message) {
        std::error_code ec;
        // write-check remove: the copy this import was writing, taken back on a failure that is told
        fs::remove(target, ec);
        return std::optional<std::string>(std::move(message));
    };
    ExifWriter writer;
    int status = writer.Open(target, kExifOpenExisting);
    if (status == kExifOk) {
        writer.SetMake(kCameraMake);
        writer.SetModel(kCameraModel);
        writer.SetSoftware(kCameraSoftware);
        status = writer.Close();
    }
    if (status != kExifOk)
        return undo(writeFailure(target, writer.SystemError(),
                                 status == kExifUnreadable ? kNotAPictureReason : kTagsNotWrittenReason));
    int systemError = 0;
    const int reduced = ReducePictureFile(target, kCameraPictureWidth, kCameraPictureHeight, true, &systemError);
    if (reduced != kPictureDone)
        return undo(writeFailure(target, systemError,
                                 reduced == kPictureUnreadable ? kNotAPictureReason : kTagsNotWrittenReason));
    return std::nullopt;
}

}  // namespace

int32_t ToHundredths(int32_t mapUnits) { return static_cast<int32_t>(static_cast<double>(mapUnits) * 0.390625); }

// ---- map sets

QImage MapSetPicture(const std::string& titlePicture) {
    QImage out(kMapSetPictureWidth, kMapSetPictureHeight, QImage::Format_RGB32);
    out.fill(Qt::white);
    QImage thumbnail;
    if (ReadThumbnail(titlePicture, thumbnail) == 1 && !thumbnail.isNull()) {
        QPainter painter(&out);
        painter.drawImage((out.width() - thumbnail.width()) / 2, (out.height() - thumbnail.height()) / 2, thumbnail);
    }
    return out;
}

std::optional<std::vector<CameraMapSet>> ListMapSets(std::string_view cardRoot) {
    std::string root(cardRoot);
    while (root.size() > 1 && root.back() == '/') root.pop_back();
    if (FindNameIgnoringCase(root, "MAP").empty() || !IsDirectory(joinPath(root, FindNameIgnoringCase(root, "MAP"))))
        return std::nullopt;
    std::vector<CameraMapSet> sets;
    int counter = 0;
    while (const std::optional<std::string> folder = DcfMapSet::FindNextSet(root, counter)) {
        DcfMapSet set;
        if (set.Open(*folder, 0) != kMapSetOk) return std::nullopt;
        sets.push_back({*folder, fs::path(*folder).filename().string(), MapSetPicture(set.TitlePicturePath())});
    }
    return sets;
}

bool IsCameraMapSet(const std::string& folder) {
    std::error_code ec;
    const fs::path path = fs::path(folder).lexically_normal();
    const fs::path set = path.has_filename() ? path : path.parent_path();
    const std::string name = set.filename().string();
    if (name.size() != 8 || !text::equalsIgnoreAsciiCase(name.substr(0, 3), "MAP") ||
        !std::all_of(name.begin() + 3, name.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    if (!text::equalsIgnoreAsciiCase(set.parent_path().filename().string(), "MAP")) return false;
    if (fs::is_symlink(set, ec) || fs::is_symlink(set.parent_path(), ec) || !fs::is_directory(set, ec)) return false;
    // A set holds its pictures and nothing else: no folder, no link below it.
    for (fs::directory_iterator it(set, ec), end; !ec && it != end; it.increment(ec))
        if (!it->is_regular_file(ec) || it->is_symlink(ec)) return false;
    if (ec) return false;
    DcfMapSet opened;
    return opened.Open(set.string(), 0) == kMapSetOk;
}

namespace {

// Asks before a deletion, naming the set's folder in full; true for yes.
bool confirmed(const std::string& question, const std::string& folder) {
    return ui::messageBox(question + "\n" + folder, ui::Buttons::YesNo, ui::Icon::Question) == ui::IDYES;
}

}  // namespace

bool DeleteWholeMapSet(const CameraMapSet* selected) {
    if (!selected) {
        refuse(kNoMapSetText);
        return false;
    }
    if (!IsDirectory(selected->folder)) {
        refuse(kFolderMissingText);
        return false;
    }
    if (!IsCameraMapSet(selected->folder)) {
        ui::messageBox(std::string(kNotMapSetText) + "\n" + selected->folder, ui::Buttons::Ok, ui::Icon::Warning);
        return false;
    }
    if (!confirmed(kConfirmDeleteSetText, selected->folder)) return false;
    if (!RemoveDirectoryTree(selected->folder)) {
        // Whatever could not be removed stays listed as long as the folder is there.
        refuse(kDeleteFailedText);
        return !IsDirectory(selected->folder);
    }
    inform(kDeleteDoneText);
    return true;
}

int DeleteMapSetRelatedPictures(const CameraMapSet* selected) {
    if (!selected) {
        refuse(kNoMapSetText);
        return 0;
    }
    if (!IsCameraMapSet(selected->folder)) {
        ui::messageBox(std::string(kNotMapSetText) + "\n" + selected->folder, ui::Buttons::Ok, ui::Icon::Warning);
        return 0;
    }
    const int related = DcfMapSet::CountRelatedPictures(selected->folder);
    if (related == 0) {
        refuse(kNothingToDeleteText);
        return 0;
    }
    char question[160];
    std::snprintf(question, sizeof question, kConfirmDeleteRelatedFormat, static_cast<long>(related));
    if (!confirmed(question, selected->folder)) return 0;
    const int deleted = DcfMapSet::DeleteRelatedPictures(selected->folder);
    char text[64];
    std::snprintf(text, sizeof text, kDeletedCountFormat, static_cast<long>(deleted));
    inform(text);
    return deleted;
}

// ---- picture lists

bool PictureFileList::Contains(std::string_view path) const {
    return std::any_of(entries_.begin(), entries_.end(),
                       [&](const std::string& e) { return text::equalsIgnoreAsciiCase(e, path); });
}

bool PictureFileList::Add(std::string path) {
    if (path.empty() || Contains(path)) return false;
    entries_.push_back(std::move(path));
    return true;
}

void PictureFileList::Remove(std::vector<int> rows) {
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    for (auto it = rows.rbegin(); it != rows.rend(); ++it)
        if (*it >= 0 && static_cast<size_t>(*it) < entries_.size()) entries_.erase(entries_.begin() + *it);
}

std::string FolderOf(std::string_view path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string_view::npos) return {};
    return std::string(path.substr(0, slash == 0 ? 1 : slash));
}

PicturePreview ReadPicturePreview(const std::string& path) {
    PicturePreview preview;
    preview.description = ReadPictureDescription(path);
    ReadThumbnail(path, preview.thumbnail);
    int32_t longitude = 0;
    int32_t latitude = 0;
    if (ReadExifPosition(path, longitude, latitude)) preview.position = std::make_pair(longitude, latitude);
    return preview;
}

// ---- camera export

CameraExportModel::CameraExportModel() : freeSpace([](std::string_view path) { return GetDiskFreeBytes(path); }) {}

bool CameraExportModel::ChooseMapSet(const CameraMapSet* selected) {
    if (!selected) {
        refuse(kNoMapSetText);
        return false;
    }
    folder_ = selected->folder;
    return true;
}

int CameraExportModel::AddPictures(const std::vector<std::string>& files, std::string& cameraFolder) {
    int added = 0;
    bool refused = false;
    for (const std::string& file : files) {
        int32_t longitude = 0;
        int32_t latitude = 0;
        if (!ReadExifPosition(file, longitude, latitude, ExifPositionUnit::Hundredths) ||
            !freeNameAt(folder_, longitude, latitude)) {
            refused = true;
            continue;
        }
        if (pictures.Add(file)) ++added;
        cameraFolder = FolderOf(file);
    }
    if (refused) refuse(kOutsideAreaText);
    return added;
}

void CameraExportModel::OfferRelatedDeletion() {
    if (DcfMapSet::CountRelatedPictures(folder_) == 0) return;
    if (ui::messageBox(kDeleteRelatedQuestion, ui::Buttons::YesNo, ui::Icon::Question) == ui::IDYES)
        DcfMapSet::DeleteRelatedPictures(folder_);
}

CameraExportModel::Outcome CameraExportModel::FinishPictures(const ProgressFunction& progress) {
    if (pictures.empty()) {
        refuse(kChoosePictureText);
        return Outcome::Stay;
    }
    OfferRelatedDeletion();
    const std::vector<std::string>& files = pictures.entries();
    size_t placeFull = 0;
    for (size_t i = 0; i < files.size(); ++i) {
        report(progress, i, files.size());
        std::error_code error;
        const uintmax_t size = fs::file_size(files[i], error);
        if (!error && freeSpace(folder_) < size) {
            stopWith(progress, cardFull(folder_).c_str());
            return Outcome::Ended;
        }
        int32_t longitude = 0;
        int32_t latitude = 0;
        if (!ReadExifPosition(files[i], longitude, latitude, ExifPositionUnit::Hundredths)) continue;
        const std::optional<std::string> target = freeNameAt(folder_, longitude, latitude);
        if (!target) {
            ++placeFull;  // pictures of one place chosen together can take its last names
            continue;
        }
        if (const std::optional<std::string> failure = writeCameraPicture(files[i], *target)) {
            stopWith(progress, failure->c_str());
            return Outcome::Ended;
        }
    }
    report(progress, files.size(), files.size());
    inform(exportDone(placeFull, folder_));
    return Outcome::Done;
}

const char* CameraExportModel::RowText(const SpotRow& row) {
    if (row.placeable && row.spot.hasPicture) return kSpotExportableText;
    if (row.placeable) return kSpotNoPictureText;
    return row.spot.hasPicture ? kSpotOutsideText : kSpotNoPictureOutsideText;
}

const std::vector<CameraExportModel::SpotRow>& CameraExportModel::LoadSpots(CameraSpotStore& store) {
    rows_.clear();
    for (CameraSpot& spot : store.Spots()) {
        const bool placeable =
            freeNameAt(folder_, ToHundredths(spot.longitude), ToHundredths(spot.latitude)).has_value();
        rows_.push_back({std::move(spot), placeable});
    }
    return rows_;
}

CameraExportModel::Outcome CameraExportModel::FinishSpots(CameraSpotStore& store, const std::vector<size_t>& selected,
                                                          const ProgressFunction& progress) {
    std::vector<size_t> exported;
    for (size_t row : selected)
        if (row < rows_.size() && rows_[row].placeable && rows_[row].spot.hasPicture) exported.push_back(row);
    if (selected.empty()) {
        refuse(kNoSpotSelectedText);
        return Outcome::Stay;
    }
    if (exported.empty()) {
        refuse(kNoExportableSpotText);
        return Outcome::Stay;
    }
    OfferRelatedDeletion();
    size_t placeFull = 0;
    for (size_t i = 0; i < exported.size(); ++i) {
        report(progress, i, exported.size());
        const CameraSpot& spot = rows_[exported[i]].spot;
        for (const std::vector<uint8_t>& dib : store.Pictures(exported[i])) {
            const std::optional<std::string> target =
                freeNameAt(folder_, ToHundredths(spot.longitude), ToHundredths(spot.latitude));
            if (!target) {
                ++placeFull;  // the place's names are taken: this picture and the spot's next ones
                continue;
            }
            if (freeSpace(folder_) < dib.size()) {
                stopWith(progress, cardFull(folder_).c_str());
                return Outcome::Ended;
            }
            int systemError = 0;
            const int written = WriteSpotPicture(*target, spot.longitude, spot.latitude, spot.name, dib,
                                                 kCameraPictureWidth, kCameraPictureHeight, true, &systemError);
            if (written != kExifOk) {
                const char* why = written == kExifBadArgument ? kNotAPictureReason : kTagsNotWrittenReason;
                stopWith(progress, writeFailure(*target, systemError, why).c_str());
                return Outcome::Ended;
            }
        }
    }
    report(progress, exported.size(), exported.size());
    inform(exportDone(placeFull, folder_));
    return Outcome::Done;
}

// ---- camera import

namespace {

// What is wrong with a picture file chosen for the import, in the words that name it; nothing for a
// whole one.
const char* importFault(const std::string& file) {
    std::error_code error;
    if (fs::is_regular_file(file, error) && fs::file_size(file, error) == 0 && !error) return kEmptyPictureText;
    if (IsCutShortJpeg(file)) return kCutPictureText;
    return nullptr;
}

}  // namespace

int CameraImportModel::AddPictures(const std::vector<std::string>& files, std::string& cameraFolder) {
    int added = 0;
    for (const std::string& file : files) {
        const bool listed = pictures.Contains(file);
        const char* fault = listed ? nullptr : importFault(file);
        if (fault && ui::messageBox(std::string(fault) + "\n" + file + "\n" + kSkipCutPictureQuestion,
                                    ui::Buttons::YesNo, ui::Icon::Warning) == ui::IDYES)
            continue;
        // A file that only bears a picture's name would become a spot with neither name nor
        // picture: it is named as the opening wizard names one, and left out.
        if (!listed && !fault && !IsReadablePicture(file)) {
            ui::messageBox(std::string(kUnreadablePictureText) + "\n" + file, ui::Buttons::Ok, ui::Icon::Warning);
            continue;
        }
        if (pictures.Add(file)) ++added;
        cameraFolder = FolderOf(file);
    }
    return added;
}

bool CameraImportModel::Next() const {
    if (pictures.empty()) {
        refuse(kNoFilesText);
        return false;
    }
    return true;
}

std::size_t CameraImportModel::CountUnnamedAtHome() const {
    std::size_t count = 0;
    for (const std::string& file : pictures.entries()) {
        int32_t longitude = 0;
        int32_t latitude = 0;
        const bool placed = ReadExifPosition(file, longitude, latitude) && longitude != 0;
        if (!placed && ReadPictureDescription(file).empty()) ++count;
    }
    return count;
}

bool CameraImportModel::ConfirmUnnamedAtHome() const {
    const std::size_t count = CountUnnamedAtHome();
    if (count == 0) return true;
    char text[256];
    std::snprintf(text, sizeof text, kUnnamedAtHomeFormat, static_cast<long>(count));
    return ui::messageBox(text, ui::Buttons::YesNo, ui::Icon::Question) == ui::IDYES;
}

std::vector<recgrid::SpotObjInfoSpot> CameraImportModel::MakeSpots(int32_t attribute, int32_t homeLongitude,
                                                                   int32_t homeLatitude,
                                                                   const PicturesFolder& picturesFolder,
                                                                   std::vector<PictureCopy>& copies,
                                                                   const ProgressFunction& progress) const {
    std::vector<recgrid::SpotObjInfoSpot> spots;
    const std::vector<std::string>& files = pictures.entries();
    for (size_t i = 0; i < files.size(); ++i) {
        report(progress, i, files.size());
        recgrid::SpotObjInfoSpot spot;
        spot.attrib_id = attribute;
        spot.name = ReadPictureDescription(files[i]);
        int32_t longitude = 0;
        int32_t latitude = 0;
        if (!ReadExifPosition(files[i], longitude, latitude) || longitude == 0) {
            longitude = homeLongitude;
            latitude = homeLatitude;
        }
        spot.longitude = longitude;
        spot.latitude = latitude;
        spot.pref_code = PrefectureOfPosition(longitude, latitude);
        LoadPictureField(files[i], spot.ole_object[0]);
        // Without a pictures folder there is nowhere to copy to (never the working folder): the
        // picture counts as not copied, and the end says why.
        copies.push_back(CopyIntoPicturesFolder(files[i], picturesFolder));
        if (copies.back()) {
            com::SafeArray links(com::VT_BSTR, 1);
            links.set(0, com::Variant(copies.back().copy.string()));
            spot.hyper_text = com::Variant(std::move(links));
        }
        spots.push_back(std::move(spot));
    }
    report(progress, files.size(), files.size());
    return spots;
}

bool CameraImportModel::Finish(CameraSpotStore& store, int32_t attribute, int32_t homeLongitude, int32_t homeLatitude,
                               const PicturesFolder& picturesFolder, const ProgressFunction& progress) const {
    std::vector<PictureCopy> copies;
    const bool stored =
        store.CreateSpots(MakeSpots(attribute, homeLongitude, homeLatitude, picturesFolder, copies, progress));
    if (!stored) {
        // No spot links them now.
        std::error_code ec;
        for (const PictureCopy& copy : copies)
            // write-check remove: copies this import made, taken back when the store refused them (told)
            if (copy) fs::remove(copy.copy, ec);
        refuse(StoreFailureText(kImportFailedText, store.DatabaseFile()).c_str());
        return false;
    }
    const auto notCopied = [](const PictureCopy& copy) { return !copy; };
    const auto first = std::find_if(copies.begin(), copies.end(), notCopied);
    if (first == copies.end())
        inform(kImportDoneText);
    else
        refuse(PicturesNotCopiedText(std::count_if(copies.begin(), copies.end(), notCopied), *first).c_str());
    return true;
}

}  // namespace devsync
