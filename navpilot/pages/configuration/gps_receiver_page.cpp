/*
 * Lets the user pick a GPS receiver plug-in, its serial port and its datum, and connects the
 * choice. Entering the page lists the receiver classes that can be created; each change of
 * selection makes a short-lived object to ask what it supports, which enables or disables the port
 * button and the datum box. "選択" connects at once, whereas "完了" connects only if the receiver or
 * port has not been tried yet, then stores and applies the datum and leaves. The receiver class is
 * stored only after a successful connection, while the port is stored as soon as its dialog is
 * accepted.
 */
#include "navpilot/pages/configuration/gps_receiver_page.h"

#include "navpilot/core/gps_device.h"
#include "navpilot/core/position_filter.h"
#include "navpilot/pages/navigation/navigation_common.h"
#include "navpilot/shell/page_keys.h"
#include "navpilot/shell/page_site.h"
#include "platform/com/bstr.h"
#include "platform/com/class_registry.h"
#include "platform/ui/message_box.h"
#include "platform/ui/runners.h"
#include "positioning/common/positioning_interfaces.h"
#include "positioning/common/receiver_port.h"
#include "programkit/category_helpers.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QListWidget>
#include <QLoggingCategory>
#include <QVBoxLayout>

#include <algorithm>
#include <charconv>
#include <exception>
#include <string>
#include <string_view>

