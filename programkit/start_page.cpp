/*
 * Turns the special page links into files of the web folder, which it asks of a COM object. That
 * object is made on every call before the text is examined, so even ordinary text fails without
 * it.
 */
#include "programkit/start_page.h"

#include "appservices/appservices_interfaces.h"
#include "platform/com/bstr.h"
#include "platform/com/class_registry.h"
#include "platform/com/exceptions.h"
#include "platform/ui/message_box.h"
#include "programkit/tk_url.h"

namespace torvek {

namespace {
constexpr const char* kFolderObjectFailed = "TorvekFolderObjectの作成に失敗した";
}  // namespace

bool ResolveStartPageUrl(const std::string& text, std::string& target) {
    com::Ptr<appservices::ITorvekFolder> folders;
    try {
        folders = com::createInstance<appservices::ITorvekFolder>(appservices::kTorvekFolderProgId);
    } catch (const framework::Exception&) {
        // A thrown error and an empty pointer end in the same message, with `target` left as it
        // was.
        folders = nullptr;
    }
    if (!folders) {
        ui::messageBox(kFolderObjectFailed);
        return false;
    }
    com::Bstr webFolder;
    if (com::FAILED(folders->get_WebFolder(webFolder.put()))) webFolder = com::Bstr();
    const std::string folder = webFolder.str();

    std::string head, query;
    tklink::SplitAtQuery(text, head, query);
    // Only the head is searched, and the links are tried in this order. A matched link's query is
    // not carried into `target`.
    if (head.find(tklink::kStartPageLink) != std::string::npos)
        target = folder + "/start.html";
    else if (head.find(tklink::kNotFoundPageLink) != std::string::npos)
        target = folder + "/notfound.html";
    else if (head.find(tklink::kErrorPageLink) != std::string::npos)
        target = folder + "/error.html";
    else
        target = text;
    return true;
}

}  // namespace torvek
