/*
 * Shows the spots a search found in a list window, with a floating tip describing the selected
 * one, and opens a spot in the map program or on the web or dials its number. Events of the list
 * control arrive in the handlers that Create connects. The handlers and commands fetch the
 * selected spot afresh through GetSelectedSpot, so no current spot is stored. The launcher and the
 * tip exist only after Create has succeeded. Closing the window just hides it, and the tip is
 * shown and hidden along with it.
 */
#include "desktop/glance/search_result_window.h"

#include "appservices/appservices_interfaces.h"
#include "appservices/spot_directory.h"
#include "desktop/glance/search_profiles.h"
#include "geostore/gdi/font_faces.h"
#include "platform/com/bstr.h"
#include "platform/com/class_registry.h"
#include "platform/com/safearray.h"
#include "platform/profile/app_profile.h"
#include "platform/ui/event_guard.h"
#include "platform/ui/message_box.h"
#include "platform/ui/runners.h"
#include "platform/ui/url_opener.h"
#include "programkit/coordinate_text.h"
#include "spotdirs/spotdirs_ids.h"

#include <QAction>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QPainter>
#include <QProcess>
#include <QScreen>

#include <algorithm>

namespace glance {

namespace {

constexpr const char* kSettingsSection = "Settings";
constexpr const char* kWebEntry = "ILikeTorvekWeb";
constexpr const char* kDialerCommandEntry = "DialerCommand";
constexpr const char* kEmptyDirectoryProgID = spotdirs::kEmptyDirectoryProgId;

// The restored rectangle of the stored placement, or the default one when none is stored; the
// show state is the owner's business (the windows start hidden).
void restorePlacement(QWidget* window, std::string_view entry, const QRect& first) {
    torvek::WindowPlacementRecord record;
    // QRect's right and bottom are the last pixel inside, while the record's lie one past it,
    // hence the + 1. The tip's default from (32, 128) to (271, 447) becomes 32, 128, 272, 448,
    // which is 240 x 320.
    record.rcNormalPosition = {first.left(), first.top(), first.right() + 1, first.bottom() + 1};
    record.LoadWindowPlacement(kQuickSearchSection, entry);
    QRect screen(0, 0, 1024, 768);
    if (QScreen* s = QGuiApplication::primaryScreen())
        screen = s->availableGeometry();
    const torvek::PlacementRect r = record.ClampedNormalPosition(screen.width(), screen.height());
    // A rectangle that is empty or inverted after clamping is replaced by the default, so the
    // window doesn't open without an area.
    if (r.right > r.left && r.bottom > r.top)
        window->setGeometry(r.left, r.top, r.right - r.left, r.bottom - r.top);
    else
        window->setGeometry(first);
}

// The padding lines up the colons in a fixed-pitch font where a full-width character takes two
// columns: 名称 is 4 columns plus 9 spaces, 名称ヨミ is 8 plus 5, both 13. A new label needs a count
// that reaches the same 13.
std::string label(const char* name, int spaces) { return std::string(name) + std::string(spaces, ' ') + ": "; }

}  // namespace

// One foreign character refuses the whole string, and a string without a digit is refused too:
// "+81 (3) 1234" passes, while "", "+-" and "12x" do not.
bool IsDialableNumber(const std::string& number) {
    bool digit = false;
    for (char c : number) {
        if (c >= '0' && c <= '9')
            digit = true;
        else if (c != '+' && c != '-' && c != ' ' && c != '(' && c != ')')
            return false;
    }
    return digit;
}

bool DefaultDialerBridge::Dial(const std::string& number) {
    if (!IsDialableNumber(number))
        return false;
    const QString command = QString::fromStdString(profile::GetProfileString(kSettingsSection, kDialerCommandEntry));
    if (!command.trimmed().isEmpty()) {
        // Splitting honours double quotes, so a program path with spaces can be given in quotes.
        // The number is appended as an argument of its own, so its spaces don't split it.
        QStringList args = QProcess::splitCommand(command);
        if (args.isEmpty())
            return false;
        const QString program = args.takeFirst();
        args << QString::fromStdString(number);
        // True means that the program was started, not that a call was made.
        return QProcess::startDetached(program, args);
    }
    // A tel: link carries no spaces; the other visual separators are allowed in it.
    std::string link = "tel:";
    // For example "(03) 1234-5678" becomes "tel:(03)1234-5678".
    for (char c : number)
        if (c != ' ')
            link += c;
    return ui::openUrl(link);
}

// ---- info tip

CInfoTipLabel::CInfoTipLabel(QWidget* parent) : QWidget(parent) {
    setObjectName(QString::number(kInfoTipLabelId));
    setAutoFillBackground(false);
}

void CInfoTipLabel::SetText(const QString& text) {
    text_ = text;
    update();
}

void CInfoTipLabel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), palette().color(QPalette::ToolTipBase));
    p.setPen(palette().color(QPalette::ToolTipText));
    p.setFont(font());
    // The rectangle reaches far to the right so that a long line runs on instead of breaking.
    const QRect area = rect().adjusted(0, 0, 1280, 0);
    p.drawText(area, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap | Qt::TextExpandTabs, text_);
}

