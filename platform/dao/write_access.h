#pragma once
// Why a database file cannot be written, and how a user is told: the system's sentence, the file on
// a line of its own, and the reason.
#include "torvekdao_export.h"

#include <filesystem>
#include <string>

namespace dao {

enum class WriteBlock {
    None,               // nothing keeps the file from being written (it was opened for reading)
    Missing,            // there is no such file
    ReadOnlyMount,      // its filesystem is mounted read-only
    FileNotWritable,    // the file's permissions let this user not write it
    FolderNotWritable,  // the folder, where the journal goes beside it, cannot be written
};

// The first of the mount, the file and its folder that keeps the file from being written, judged
// as writable() judges (permission bits and the mount, so an administrator is told too).
TORVEKDAO_EXPORT WriteBlock whyNotWritable(const std::filesystem::path& file);
// The reason in the user's words, one sentence.
TORVEKDAO_EXPORT std::string writeBlockText(WriteBlock block);
// `sentence`, then the file on a line of its own and, on the next, why it cannot be written.
TORVEKDAO_EXPORT std::string notWritableMessage(const std::string& sentence, const std::filesystem::path& file);

// A write the engine did not take answers no cause of its own: these tell the user what the file
// and its disk show. `sentence`, then the database file on a line of its own and why: what keeps the
// file from being written (as notWritableMessage says it), else a disk without room for its pages
// and journal ("ディスクに空きがありません。"); the file alone when neither is seen.
TORVEKDAO_EXPORT std::string notStoredMessage(const std::string& sentence, const std::filesystem::path& file);
// That reason alone, a sentence ending in "。"; empty when neither is seen (the write was refused for
// another cause, such as a text too long for its column).
TORVEKDAO_EXPORT std::string notStoredReason(const std::filesystem::path& file);
// The same for a file a write was to make (an export, a new database): an existing one is judged as
// above; a missing one by its folder, which is missing, read-only or not this user's to write into,
// else without room.
TORVEKDAO_EXPORT std::string notMadeMessage(const std::string& sentence, const std::filesystem::path& file);

}  // namespace dao
