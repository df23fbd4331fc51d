#pragma once
// The user's settings file (the user part of the registry store) from a program's start to its
// end, told alike by every program of the suite:
//
//   | the file                                  | at the start                  | at the end                       |
//   |-------------------------------------------|-------------------------------|----------------------------------|
//   | readable, every write of the run taken    | nothing                       | nothing                          |
//   | cannot be read at the start               | named with why, once; the     | nothing more: no write went over |
//   |                                           | program runs on its defaults  | the file, as the start said      |
//   | readable, a write refused (disk full,     | nothing                       | "設定を保存できませんでした。",   |
//   | no right to write)                        |                               | the file and the system's reason |
//   | readable at the start, not at the end     | nothing                       | the same line, the file and why  |
//   |                                           |                               | it could not be read             |
// The start's word comes once the program holds its single-instance lock: a second start that hands
// over to the running one says nothing.
//
// A program a script started has no one to close a box: nobody may be looking, and its end would
// wait on the box for ever. It says its words on the standard error stream only; what its end did
// not keep is also noted in the home (<config>/<program>-not-told.txt, when the home is still
// there) and said by the next start that has a user, once. So is what an end the session asked
// for (a logout, a closing terminal, a Ctrl+C) did not keep: its box closes at once. A full disk
// takes no such note, but still a name: the settings file's reason is then noted beside it
// (docview::noteNotKept).
#include "platform/registry/registry.h"
#include "programkit/store_message.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace torvek {

// The end's first line.
inline constexpr const char* kSettingsNotSaved = "設定を保存できませんでした。";
// The last line of an end's words said by the next start.
inline constexpr const char* kSaidAtTheLastEnd = "(前回の終了時のことです。)";

// A file other than the settings that the end of a run the session ended could not write, for
// `error`, noted beside it for the next start (nothing when the session did not end the run: its
// box was read). The file's folder holds no other notes.
void NoteNotWrittenWhenTheSessionEnds(const std::filesystem::path& file, int error);
// The next start's words for such a note: `sentence`, the file and why, and kSaidAtTheLastEnd; the
// note is taken, so they are said once.
std::optional<std::string> NotWrittenAtTheLastEnd(std::string_view sentence, const std::filesystem::path& file);

class UserSettingsReport {
public:
    // Before TellAtStart: the program was started for a script, which answers no box.
    void StartedForScripts() { forScripts_ = true; }
    // At the start, with an application made and before the settings are read: names a settings
    // file that cannot be read on the standard error stream ("<program>: <text>") and in a warning
    // box (UnreadableUserSettingsText, programkit/program_home.h). True when it told one. Then what
    // the end of a run started for a script noted and no one heard.
    bool TellAtStart(std::string_view program);
    // Counts the run's failed writes from here on (TellAtStart counts from itself): a program whose
    // start writes what a read-only home refuses anyway begins once its window has come.
    void CountWritesFromHere();
    // The end's text for what the run did not keep; nothing when all was kept, or when the start
    // already said the file is not written.
    std::optional<std::string> NotSavedText() const;
    // At the end, once the program has written its settings: the NotSavedText on the standard error
    // stream and in a warning box (a report line for a test that reads the report); started for a
    // script, noted for the next start in place of the box.
    void TellAtEnd(std::string_view program) const;

    bool UnreadableAtStart() const { return unreadableAtStart_; }

private:
    bool started_ = false;
    bool forScripts_ = false;
    bool unreadableAtStart_ = false;
    uint64_t failedWritesAtStart_ = 0;
};

}  // namespace torvek
