/*
 * Provides independent helpers that share no state. The ones that work on COM objects, the
 * registry or the file system turn an exception from that work into a plain result: null, false or
 * the path as given. The text test decodes the bytes and judges the characters.
 */
#include "geostore/model/automation.h"

#include "platform/com/gui/ole_font.h"
#include "platform/com/gui/ole_picture.h"
#include "platform/registry/registry.h"
#include "platform/text/char_class.h"
#include "platform/text/cp932.h"

#include <filesystem>
#include <string_view>
#include <system_error>

com::IDispatch* CopyFontDisp(com::IDispatch* font) {
    if (!font) return nullptr;
    try {
        com::Ptr<com::IFontDisp> copy = com::copyFont(font);
        // Hands the new object's reference to the caller; otherwise the Ptr would release it on
        // return.
        return copy.detach();
    } catch (...) {
        return nullptr;
    }
}

com::IDispatch* CopyPictureDisp(com::IDispatch* picture) {
    if (!picture) return nullptr;
    try {
        com::Ptr<com::IPictureDisp> copy = com::copyPicture(picture);
        return copy.detach();
    } catch (...) {
        return nullptr;
    }
}

bool RegistTypeLibOfClass(const com::CLSID& clsid, const com::GUID& typeLib) {
    try {
        const std::string keyPath = "CLSID\\" + clsid.toString() + "\\TypeLib";
        registry::Key key;
        if (registry::createKey(registry::HKEY_CLASSES_ROOT, keyPath, registry::KEY_ALL_ACCESS, key) !=
            registry::ERROR_SUCCESS)
            return false;
        return key.setString("", typeLib.toString()) == registry::ERROR_SUCCESS;
    } catch (...) {
        return false;
    }
}

bool IsTextFile(const char* buffer, uint32_t length) {
    if (!buffer || length == 0) return false;
    std::string_view bytes(buffer, length);
    // Callers read a file in chunks: a lead byte whose trail byte is in the next chunk is not
    // held against this one.
    std::size_t end = 0;
    while (end < bytes.size()) {
        std::size_t n = text::cp932CharLength(bytes, end);
        // With "A" followed by a lone lead byte, the loop stops at end = 1 and only "A" is judged.
        // A chunk that is nothing but a lead byte is not put off, as end is still 0.
        if (n == 1 && text::isCp932LeadByte(static_cast<unsigned char>(bytes[end])) && end + 1 == bytes.size() &&
            end > 0)
            break;
        end += n;
    }
    auto wide = text::cp932ToUtf16(bytes.substr(0, end));
    // Bytes that cannot be converted count as not text.
    return wide && text::isPrintableText(*wide);
}

std::string GetPathFromShortcut(const char* path) {
    if (!path) return {};
    std::string input(path);
    try {
        std::error_code ec;
        const std::filesystem::path p(input);
        // symlink_status looks at the link itself, where status would already follow it.
        if (!std::filesystem::is_symlink(std::filesystem::symlink_status(p, ec)) || ec) return input;
        // canonical needs an existing target, so a dangling link sets `ec`.
        std::filesystem::path target = std::filesystem::canonical(p, ec);
        if (ec || target.empty()) return input;
        return target.string();
    } catch (...) {
        // A path the file system cannot resolve is used as given.
        return input;
    }
}