QFont CInfoTipWnd::TipFont() {
    geostore::gdi::installJapaneseFaceSubstitutions();
    QFont font(QStringLiteral("ＭＳ ゴシック"));
    font.setPixelSize(12);
    font.setWeight(QFont::Normal);
    // SpotText pads its labels with spaces, so the colons line up only in a fixed-pitch face; the
    // hint asks for one if the named face is not found.
    font.setStyleHint(QFont::Monospace);
    return font;
}

// The customised frame asks for a title but no close button, so the user can't close the tip apart
// from the result window.
CInfoTipWnd::CInfoTipWnd() : QWidget(nullptr, Qt::Tool | Qt::WindowTitleHint | Qt::CustomizeWindowHint) {
    setWindowTitle(QString::fromUtf8(kInfoTipTitle));
    label_ = new CInfoTipLabel(this);
    label_->setFont(TipFont());
    label_->setGeometry(rect());
    restorePlacement(this, kInfoTipPlacementEntry, QRect(QPoint(32, 128), QPoint(271, 447)));
}

CInfoTipWnd::~CInfoTipWnd() {
    torvek::WindowPlacementRecord record;
    // The stored record is loaded first so that whatever Capture does not set is written back as
    // it was.
    record.LoadWindowPlacement(kQuickSearchSection, kInfoTipPlacementEntry);
    record.Capture(this);
    record.SaveWindowPlacement(kQuickSearchSection, kInfoTipPlacementEntry);
}

void CInfoTipWnd::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    label_->setGeometry(rect());
}

void CInfoTipWnd::SetText(const std::string& text) { label_->SetText(QString::fromStdString(text)); }

// Builds the whole text before returning it. An exception from one of the spot's getters is not
// caught here, so callers must be ready for it, as OnSelChanged is.
std::string CInfoTipWnd::SpotText(const SpotObjectDriver& spot) {
    std::string genre;
    const std::string code = spot.GetGenreCode();
    if (!code.empty()) {
        // The code table is made for the call; a table that cannot be made or does not know the
        // code leaves the genre out.
        if (auto info = com::tryCreateInstance<spotdir::ISpotCodeInfo>(kEmptyDirectoryProgID)) {
            com::Bstr name;
            com::Bstr bcode(code);
            if (com::SUCCEEDED(info->GetNameFromCode(bcode.get(), name.put())))
                genre = std::string(name.view());
        }
    }
    const std::pair<std::string, std::string> lines[] = {
        {label("名称", 9), spot.GetLabel()},
        {label("名称ヨミ", 5), spot.GetLabelPronounce()},
        {label("経度", 9), torvek::InternalFormatLongitude(spot.GetLongitude())},
        {label("緯度", 9), torvek::InternalFormatLatitude(spot.GetLatitude())},
        {label("郵便番号", 5), spot.GetZipCode()},
        {label("住所", 9), spot.GetAddress()},
        {label("住所ヨミ", 5), spot.GetAddressPronounce()},
        {label("電話", 9), spot.GetTel()},
        {label("ＦＡＸ", 7), spot.GetFax()},
        {label("ＵＲＬ", 7), spot.GetURL()},
        {label("メール", 7), spot.GetMail()},
        {label("備考", 9), spot.GetText()},
        {label("ジャンル", 5), genre},
    };
    std::string text;
    // The order of the table is the order on screen. A field without a value gives no line at all,
    // not an empty label.
    for (const auto& [name, value] : lines)
        if (!value.empty())
            text += name + value + "\r\n";
    return text;
}

void CInfoTipWnd::SetSpot(const SpotObjectDriver& spot) { SetText(SpotText(spot)); }

// ---- result window

CSearchResultListWnd::CSearchResultListWnd() : QWidget(nullptr, Qt::Window) {
    setWindowTitle(QString::fromUtf8(kResultWindowTitle));
}

CSearchResultListWnd::~CSearchResultListWnd() = default;

