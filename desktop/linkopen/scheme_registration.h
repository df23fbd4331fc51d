#pragma once
// The tk scheme's registration: the keys of the registry store that name LinkOpen as the scheme's
// program, and the desktop's handler for tk links, a desktop entry made the default for
// x-scheme-handler/tk with xdg-mime (which is started with an argument list, its HOME and XDG
// folders those of platform/paths/system_folders.h, so under $TORVEK_HOME nothing reaches the real
// home).
//
//   HKEY_CLASSES_ROOT\tk                      (default) "URL Torvek Protocol", "URL Protocol" ""
//   HKEY_CLASSES_ROOT\tk\DefaultIcon          (default) <program>,2
//   HKEY_CLASSES_ROOT\tk\shell\open\command   (default) <program> "%1"
//   <applications folder>/torvek-linkopen.desktop, the default of x-scheme-handler/tk in
//   <config home>/mimeapps.list
#include <filesystem>
#include <string>

namespace linkopen {

inline constexpr const char* kSchemeKey = "tk";
inline constexpr const char* kDesktopEntryName = "torvek-linkopen.desktop";
inline constexpr const char* kSchemeMimeType = "x-scheme-handler/tk";

// This program's own file.
std::string ProgramPath();

// What a registration or a removal says when the store or the disk refused a part of it: the
// sentence, the store's or the file's name and why.
inline constexpr const char* kSchemeNotWrittenText = "tkリンクの登録を保存できませんでした。";
inline constexpr const char* kSchemeNotRemovedText = "tkリンクの登録を削除できませんでした。";

// Each of these that is given `failure` leaves in it, when a part was refused, the first refused
// one as the user reads it (kSchemeNotWrittenText or kSchemeNotRemovedText, the file, why).

// Writes the scheme's keys for the program. `anew` removes the key tk first (a registration);
// otherwise only values that differ are written (every other start). False when a write failed.
bool WriteSchemeKeys(const std::string& programPath, bool anew, std::string* failure = nullptr);
bool RemoveSchemeKeys(std::string* failure = nullptr);

// The desktop entry's text for the program.
std::string DesktopEntryText(const std::string& programPath);
std::filesystem::path DesktopEntryPath();
// Writes the entry and makes it the scheme's default handler; false when either failed.
bool WriteSchemeHandler(const std::string& programPath, std::string* failure = nullptr);
// Removes the entry and the default that names it (other defaults stay); false when either failed.
bool RemoveSchemeHandler(std::string* failure = nullptr);

// REGSERVER and UNREGSERVER: the keys and the desktop's handler together; false when a part failed.
bool RegisterScheme(const std::string& programPath, std::string* failure = nullptr);
bool UnregisterScheme(std::string* failure = nullptr);

}  // namespace linkopen