namespace navpilot {

namespace {

Q_LOGGING_CATEGORY(lcReceiverPage, "torvek.navpilot.receiverpage", QtInfoMsg)

// A fresh plug-in object of the class: made with every class context and asked for the contract;
// none when either fails.
com::Ptr<positioning::IPositioningDevice> makeReceiver(const com::CLSID& clsid) {
    com::Ptr<positioning::IPositioningDevice> device;
    if (com::FAILED(com::CoCreateInstance(clsid, nullptr, com::CLSCTX_ALL, positioning::IPositioningDevice::iid,
                                          device.putVoid())))
        return nullptr;
    return device;
}

// A receiver that fails to give its name yields an empty string; it is still listed, with a blank
// entry.
std::string nameOf(positioning::IPositioningDevice& device) {
    com::Bstr name;
    if (com::FAILED(device.get_DeviceName(name.put()))) return std::string();
    return name.str();
}

void tell(const char* text) { ui::messageBox(text, ui::Buttons::Ok); }

}  // namespace

// Finds the abilities by asking for the optional interfaces, without starting the device. The
// smart pointers release the references the queries add. A receiver with both interfaces returns
// kCanDetect | kCanChooseDatum; null or a receiver with neither returns 0.
int32_t ReceiverCapabilities(com::IUnknown* device) {
    if (!device) return 0;
    int32_t mask = 0;
    com::Ptr<positioning::IDeviceDetect> detect;
    if (com::SUCCEEDED(device->QueryInterface(positioning::IDeviceDetect::iid, detect.putVoid())) && detect)
        mask |= kCanDetect;
    com::Ptr<positioning::ISourceGeodeticSystem> datum;
    if (com::SUCCEEDED(device->QueryInterface(positioning::ISourceGeodeticSystem::iid, datum.putVoid())) && datum)
        mask |= kCanChooseDatum;
    return mask;
}

// ---- the template

PageTemplate Configuration01Template() {
    // This page has more controls than the other settings pages, so its anchor and buttons sit
    // lower: the reset button ends at 224 + 24 = 248, the anchor is at 252, and the bottom buttons
    // end at 290 of 300.
    PageTemplate t{kPageDesignWidth, 300, {}};
    t.items = {
        {kPageTitleId, PageItemKind::Static, "ＧＰＳアンテナ設定", 0, 0, kPageDesignWidth, 28},
        {kPageTextId, PageItemKind::Static, "使用するＧＰＳアンテナを選択してください。", 8, 30, kPageBodyWidth, 32},
        {kReceiverListId, PageItemKind::List, "", 8, 64, kPageBodyWidth, 52},
        {kSelectReceiverId, PageItemKind::Button, "選択", 8, 120, 68, 26},
        {kPortButtonId, PageItemKind::Button, "ポート", 80, 120, 68, 26},
        {kWgs84CheckId, PageItemKind::Button, "WGS84測地系", 8, 148, 140, 22, kItemCheckBox},
        {kResetTextId, PageItemKind::Static,
         "ＧＰＳアンテナを初期化します。\n長い間測位が開始されない場合に行ってください。", 8, 172, kPageBodyWidth, 50},
        {kResetButtonId, PageItemKind::Button, "リセット", 8, 224, 68, 24},
        {kLayoutAnchorId, PageItemKind::Static, "", 0, 252, kPageDesignWidth, 2},
        {kBackButtonId, PageItemKind::Button, "< 戻る(&B)", kPageBackX, 260, 68, 30},
        {kNextButtonId, PageItemKind::Button, "完了", kPageForwardX, 260, 68, 30},
    };
    return t;
}

// ---- the port dialog

CGpsPortDialog::CGpsPortDialog(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QString::fromUtf8(kPortDialogCaption));
    // The combo box, the buttons and the layout are children of the dialog, which deletes them.
    // The list stays empty until Run fills it.
    ports_ = new QComboBox(this);
    ports_->setProperty("controlId", kPortListId);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Cancel)->setText(QString::fromUtf8("キャンセル"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(ports_);
    layout->addWidget(buttons);
}

void CGpsPortDialog::fill() {
    // Clearing and filling the box emit currentIndexChanged, which would overwrite chosen_ along
    // the way. Cutting the connection first prevents that, and also keeps a second Run from
    // connecting twice.
    ports_->disconnect(this);
    ports_->clear();
    choices_ = positioning::ListSerialPortChoices(port_);
    int selected = -1;
    for (const positioning::SerialPortChoice& choice : choices_) {
        // The count before the entry is added is the index it will get. With port_ = 3 and entries
        // numbered 1, 3 and 4, the count is 1 at the second entry, so selected becomes 1. The test
        // port_ > 0 keeps an unset port from matching an entry without a number, and the first
        // match wins.
        if (choice.number == port_ && port_ > 0 && selected < 0) selected = ports_->count();
        ports_->addItem(QString::fromStdString(choice.label));
    }
    // A list without the port's entry shows nothing chosen rather than another port.
    ports_->setCurrentIndex(selected);
    // Set by hand, since the signal is connected only on the next line.
    chosen_ = selected;
    connect(ports_, &QComboBox::currentIndexChanged, this, [this](int index) { chosen_ = index; });
}

int CGpsPortDialog::Run() {
    fill();
    // The port changes only on OK with a valid entry chosen. Accepting with nothing chosen returns
    // Accepted and leaves port_ as it was, so callers must compare the ports to learn whether
    // anything changed.
    const int result = ui::runDialog(*this);
    // A device plugged in that no number names yet gets its number when it is taken.
    if (result == QDialog::Accepted && chosen_ >= 0 && static_cast<size_t>(chosen_) < choices_.size()) {
        const int32_t n = positioning::NumberPortChoice(choices_[static_cast<size_t>(chosen_)], port_);
        // A result of zero or less means that no number could be given, and the earlier port
        // stays.
        if (n > 0) port_ = n;
    }
    return result;
}

// ---- the page

CConfiguration01::CConfiguration01(CPageSite* site, QObject* owner)
    : CConfigurationCommon(site, kConfiguration01PageId, Configuration01Template(), owner) {}

bool CConfiguration01::CreatePage(QWidget* parent, const PageRect& rect, int32_t controlId) {
    if (!CConfigurationCommon::CreatePage(parent, rect, controlId)) return false;
    if (auto* list = qobject_cast<QListWidget*>(GetItem(kReceiverListId)))
        QObject::connect(list, &QListWidget::itemSelectionChanged, list, [this] { UpdateButtons(); });
    return true;
}

bool CConfiguration01::OnEnterPage(CPageTransitionData* incoming) {
    CConfigurationCommon::OnEnterPage(incoming);
    untried_ = false;
    LayOutPage({kReceiverListId, kResetTextId});

    // The buffer is given its full size first, because the search writes into it directly; it is
    // then cut to the count found, with a negative count taken as none.
    std::vector<com::CLSID> found(kMaxReceiverClasses);
    const int32_t count =
        torvek::FindCategoryClasses(positioning::CATID_PositioningDevice, found.data(), kMaxReceiverClasses);
    found.resize(static_cast<size_t>(std::max(count, 0)));
    classes_ = std::move(found);

    const PageDataObjects* data = GetSite() ? GetSite()->dataObjects : nullptr;
    if (auto* list = qobject_cast<QListWidget*>(GetItem(kReceiverListId))) {
        // Clearing the list and setting the row would otherwise run UpdateButtons in between,
        // making receivers for half-finished states. The single call at the end of the method
        // replaces those signals.
        const QSignalBlocker quiet(list);
        list->clear();
        for (size_t i = 0; i < classes_.size(); ++i) {
            com::Ptr<positioning::IPositioningDevice> device = makeReceiver(classes_[i]);
            // Classes that cannot be created stay in classes_ but get no row, so row and class
            // index can differ. With three classes of which the second fails, rows 0 and 1 carry
            // the indices 0 and 2; this is why each row stores its index.
            if (!device) continue;
            auto* entry = new QListWidgetItem(QString::fromStdString(nameOf(*device)), list);
            entry->setData(Qt::UserRole, static_cast<int>(i));
        }
        // Stays -1 when the stored class is not listed, which leaves no row current instead of
        // suggesting another receiver.
        int stored = -1;
        if (data) {
            for (int row = 0; row < list->count() && stored < 0; ++row)
                if (classes_[static_cast<size_t>(list->item(row)->data(Qt::UserRole).toInt())] == data->deviceClass)
                    stored = row;
        }
        list->setCurrentRow(stored);
    }
    if (auto* check = qobject_cast<QAbstractButton*>(GetItem(kWgs84CheckId)))
        check->setChecked(data && data->wgs84Datum);
    UpdateButtons();
    return true;
}

// Returns true for each id the page knows, even when the action fails or is cancelled, so such a
// click is not passed on as unhandled.
bool CConfiguration01::OnCommand(int32_t id) {
    switch (id) {
    case kSelectReceiverId: OnSelect(); return true;
    case kPortButtonId: OnPort(); return true;
    case kResetButtonId: OnReset(); return true;
    case kNextButtonId: OnDone(); return true;
    case kBackButtonId: GoBack(); return true;
    case kWgs84CheckId: return true;  // the box toggles itself
    default: return false;
    }
}

// Writes to clsid only when it returns true. The class is found through the index kept in the row,
// never through the row number.
bool CConfiguration01::selectedClass(com::CLSID* clsid) const {
    const auto* list = qobject_cast<QListWidget*>(GetItem(kReceiverListId));
    const QListWidgetItem* entry = list ? list->currentItem() : nullptr;
    // A list can have a current item that is not selected, after a deselection for example; that
    // counts as no choice.
    if (!entry || !entry->isSelected()) return false;
    const int index = entry->data(Qt::UserRole).toInt();
    if (index < 0 || static_cast<size_t>(index) >= classes_.size()) return false;
    *clsid = classes_[static_cast<size_t>(index)];
    return true;
}

// Gives the classes in row order, without those that could not be created.
std::vector<com::CLSID> CConfiguration01::GetListedClasses() const {
    std::vector<com::CLSID> listed;
    if (const auto* list = qobject_cast<QListWidget*>(GetItem(kReceiverListId)))
        for (int row = 0; row < list->count(); ++row)
            listed.push_back(classes_[static_cast<size_t>(list->item(row)->data(Qt::UserRole).toInt())]);
    return listed;
}

void CConfiguration01::UpdateButtons() {
    com::CLSID clsid;
    int32_t mask = 0;
    // The object made here serves only the query and is released at the end of the block. With no
    // selection, or a receiver that cannot be made, the mask is 0: the port button is enabled and
    // the datum box disabled.
    if (selectedClass(&clsid)) {
        com::Ptr<positioning::IPositioningDevice> device = makeReceiver(clsid);
        mask = ReceiverCapabilities(device.get());
    }
    // A receiver that detects itself needs no port from the user, so the button is enabled only
    // for the others.
    if (QWidget* port = GetItem(kPortButtonId)) port->setEnabled((mask & kCanDetect) == 0);
    if (QWidget* check = GetItem(kWgs84CheckId)) {
        check->setEnabled((mask & kCanChooseDatum) != 0);
        check->repaint();
    }
}

void CConfiguration01::OnSelect() { connectSelected(); }

// Returns true only when the client is connected and the class stored. Each failure shows its own
// message, so callers need not report anything.
bool CConfiguration01::connectSelected() {
    com::CLSID clsid;
    if (!selectedClass(&clsid)) {
        tell(kChooseReceiverText);
        return false;
    }
    // -1 is what Connect gets for a receiver that finds its device by itself; any other receiver
    // gets the stored port.
    int32_t port = -1;
    {
        // The inner block ends the life of this trial object before the client connects, so that
        // it cannot hold on to the device meanwhile.
        com::Ptr<positioning::IPositioningDevice> device = makeReceiver(clsid);
        if (!device) {
            tell(kNoComponentText);
            return false;
        }
        com::Ptr<positioning::IDeviceDetect> detect;
        if (com::SUCCEEDED(device->QueryInterface(positioning::IDeviceDetect::iid, detect.putVoid())) && detect) {
            // A plug-in that says nothing has found nothing.
            int32_t status = 0;
            // A status below 1 counts as not found even when the call itself succeeds.
            if (com::FAILED(detect->Detect(&status)) || status < 1) {
                tell(kReceiverNotFoundText);
                return false;
            }
        } else if (const PageDataObjects* data = GetSite() ? GetSite()->dataObjects : nullptr) {
            port = data->comPort;
        }
    }
    PageSystemObjects* system = GetSite() ? GetSite()->systemObjects : nullptr;
    PageDataObjects* data = GetSite() ? GetSite()->dataObjects : nullptr;
    CGpsDevice* client = system ? system->gpsDevice : nullptr;
    // Checked before Disconnect, so that a missing client or data block changes nothing.
    if (!client || !data) {
        tell(kReceiverNotStartedText);
        return false;
    }
    // The old connection is closed before the class changes. If the new one fails, the client gets
    // the stored class id back, and data->deviceClass has not been touched, so the two agree
    // again.
    client->Disconnect();
    client->SetDeviceClassId(clsid);
    if (!client->Connect(port)) {
        client->SetDeviceClassId(data->deviceClass);
        tell(kReceiverNotStartedText);
        return false;
    }
    // The position filter is asked to start over, so that positions from the earlier receiver do
    // not affect the new one.
    if (system->positionFilter) system->positionFilter->RequestReset();
    data->deviceClass = clsid;
    untried_ = false;
    return true;
}

void CConfiguration01::OnPort() {
    PageDataObjects* data = GetSite() ? GetSite()->dataObjects : nullptr;
    if (!data) return;
    CGpsPortDialog dialog(GetWindow());
    dialog.SetPort(data->comPort);
    if (dialog.Run() != QDialog::Accepted) return;
    // Must come before the assignment, after which the two ports would be equal. Accepting the
    // same port again does not call for a new connection.
    if (dialog.GetPort() != data->comPort) untried_ = true;
    // Stored without waiting for "完了", because connectSelected reads the port from the data block.
    data->comPort = dialog.GetPort();
}

void CConfiguration01::OnReset() {
    CGpsDevice* client = GetSite() && GetSite()->systemObjects ? GetSite()->systemObjects->gpsDevice : nullptr;
    // Only a failed reset is reported; without a client the button does nothing.
    if (client && !client->ResetDevice()) tell(kResetFailedText);
}

void CConfiguration01::OnDone() {
    // A receiver or port chosen on the page but not yet tried with "選択" is connected now, as the
    // user expects of "完了"; when it cannot be, the page stays and says why.
    com::CLSID clsid;
    const PageDataObjects* stored = GetSite() ? GetSite()->dataObjects : nullptr;
    // selectedClass has to run before the comparison, since it fills clsid. With the stored
    // receiver selected and no new port, no connection is made. With a new port but no receiver
    // selected, connectSelected asks for one and the page stays.
    if ((untried_ || (selectedClass(&clsid) && stored && !(clsid == stored->deviceClass))) && !connectSelected())
        return;
    PageSystemObjects* system = GetSite() ? GetSite()->systemObjects : nullptr;
    PageDataObjects* data = GetSite() ? GetSite()->dataObjects : nullptr;
    const auto* check = qobject_cast<QAbstractButton*>(GetItem(kWgs84CheckId));
    const bool wgs84 = check && check->isChecked();
    // Reached only once any needed connection has succeeded, so a page that stays open has not
    // changed the stored datum.
    if (data) data->wgs84Datum = wgs84;
    if (system && system->gpsDevice) {
        try {
            system->gpsDevice->SetDatum(wgs84 ? kDatumWgs84 : kDatumTokyo);
        } catch (const std::exception& e) {
            // The setting is kept; the receiver reports on its own datum until the next start.
            qCWarning(lcReceiverPage) << "receiver datum:" << e.what();
        }
    }
    // The same place has different coordinates on the Tokyo datum and on WGS84, so the filter
    // starts afresh instead of mixing positions from both.
    if (system && system->positionFilter) system->positionFilter->RequestReset();
    PostUserMessage(keys::kEnterNavigationMessage);
}

}  // namespace navpilot