// A control that throws while being made and one that ends up without a widget are both reported
// as false. The list starts with an empty rectangle and gets the window's size at the end.
bool CSearchResultListWnd::Create() {
    try {
        list_.Create(this, QRect(), kResultListId);
        list_.SetHotTracking(false);
        list_.SetHoverSelect(false);
        list_.SetShowSelAlways(true);
    } catch (...) {
        return false;
    }
    if (!list_.Widget())
        return false;
    list_.Widget()->setGeometry(rect());
    return true;
}

void CSearchResultListWnd::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // A resize can arrive before Create has made the list, or after Create failed, and then there
    // is no widget to fit.
    if (QWidget* w = list_.Widget())
        w->setGeometry(rect());
}

void CSearchResultListWnd::SetSearchResult(com::IUnknown* container) { list_.SetCurrentContainer(container); }

bool CSearchResultListWnd::GetSelectedItems(com::Variant& items) const {
    // With nothing selected, the caller's variant is left untouched.
    if (GetSelectedItemCount() < 1)
        return false;
    items = list_.GetSelectedItems();
    return true;
}

int32_t CSearchResultListWnd::GetSelectedItemCount() const { return list_.GetSelectedItemCount(); }

// Succeeds only for a selection of exactly one spot; none, several, an unexpected variant or an
// exception all give false. The driver is attached as the last step, so on those early returns it
// is still as the caller passed it.
bool CSearchResultListWnd::GetSelectedSpot(SpotObjectDriver& spot) const {
    try {
        if (GetSelectedItemCount() != 1)
            return false;
        const com::Variant items = list_.GetSelectedItems();
        // VT_ARRAY is a flag combined with the element type, so it is tested as a bit and not by
        // comparing the whole type.
        if (!(items.vt & com::VT_ARRAY) || !items.parray)
            return false;
        // Works on a copy of the array, so that array and variant each release their own.
        const com::SafeArray array = com::SafeArray::copyOf(items.parray);
        if (array.size() < 1)
            return false;
        com::Ptr<com::IDispatch> first = array.at(0).toDispatch();
        if (!first)
            return false;
        spot.attach(std::move(first));
        return true;
    } catch (...) {
        return false;
    }
}

// SetDialer can replace this dialer, even with null; OnCommand treats a missing dialer as a failed
// dial.
CSearchResultListWndImpl::CSearchResultListWndImpl() : dialer_(std::make_unique<DefaultDialerBridge>()) {}

CSearchResultListWndImpl::~CSearchResultListWndImpl() = default;

// The list must come first, since the events are connected to its site. The launcher is required:
// without it the user is told and neither the tip nor the handlers are set up. The tip is made
// before the handlers are connected, so a selection event finds it.
bool CSearchResultListWndImpl::Create() {
    if (!CSearchResultListWnd::Create())
        return false;
    launcher_ = com::tryCreateInstance<appservices::IQuickLaunch>(
        appservices::kQuickLaunchProgId, com::CLSCTX_INPROC_SERVER | com::CLSCTX_INPROC_HANDLER | com::CLSCTX_LOCAL_SERVER);
    if (!launcher_) {
        ui::messageBox(kNoLauncherMessage);
        return false;
    }
    tip_ = std::make_unique<CInfoTipWnd>();
    if (control::ControlSite* site = GetListControl().Site()) {
        site->onEvent(-601, [this](control::EventArgs&) { OnDblClick(); });
        site->onEvent(1, [this](control::EventArgs&) { OnSelChanged(); });
        site->onEvent(2, [this](control::EventArgs& e) { OnContextMenu(e.value(0).toInt32(), e.value(1).toInt32()); });
    }
    return true;
}

void CSearchResultListWndImpl::closeEvent(QCloseEvent* event) {
    // Ignoring the event keeps the window and its results for the next show; hide() then brings
    // hideEvent, which takes the tip away as well.
    event->ignore();
    hide();
}

void CSearchResultListWndImpl::showEvent(QShowEvent* event) {
    CSearchResultListWnd::showEvent(event);
    if (tip_)
        tip_->show();
}

void CSearchResultListWndImpl::hideEvent(QHideEvent* event) {
    CSearchResultListWnd::hideEvent(event);
    if (tip_)
        tip_->hide();
}

bool CSearchResultListWndImpl::launchAt(bool web, const SpotObjectDriver& spot) {
    if (!launcher_)
        return false;
    try {
        const int32_t lon = spot.GetLongitude();
        const int32_t lat = spot.GetLatitude();
        // Starts as false, so a launcher that returns success without setting the answer counts as
        // a failure.
        com::VARIANT_BOOL ok = com::VARIANT_FALSE;
        const com::HRESULT hr = web ? launcher_->LaunchTorvekWeb(lon, lat, kSpotRealScale, &ok)
                                    : launcher_->LaunchTorvek(lon, lat, kSpotRealScale, &ok);
        return com::SUCCEEDED(hr) && ok != com::VARIANT_FALSE;
    } catch (...) {
        // A launcher that raises has started nothing; the caller decides whether to say so.
        return false;
    }
}

