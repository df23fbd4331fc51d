#include "torvek/app/frame/frame_navigation.h"

#include "appservices/appservices_interfaces.h"
#include "platform/com/bstr.h"
#include "platform/com/exceptions.h"
#include "platform/com/property_bag.h"
#include "platform/com/variant.h"
#include "platform/docview/document.h"
#include "platform/text/ascii_case.h"
#include "platform/ui/message_box.h"
#include "platform/ui/url_opener.h"
#include "programkit/file_extension.h"
#include "programkit/object_model.h"
#include "programkit/tk_url.h"
#include "torvek/app/frame/application_object.h"
#include "torvek/app/frame/main_frame.h"
#include "torvek/app/frame/view_set.h"

#include <QFileInfo>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <array>

namespace torvek {
namespace {

// Files the web view shows; any other local file is the desktop's.
constexpr std::array kWebViewExtensions{".htm", ".html", ".shtml", ".xml", ".txt", ".jpg",
                                        ".jpeg", ".gif", ".png", ".spx", ".rml"};

std::string withoutLeadingBlanks(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r\n\f\v");
    return first == std::string::npos ? std::string() : text.substr(first);
}

bool startsWithIgnoringCase(const std::string& text, std::string_view prefix) {
    return text.size() >= prefix.size() && text::equalsIgnoreAsciiCase(std::string_view(text).substr(0, prefix.size()), prefix);
}

com::Variant readBag(com::IPropertyBag* bag, const char* name) {
    com::Variant value;
    com::check(bag->Read(name, &value, nullptr));
    return value;
}

std::string textOf(const com::Variant& v) {
    if (v.vt == com::VT_EMPTY || v.vt == com::VT_NULL)
        return {};
    com::Variant copy(v);
    copy.changeType(com::VT_BSTR);
    return std::string(com::bstrView(copy.bstrVal));
}

// A map link that names a place or scale it does not carry well formed: the map must not go there.
bool isRefusedMapLink(const CTKUrl& url) {
    return url.GetKind() == kUrlKindMapPosition && !url.GetPosition();
}

int32_t numberOf(const com::Variant& v) {
    if (v.vt == com::VT_EMPTY || v.vt == com::VT_NULL)
        return 0;
    return v.toInt32();
}

}  // namespace

void FrameNavigation::RegisterCommands() {
    frame_.onCommand(kCmdGoBack, [this] { GoBack(); });
    frame_.onUpdate(kCmdGoBack, [this](docview::CommandUi& ui) { ui.Enable(history_.CanGoBack()); });
    frame_.onCommand(kCmdGoForward, [this] { GoForward(); });
    frame_.onUpdate(kCmdGoForward, [this](docview::CommandUi& ui) { ui.Enable(history_.CanGoForward()); });
    frame_.onCommand(kCmdGoMapView, [this] { NavigateTo(tklink::kMapPositionLink, std::nullopt, 1); });
    // Exit is a close request: documents, the lock and the connection question all have their say.
    frame_.onCommand(kCmdAppExit, [this] { frame_.close(); });
    for (unsigned id = kHistoryBackBase; id <= kHistoryFullLast; ++id) {
        const bool history = id < kHistoryBackBase + 24 || id >= kHistoryFullBase;
        if (history)
            frame_.onCommand(id, [this, id] { GoHistory(id); });
    }
}

bool FrameNavigation::PreNavigate(const CTKUrl& url) {
    const std::string text = url.GetUrl();
    if (!startsWithIgnoringCase(text, "tk:")) {
        const QUrl address = text.starts_with('/') ? QUrl::fromLocalFile(QString::fromStdString(text))
                                                   : QUrl(QString::fromStdString(text));
        const QString scheme = address.scheme().toLower();
        if (scheme == "file") {
            const std::string path = address.toLocalFile().toStdString();
            const bool webFile = std::any_of(kWebViewExtensions.begin(), kWebViewExtensions.end(),
                                             [&](const char* ext) { return IsFileOfExtension(path, ext); });
            if (!webFile && !QFileInfo(QString::fromStdString(path)).isDir()) {
                OpenOnDesktop(path, true);
                return false;
            }
        } else if (scheme == "mailto") {
            OpenOnDesktop(text, false);
            return false;
        }
    }
    const int current = frame_.ViewSet().GetCurrentKind();
    if (docview::Document* document = current == kViewKindNone ? nullptr : frame_.ViewSet().GetDocument(current))
        return document->SaveModified();
    return true;
}

bool FrameNavigation::OpenOnDesktop(const std::string& text, bool ask) {
    if (ask) {
        // Links reach here from pages, shared databases and other programs: a program or a desktop
        // entry is never started, and any other file opens only when the user says so.
        const QFileInfo file(QString::fromStdString(text));
        if ((file.isFile() && file.isExecutable()) || file.suffix().compare("desktop", Qt::CaseInsensitive) == 0) {
            ui::messageBox(kCannotOpenLinkMessage, ui::Buttons::Ok, ui::Icon::Error);
            return false;
        }
        if (ui::messageBox("次のファイルを関連付けられたアプリケーションで開きますか？\n" + text, ui::Buttons::YesNo,
                           ui::Icon::Question) != ui::IDYES)
            return false;
    }
    if (!ui::openUrl(text)) {
        ui::messageBox(kCannotOpenLinkMessage, ui::Buttons::Ok, ui::Icon::Error);
        return false;
    }
    return true;
}

bool FrameNavigation::Navigate(const CTKUrl* url, int addHistory) {
    if (!url)
        return false;
    if (isRefusedMapLink(*url)) {
        // Refused before the document is asked to be left or anything is recorded. The message
        // waits for the loop: whoever handed the link over (another start waiting on its answer,
        // the start-up before the window shows) is done first.
        QTimer::singleShot(0, &frame_,
                           [] { ui::messageBox(kMalformedMapLinkMessage, ui::Buttons::Ok, ui::Icon::Warning); });
        pageKept_ = true;
        return false;
    }
    if (!PreNavigate(*url)) {
        pageKept_ = true;
        return false;
    }
    const int kind = GetUrlKind(url->GetUrl());
    if (kind == kUrlKindOtherTk) {
        ShowErrorPage(2);
        return false;
    }
    const int current = frame_.ViewSet().GetCurrentKind();
    if (kind != current && addHistory && !firstNavigation_) {
        // The place being left goes into the history under the view's own name for it.
        if (com::Ptr<ITKView> leaving = frame_.GetCurrentViewObject()) {
            com::Ptr<com::IUnknown> info;
            com::check(leaving->get_ViewInfo(info.put()));
            std::string name;
            if (com::Ptr<com::IPropertyBag> bag = info.query<com::IPropertyBag>())
                name = textOf(readBag(bag.get(), "Name"));
            com::Bstr location;
            com::check(leaving->get_LocationURL(location.put()));
            const std::string locationUrl(com::bstrView(location.get()));
            if (!locationUrl.empty())
                AddToHistory(CTKUrl(name, locationUrl));
        }
    }
    firstNavigation_ = false;

    com::Ptr<ITKView> target = frame_.GetViewObject(kind);
    if (!target) {
        ShowErrorPage(1);
        return false;
    }
    uint32_t result = 0;
    com::check(target->Navigate(com::Bstr(url->GetUrl()).get(), com::Bstr(url->GetTitle()).get(),
                                addHistory ? com::VARIANT_TRUE : com::VARIANT_FALSE, &result));
    if (result != 0) {
        ShowErrorPage(result);
        return false;
    }
    if (!frame_.ViewSet().SwitchTo(kind)) {
        ShowErrorPage(1);
        return false;
    }
    frame_.UpdateViewBars();
    frame_.UpdateFrameTitle();
    return true;
}

bool FrameNavigation::NavigateTo(const std::string& url, const std::optional<std::string>& title, int addHistory) {
    const CTKUrl record(title.value_or(std::string()), url);
    return Navigate(&record, addHistory);
}

bool FrameNavigation::NavigateSpot(com::IUnknown* spot, int viewKind, int addHistory) {
    if (!spot)
        return false;
    com::Ptr<com::IPropertyBag> bag;
    com::check(spot->QueryInterface(com::IPropertyBag::iid, bag.putVoid()));
    const std::string name = textOf(readBag(bag.get(), "Name"));
    const int32_t longitude = numberOf(readBag(bag.get(), "Longitude"));
    const int32_t latitude = numberOf(readBag(bag.get(), "Latitude"));
    const std::string url = textOf(readBag(bag.get(), "URL"));
    const int32_t code = numberOf(readBag(bag.get(), "Code"));
    const std::string id = textOf(readBag(bag.get(), "ID"));

    int kind = viewKind == kViewKindNone ? frame_.ViewSet().GetCurrentKind() : viewKind;
    if (kind == kViewKindWeb && url.empty())
        kind = kViewKindMap;
    if (kind == kViewKindCard && code != 1)
        kind = url.empty() ? kViewKindMap : kViewKindWeb;
    std::string target;
    if (kind == kViewKindMap || kind == kViewKindNone)
        target = tklink::MapPositionLink(longitude, latitude, 0);
    else if (kind == kViewKindCard)
        target = std::string(tklink::kCardLink) + "?" + id;
    else if (kind == kViewKindWeb)
        target = url;
    const CTKUrl record(name, target);
    return Navigate(&record, addHistory);
}

void FrameNavigation::AddToHistory(const CTKUrl& url) {
    history_.Add(url);
    // Back and Forward follow the list, whatever started the navigation.
    frame_.requestIdleUpdate();
}

bool FrameNavigation::ShowErrorPage(uint32_t code) {
    if (code == 0)
        return true;
    // An error page that cannot be shown itself ends the navigation here.
    if (showingErrorPage_ || !frame_.Folders())
        return false;
    com::Bstr folder;
    if (com::FAILED(frame_.Folders()->get_WebFolder(folder.put())))
        return false;
    const std::string page =
        std::string(com::bstrView(folder.get())) + (code >= 2 && code <= 5 ? "/notfound.html" : "/error.html");
    showingErrorPage_ = true;
    errorPage_ = page;
    bool shown = false;
    try {
        shown = NavigateTo(page, std::nullopt, 0);
    } catch (...) {
        showingErrorPage_ = false;
        throw;
    }
    showingErrorPage_ = false;
    return shown;
}

bool FrameNavigation::OnCopyData(std::span<const uint8_t> data) {
    const auto end = std::find(data.begin(), data.end(), uint8_t{0});
    const std::string text(data.begin(), end);
    const CTKUrl record("", text);
    Navigate(&record, 1);
    return true;
}

void FrameNavigation::ShowInitialPage() {
    if (frame_.ShowStartPage())
        GoStartPage();
    else
        GoLastPosition();
}

bool FrameNavigation::GoStartPage() { return NavigateTo(kStartPageAddress, std::nullopt, 1); }

bool FrameNavigation::GoHome() {
    int32_t longitude = 0, latitude = 0, scale = 0;
    frame_.GetHomePosition(longitude, latitude, scale);
    const CTKUrl record("", longitude, latitude, scale);
    return Navigate(&record, 1);
}

bool FrameNavigation::GoLastPosition() {
    int32_t longitude = 0, latitude = 0, scale = 0;
    frame_.GetLastPosition(longitude, latitude, scale);
    const CTKUrl record("", longitude, latitude, scale);
    return Navigate(&record, 1);
}

bool FrameNavigation::GoToHistoryEntry(const std::function<std::optional<CTKUrl>()>& step) {
    const int current = history_.GetCurrent();
    const std::optional<CTKUrl> entry = step();
    if (!entry) return false;
    pageKept_ = false;
    const bool shown = Navigate(&*entry, 0);
    if (pageKept_) {
        history_.SetCurrent(current);
        frame_.requestIdleUpdate();
    }
    return shown;
}

bool FrameNavigation::GoBack() {
    return GoToHistoryEntry([this] { return history_.Back(); });
}

bool FrameNavigation::GoForward() {
    return GoToHistoryEntry([this] { return history_.Forward(); });
}

bool FrameNavigation::GoHistory(unsigned id) {
    return GoToHistoryEntry([this, id]() -> std::optional<CTKUrl> {
        if (id >= kHistoryBackBase && id < kHistoryForwardBase)
            return history_.Jump(id, kHistoryBackBase, kHistoryModeBack);
        if (id >= kHistoryForwardBase && id < kHistoryForwardBase + 12)
            return history_.Jump(id, kHistoryForwardBase, kHistoryModeForward);
        if (id >= kHistoryFullBase && id <= kHistoryFullLast)
            return history_.Jump(id, kHistoryFullBase, kHistoryModeFull);
        return std::nullopt;
    });
}

void FrameNavigation::FillHistoryMenu(QMenu* menu, unsigned baseId, int mode) const {
    history_.FillMenu(menu, baseId, mode,
                       [this](const CTKUrl& url) { return frame_.ViewSet().GetIcon(GetUrlKind(url.GetUrl())); });
}

void FrameNavigation::SetAddressText(const std::string& text, bool addToList) {
    const std::string trimmed = withoutLeadingBlanks(text);
    if (trimmed.empty())
        return;
    if (!errorPage_.empty()) {
        const QUrl url(QString::fromStdString(trimmed));
        const std::string named = url.isLocalFile() ? url.toLocalFile().toStdString() : trimmed;
        if (named == errorPage_) {
            errorPage_.clear();
            frame_.SyncAddressBar();
            return;
        }
    }
    addressText_ = trimmed;
    if (!addToList) {
        frame_.SyncAddressBar();
        return;
    }
    const bool listed = std::any_of(addressList_.begin(), addressList_.end(), [&](const std::string& entry) {
        return QString::fromStdString(entry).compare(QString::fromStdString(trimmed), Qt::CaseInsensitive) == 0;
    });
    if (!listed)
        addressList_.push_back(trimmed);
    frame_.SyncAddressBar();
}

void FrameNavigation::OnAddressGo() {
    const std::string text = withoutLeadingBlanks(addressText_);
    if (!text.empty())
        NavigateTo(text, std::nullopt, 1);
}

}  // namespace torvek
