#pragma once
// The database every new user database starts as: "System.dbm" in the system folder, an empty
// database of RecLib's schema (its default kinds, card forms and stored queries included). The
// build writes it next to the program; the new-database command copies it.
#include <filesystem>
#include <string>

namespace torvek {

// Writes the template at path. A file already there is replaced only by a complete new one, and
// a failure leaves nothing of the new one behind. Answers "" or what failed.
std::string WriteTemplateDatabase(const std::filesystem::path& path);

}  // namespace torvek
