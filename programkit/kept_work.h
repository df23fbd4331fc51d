#pragma once
// What the user had not saved when the desktop session ended the program (a logout's SIGTERM; a
// closing terminal's SIGHUP and a Ctrl+C's SIGINT end it alike): the program's keeper writes it
// into the home, and the next start tells the user where it is and offers to open it.
//
//   <data root>/Recovered/<program>/    the kept files, one per changed document
//   <data root>/Recovered/<program>/not-told.txt   the files the next start has still to tell, one a line
//   <data root>/Recovered/<program>/*.not-kept     a file that could not be written, and why
//
// The session's end asks the program once, before any window closes; the documents then close
// without their save question (platform/docview/document.h).
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace torvek {

// The folder of the running program (its application name).
std::filesystem::path KeptWorkFolder();

// Writes what is not saved into the folder given and answers the files it wrote.
using UnsavedWorkKeeper = std::function<std::vector<std::string>(const std::string& folder)>;
void SetUnsavedWorkKeeper(UnsavedWorkKeeper keeper);

// Runs the keeper once (later calls answer nothing) and notes what it wrote for the next start.
std::vector<std::string> KeepUnsavedWork();

// The start's question, with the files kept at the last end and not told yet: the user hears where
// they are and answers whether to open them. Answers the files to open (none when nothing was kept
// or the user said no); each file is told until the user answers (a question the session's end
// closed is asked again by the next start). A file gone meanwhile is left out. Files a keeper
// could not write (noted by docview::noteNotKept) are told before, once.
std::vector<std::string> OfferKeptWork();

inline constexpr const char* kKeptWorkText = "前回、保存されないまま終了したときの変更を次のファイルに残しました。\n\n";
// Told first, when a document's file could not be written at the last end (a full disk): this
// line, then each file it was to be and the reason.
inline constexpr const char* kNotKeptText =
    "前回、保存されないまま終了したときの変更を次のファイルに残せませんでした。";
inline constexpr const char* kKeptWorkQuestion = "\n\n開きますか?";

}  // namespace torvek