void CSearchResultListWndImpl::OnDblClick() {
    SpotObjectDriver spot;
    if (!GetSelectedSpot(spot))
        return;
    // The setting is read at each double click, so a change applies to the next one; without an
    // entry the default 0 opens the desktop program. The result is dropped, so unlike the menu
    // commands a failure here shows no message.
    launchAt(profile::GetProfileInt(kSettingsSection, kWebEntry, 0) != 0, spot);
}

void CSearchResultListWndImpl::OnSelChanged() {
    SpotObjectDriver spot;
    // With no spot or several selected, the tip goes on showing the last one.
    if (tip_ && GetSelectedSpot(spot)) {
        // A spot that cannot be read leaves the tip as it was.
        ui::guarded(ui::logAs("search results: the tip"), [&] {
            // The text is complete before the label is touched, so a getter that throws halfway
            // can't leave a partly filled tip.
            tip_->SetSpot(spot);
        });
    }
}

void CSearchResultListWndImpl::OnContextMenu(int x, int y) {
    QPoint at(x, y);
    // The pair (-1, -1) stands for a menu opened without a pointer position, as from the keyboard;
    // the menu then opens just inside the window's top left corner.
    if (x == -1 && y == -1)
        at = mapToGlobal(QPoint(5, 5));
    QMenu menu(this);
    menu.setObjectName(QString::number(kResultMenuId));
    const std::pair<int, const char*> items[] = {
        {ID_OPEN_TORVEK, "開く(&O)"}, {ID_OPEN_TORVEK_WEB, "TorvekWebで開く(&M)"}, {0, nullptr}, {ID_AUTO_DIAL, "オートダイヤラー(&A)"}};
    for (const auto& [id, text] : items) {
        // An entry without text marks the separator.
        if (!text) {
            menu.addSeparator();
            continue;
        }
        QAction* action = menu.addAction(QString::fromUtf8(text));
        // The command id travels in the action's data and comes back below, so OnCommand needs no
        // knowledge of the menu texts. The enabled state is worked out anew each time the menu
        // opens.
        action->setData(id);
        action->setEnabled(IsCommandEnabled(id));
    }
    if (QAction* chosen = ui::runMenu(menu, at))
        OnCommand(chosen->data().toInt());
}

// The two open commands are enabled whatever is selected; OnCommand does nothing for them unless
// one spot is selected. Dialling needs one spot with a number, and a number that can't be read
// counts as none.
bool CSearchResultListWndImpl::IsCommandEnabled(int id) const {
    switch (id) {
    case ID_OPEN_TORVEK:
    case ID_OPEN_TORVEK_WEB:
        return true;
    case ID_AUTO_DIAL: {
        SpotObjectDriver spot;
        try {
            return GetSelectedSpot(spot) && !spot.GetTel().empty();
        } catch (...) {
            return false;
        }
    }
    default:
        return false;
    }
}

// The return value tells whether the id belongs to this window, not whether the command worked: a
// failed launch or dial still returns true, after its message.
bool CSearchResultListWndImpl::OnCommand(int id) {
    if (id != ID_OPEN_TORVEK && id != ID_OPEN_TORVEK_WEB && id != ID_AUTO_DIAL)
        return false;
    SpotObjectDriver spot;
    if (!GetSelectedSpot(spot))
        return true;
    if (id == ID_OPEN_TORVEK || id == ID_OPEN_TORVEK_WEB) {
        const bool web = id == ID_OPEN_TORVEK_WEB;
        if (!launchAt(web, spot))
            ui::messageBox(web ? kBrowserFailedMessage : kOpenFailedMessage);
        return true;
    }
    std::string tel;
    try {
        tel = spot.GetTel();
    } catch (...) {
        // A spot that cannot give its number has none to dial.
        return true;
    }
    if (tel.empty())
        return true;
    // A number with anything but the characters of a phone number is never handed on.
    bool dialled = false;
    // A refused number or a missing dialer leaves dialled false and ends in the same message as a
    // failed dial. For example "03-1234 ext. 5" is refused for its letters, so the user sees the
    // message and the dialer is not called.
    if (IsDialableNumber(tel) && dialer_) {
        try {
            dialled = dialer_->Dial(tel);
        } catch (...) {
            // A dialer that throws dialled nothing, which the message below says.
            dialled = false;
        }
    }
    if (!dialled)
        ui::messageBox(kDialFailedMessage);
    return true;
}

}  // namespace glance
