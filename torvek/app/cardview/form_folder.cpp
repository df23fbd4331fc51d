/*
 * Looks up card form files through a COM folder object that the constructor makes and the instance
 * holds. Each lookup asks that object for the folder path again, so no path is cached. When
 * creation fails, folder_ stays null and both lookups return early, before they reach
 * formsFolder(), which does not test it.
 */
#include "torvek/app/cardview/form_folder.h"

#include "appservices/appservices_interfaces.h"
#include "platform/com/bstr.h"
#include "platform/com/class_registry.h"
#include "platform/com/exceptions.h"
#include "platform/ui/message_box.h"

#include <QDir>

namespace torvek {

namespace {
// In-process server, in-process handler or local server, as the frame makes its service objects.
constexpr uint32_t kFolderContext = com::CLSCTX_INPROC_SERVER | com::CLSCTX_INPROC_HANDLER | com::CLSCTX_LOCAL_SERVER;
}  // namespace

CFormFolder::CFormFolder() {
    com::CLSID clsid{};
    com::HRESULT hr = com::CLSIDFromProgIDOrString(appservices::kTorvekFolderProgId, &clsid);
    com::Ptr<com::IUnknown> unknown;
    if (com::SUCCEEDED(hr))
        hr = com::CoCreateInstance(clsid, nullptr, kFolderContext, com::IUnknown::iid, unknown.putVoid());
    // hr carries the first failure past the remaining steps; the test of folder_ below also
    // catches a success that delivered no pointer.
    if (com::SUCCEEDED(hr) && unknown)
        hr = unknown->QueryInterface(appservices::ITorvekFolder::iid, folder_.putVoid());
    if (com::FAILED(hr) || !folder_) {
        folder_ = nullptr;
        ui::messageBox(kFolderObjectFailedMessage, ui::Buttons::Ok);
    }
}

CFormFolder::~CFormFolder() = default;

std::string CFormFolder::GetFormFileExtension(int16_t type) {
    switch (type) {
    case 1: return "fst";
    case 2: return "fzt";
    default: return {};
    }
}

// Needs a non-null folder_. A failed call becomes an exception in com::check, which both lookups
// let through to their caller.
std::string CFormFolder::formsFolder() const {
    com::Bstr folder;
    com::check(folder_->get_FormsFolder(folder.put()));
    return std::string(com::bstrView(folder.get()));
}

bool CFormFolder::ListFormFiles(int16_t type, std::vector<std::string>& names) const {
    if (!folder_)
        return false;
    // Type 1 gives ".fst"; an unknown type gives just ".", whose size of 1 selects the
    // no-extension branch in the loop.
    const QString suffix = QStringLiteral(".") + QString::fromStdString(GetFormFileExtension(type));
    const QDir dir(QString::fromStdString(formsFolder()));
    // Hidden files too: a file named only ".fst" is a form as well.
    const QStringList entries = dir.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Unsorted);
    for (const QString& entry : entries) {
        // "*.<ext>" of the type, or "*." (names without an extension) for any other type.
        const bool matches = suffix.size() > 1 ? entry.endsWith(suffix) : !entry.contains(QLatin1Char('.'));
        if (!matches)
            continue;
        QString name = entry.left(255);
        const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
        // Only the last extension is cut, so "a.b.fst" becomes "a.b"; a dot at position 0 is kept,
        // since cutting there would leave an empty name.
        if (dot > 0)
            name.truncate(dot);
        names.push_back(name.toStdString());
    }
    return true;
}

std::string CFormFolder::GetFormFilePath(int16_t type, const std::string& name) const {
    if (!folder_)
        return {};
    return formsFolder() + "/" + name + "." + GetFormFileExtension(type);
}

}  // namespace torvek
