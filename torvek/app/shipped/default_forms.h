#pragma once
// The card forms the suite ships: "標準.fst" for spot cards and "標準.fzt" for object cards, made
// from the record library's default form rows (form "標準" for spots, "図形標準" for objects) and
// saved by the card library's writer. The build writes them into the folder kDefaultFormsFolder of
// its system folder; the sample home and the tests copy them from there into a forms folder.
#include <filesystem>
#include <string>

namespace torvek {

// The folder below the system folder that holds the shipped forms.
inline constexpr const char* kDefaultFormsFolder = "forms";
// The name both shipped forms go by.
inline constexpr const char* kDefaultFormName = "標準";

// Writes both forms into folder (made when missing), replacing forms of the same names. Needs a
// GUI application (the items' fonts). Answers "" or what failed.
std::string WriteDefaultForms(const std::filesystem::path& folder);

// Copies the shipped forms of `from` into `to` (made when missing); a form already in `to` is kept
// unless `replace`. Answers "" or what failed.
std::string CopyDefaultForms(const std::filesystem::path& from, const std::filesystem::path& to, bool replace);

}  // namespace torvek
