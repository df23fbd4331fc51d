#include "installers/contentsetup/data_install.h"

#include "installers/contentsetup/contentsetup_ids.h"
#include "installers/contentsetup/data_locations.h"
#include "installers/contentsetup/spot_data_statements.h"
#include "platform/framework/byte_stream.h"
#include "platform/framework/exceptions.h"
#include "platform/ipc/runtime_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <vector>

namespace contentsetup {

namespace fs = std::filesystem;

namespace {

// The text with `place` (a file or folder) on a line of its own after its first.
std::string withPlaceLine(std::string text, const std::string& place) {
    const size_t end = text.find('\n');
    return end == std::string::npos ? text + "\n" + place : text.insert(end, "\n" + place);
}

}  // namespace

std::string DiskSpaceQuestionText(const std::string& folder) {
    std::string named = folder;
    if (named.size() > 1 && named.back() == '/') named.pop_back();
    return withPlaceLine(kDiskSpaceQuestion, named);
}

std::string DiskFullText(const std::string& name, const std::string& file) {
    return withPlaceLine(FormatMessage(kDiskFullMessage, name), file);
}

std::string InstallFailedText(const std::string& file) {
    const fs::path path(file);
    int error = 0;
    std::error_code ec;
    if (fs::exists(path, ec) && ::access(path.c_str(), W_OK) != 0)
        error = errno;
    else if (::access(path.parent_path().c_str(), W_OK | X_OK) != 0)
        error = errno;
    return ipc::fileErrorMessage(kInstallFailedMessage, file, error);
}

FileCopyResult CopyFileIntoPlace(const std::string& from, const std::string& target, const ByteProgress& progress,
                                 std::string* failure) {
    if (failure) failure->clear();
    try {
        framework::FileStream in(from, framework::FileStream::Mode::Read);
        const uint64_t total = in.length();
        // A file from a disc is read-only; the installed copy must not be.
        framework::FileStream out(target, framework::FileStream::Mode::Replace, 0644);
        std::vector<char> buffer(1 << 20);
        uint64_t done = 0;
        for (;;) {
            const size_t n = in.read(buffer.data(), buffer.size());
            if (n == 0) break;
            out.write(buffer.data(), n);
            done += n;
            if (progress && progress(done, total)) return FileCopyResult::Cancelled;  // out is discarded
        }
        out.commit();
        ::chmod(target.c_str(), 0644);
        return FileCopyResult::Done;
    } catch (const framework::FileException& e) {
        if (failure) *failure = ipc::fileErrorMessage(kInstallFailedMessage, e.fileName(), e.osError());
        return FileCopyResult::Failed;
    } catch (const std::exception&) {
        if (failure) *failure = InstallFailedText(target);
        return FileCopyResult::Failed;
    }
}

bool CreateGuideDatabase(const std::string& source, const std::string& destination) {
    // The creation's own message names the cause; a second box saying the same is left out.
    if (!SpotDataStore::CreateDatabase(destination)) return false;
    if (!SpotDataStore::ExecuteSql(destination, sql::kCreateProperty)) {
        ShowMessage(kUnusableFileMessage);
        return false;
    }
    SpotDataStore::CopyPropertyTable(source, destination);
    return SpotDataStore::CreateGuideTables(destination);
}

uint64_t InstallRoomNeeded(const std::string& destination, int64_t estimate) {
    const uint64_t genres = static_cast<uint64_t>(std::max<int64_t>(estimate, 0));
    return genres + kNewGuideDatabaseBytes + (FileExists(destination) ? 0 : kNewGuideDatabaseBytes);
}

namespace {

void removeDatabaseFile(const std::string& path) {
    std::error_code ec;
    // write-check remove: a data file this install made and left with no genre; one left is empty
    fs::remove(path, ec);
    // write-check remove: the database engine's journal of that file
    fs::remove(path + "-journal", ec);
}

}  // namespace

bool InstallGenres(const std::string& source, const std::string& destination, const std::vector<std::string>& names,
                   const GenreProgress& progress) {
    bool changed = false;
    bool began = false;  // the database is this call's own
    for (const std::string& name : names) {
        if (!FileExists(source)) {
            ShowMessage(FormatMessage(kFileNotFoundMessage, source));
            break;
        }
        if (!FileExists(destination)) {
            if (!MakeDataFolder(fs::path(destination).parent_path().string())) break;
            // Its tables are written before any genre: on a disk without room for them no file is begun.
            if (GetFreeDiskSpace(destination) < InstallRoomNeeded(destination, 0)) {
                ShowMessage(DiskFullText(name, destination));
                break;
            }
            began = true;
            if (!CreateGuideDatabase(source, destination)) break;
        }
        if (!SpotDataStore::IsProductData(destination, kGuideDataName)) {
            ShowMessage(kUnusableFileMessage);
            break;
        }
        if (!SpotDataStore::IsNameFree(destination, name)) {
            ShowMessage(FormatMessage(kAlreadyInstalledMessage, name));
            break;
        }
        GenreCodes genre;
        if (!SpotDataStore::LookupGenreCodes(source, name, genre)) break;
        if (progress.status) progress.status(FormatMessage(kInstallingStatus, name));
        const std::vector<dao::Value> p{dao::Value::text(genre.l1), dao::Value::text(genre.l2)};
        const int64_t rows = SpotDataStore::CountRecords(source, sql::kGenreCategories, p) +
                             SpotDataStore::CountRecords(source, sql::kGenrePoints, p);
        if (progress.start) progress.start(rows + 1);
        const int result = SpotDataStore::CopyGenreData(progress.row ? &progress.row : nullptr, source, destination, genre);
        if (result == kCopyDone) {
            changed = true;
        } else if (result != kCopyCancelled) {
            // The copy was rolled back: the room it found is the room it had.
            const bool full = GetFreeDiskSpace(destination) <
                              InstallRoomNeeded(destination, SpotDataStore::EstimateGenreSize(source, genre));
            ShowMessage(full ? DiskFullText(name, destination) : InstallFailedText(destination));
            break;
        }
    }
    // A database begun here without a genre in it (its making or its first copy failed) goes again,
    // so that no path is kept for it.
    if (began && !changed && FileExists(destination)) removeDatabaseFile(destination);
    return changed;
}

bool RemoveGenres(const std::string& destination, const std::vector<std::string>& names, const GenreProgress& progress) {
    bool changed = false;
    for (const std::string& name : names) {
        if (progress.status) progress.status(FormatMessage(kRemovingStatus, name));
        if (!FileExists(destination)) {
            ShowMessage(FormatMessage(kFileNotFoundMessage, destination));
            break;
        }
        GenreCodes genre;
        if (!SpotDataStore::LookupGenreCodes(destination, name, genre)) break;
        const bool removed = SpotDataStore::DeleteGenre(destination, genre);
        // Only the group row left: the group goes with its last genre.
        if (SpotDataStore::CountRecords(destination, sql::kGroupCategories, {dao::Value::text(genre.l1)}) == 1)
            SpotDataStore::DeleteGroupRow(destination, genre.l1);
        if (!removed) break;
        changed = true;
    }
    return changed;
}

void DeleteIfEmpty(const std::string& destination) {
    if (FileExists(destination) && SpotDataStore::CountRecords(destination, sql::kGenreRows) == 0) {
        std::error_code ec;
        // write-check remove: a data file whose last genre went; one that stays holds no data
        fs::remove(destination, ec);  // a file that stays is harmless: it is only empty
    }
}

bool OptimizeDatabase(const std::string& destination, const std::string& fileName) {
    std::string folder = destination;
    if (folder.size() >= fileName.size() && folder.compare(folder.size() - fileName.size(), fileName.size(), fileName) == 0)
        folder.resize(folder.size() - fileName.size());
    folder = AddTrailingBackslash(folder);
    std::string temporary;
    for (int n = 1;; ++n) {
        temporary = folder + "db" + std::to_string(n) + ".dbs";
        if (!FileExists(temporary)) break;
    }
    if (!SpotDataStore::CompactDatabase(destination, temporary)) {
        std::error_code ec;
        // write-check remove: the compaction's own copy beside, after a failure that is answered
        fs::remove(temporary, ec);
        return false;
    }
    // The compacted copy is the database engine's own file, written, synced and closed by it
    // beside the database: no byte of it goes through a stream here, so putting it in place is a
    // rename of a finished file over the old one, which stays whole until then.
    std::error_code ec;
    // write-check rename: a compacted database the engine wrote and synced beside, renamed over
    fs::rename(temporary, destination, ec);
    if (ec) {
        // write-check remove: the compaction's own copy beside, when the rename failed (answered)
        fs::remove(temporary, ec);
        return false;
    }
    return true;
}

}  // namespace contentsetup
