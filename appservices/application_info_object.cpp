/*
 * Answers where a program lies, whether a file exists, and what a file tells about itself.
 * getAppInfo does the main work: it collects version strings, numbers and an icon first, and only
 * then creates the bag and writes them into it. A missing file or an uncreatable bag throws,
 * whereas missing facts just leave empty texts. The COM methods convert their arguments and call
 * the plain C++ methods, which the members table also publishes for dispatch calls.
 */
#include "appservices/application_info_object.h"

#include "appservices/file_helpers.h"
#include "appservices/folders.h"
#include "appservices/method_guard.h"
#include "platform/com/class_registry.h"
#include "platform/com/exceptions.h"
#include "platform/com/gui/ole_picture.h"
#include "platform/com/property_bag.h"

#include <QFileIconProvider>
#include <QFileInfo>
#include <QGuiApplication>
#include <QIcon>

#include <filesystem>
#include <system_error>

namespace appservices {
namespace {

// The file's own icon; a null image when there is none (or no GUI to ask). The desktop keeps no
// icon inside a program file: the running program's is the one it set as its application icon,
// any other file gets the desktop's icon of its type.
QImage fileIcon(const std::string& path) {
    // Icons need a GUI application; under a plain QCoreApplication the cast gives null and the
    // entry is left out.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return {};
    std::error_code ec;
    const std::filesystem::path self = QCoreApplication::applicationFilePath().toStdString();
    // equivalent compares the files themselves, so a link or another spelling of the path still
    // matches. With ec given, a file system error selects the general icon below and does not
    // throw.
    if (const QIcon own = QGuiApplication::windowIcon();
        !own.isNull() && !self.empty() && std::filesystem::equivalent(self, path, ec) && !ec)
        return own.pixmap(32, 32).toImage();
    QFileIconProvider provider;
    const QIcon icon = provider.icon(QFileInfo(QString::fromStdString(path)));
    if (icon.isNull()) return {};
    return icon.pixmap(32, 32).toImage();
}

void writeText(com::IPropertyBag* bag, const char* name, const std::string& text) {
    com::Variant v(text);
    bag->Write(name, &v);  // a write that fails leaves that entry out; nothing more to do
}

}  // namespace

std::string ApplicationInfoObject::fileName(const std::string& appName) { return GetProgramFilePath(appName, false); }

bool ApplicationInfoObject::isExist(const std::string& fileName) { return FileExists(fileName); }

com::Ptr<com::IUnknown> ApplicationInfoObject::getAppInfo(const std::string& fileName) {
    if (!FileExists(fileName)) throw com::OleException(com::E_FAIL);
    std::string description, comments, copyright;
    GetVersionString(fileName, "FileDescription", description);
    GetVersionString(fileName, "Comments", comments);
    GetVersionString(fileName, "LegalCopyright", copyright);
    std::string version, build;
    // The high word of each half holds the earlier number. An MS value of 0x00050001 gives version
    // "5.1", and an LS value of 0x00020020 gives build "32"; the third number, here 2, is dropped.
    // Without fixed facts both texts stay empty.
    version_facts::FixedFileVersion fixed;
    if (GetFixedFileVersion(fileName, fixed)) {
        version = std::to_string(fixed.fileVersionMS >> 16) + "." + std::to_string(fixed.fileVersionMS & 0xFFFF);
        build = std::to_string(fixed.fileVersionLS & 0xFFFF);
    }
    const QImage icon = fileIcon(fileName);

    com::CLSID clsid;
    com::Ptr<com::IPropertyBag> bag;
    if (com::FAILED(com::CLSIDFromProgIDOrString("qRC.Cartix.Core.CoreBagObject.5", &clsid)) ||
        com::FAILED(com::CoCreateInstance(clsid, nullptr, com::CLSCTX_ALL, com::IPropertyBag::iid, bag.putVoid())) ||
        !bag)
        throw com::OleException(com::E_FAIL);
    writeText(bag.get(), "AppName", description);
    writeText(bag.get(), "Description", comments);
    writeText(bag.get(), "Copyright", copyright);
    if (!icon.isNull()) {
        com::Ptr<com::IPictureDisp> picture = com::createPicture(icon);
        // Handed over as IDispatch, one of the two object kinds that the About box accepts for its
        // icon.
        com::Variant v(static_cast<com::IDispatch*>(picture.get()));
        bag->Write("Icon", &v);
    }
    writeText(bag.get(), "Version", version);
    writeText(bag.get(), "Build", build);
    com::Ptr<com::IUnknown> result;
    bag->QueryInterface(com::IUnknown::iid, result.putVoid());
    return result;
}

com::HRESULT ApplicationInfoObject::get_FileName(com::BSTR appName, com::BSTR* out) {
    // The text conversion runs inside the lambda, so an exception from it reaches answer just like
    // one from fileName.
    return answer(out, [&] { return fileName(std::string(com::bstrView(appName))); });
}

com::HRESULT ApplicationInfoObject::IsExist(com::BSTR file, com::VARIANT_BOOL* out) {
    return answer(out, [&] { return isExist(std::string(com::bstrView(file))); });
}

com::HRESULT ApplicationInfoObject::GetAppInfo(com::BSTR file, com::IUnknown** out) {
    if (!out) return com::E_POINTER;
    try {
        // The smart pointer owns the bag until detach passes that reference to the caller, who
        // must release it.
        com::Ptr<com::IUnknown> bag = getAppInfo(std::string(com::bstrView(file)));
        *out = bag.detach();
        return com::S_OK;
    } catch (...) {
        return com::E_FAIL;  // *out is left as it was
    }
}

}  // namespace appservices
