#pragma once
// The card forms of the forms folder: one extension for the forms of spot cards and another for
// those of object cards; a form's name is its file name without the extension. CFormFolder is made
// for one lookup: it finds the folder through the suite's folder object, lists the form names of a
// record type and builds the path of a named form.
#include "platform/com/unknown.h"

#include <cstdint>
#include <string>
#include <vector>

namespace appservices {
struct ITorvekFolder;
}  // namespace appservices

namespace torvek {

inline constexpr const char* kFolderObjectFailedMessage = "TorvekFolderObjectの作成に失敗した";

class CFormFolder {
public:
    // Makes the folder object; when it cannot be made the message is shown and the lookup finds
    // nothing.
    CFormFolder();
    ~CFormFolder();
    CFormFolder(const CFormFolder&) = delete;
    CFormFolder& operator=(const CFormFolder&) = delete;

    bool HasFolderObject() const { return static_cast<bool>(folder_); }

    // Appends the names of the type's form files (files only, in the order the folder lists them);
    // the array is not emptied first. False only without a folder object. A failing read of the
    // folder throws com::OleException.
    bool ListFormFiles(int16_t type, std::vector<std::string>& names) const;
    // The forms folder, "/", the name, "." and the type's extension; empty without a folder object.
    // Whether the file exists is not looked at.
    std::string GetFormFilePath(int16_t type, const std::string& name) const;
    // "fst" for spot cards (1), "fzt" for object cards (2), empty for any other type.
    static std::string GetFormFileExtension(int16_t type);

private:
    std::string formsFolder() const;

    com::Ptr<appservices::ITorvekFolder> folder_;
};

}  // namespace torvek
