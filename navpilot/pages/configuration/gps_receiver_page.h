#pragma once
// "CONFIGURATION01": the GPS receiver. The list shows the positioning-device plug-ins installed in
// their category; "選択" tries the chosen one and, when it answers, connects the positioning client
// to it at once and stores its class; "ポート" asks for the serial port of plug-ins that cannot find
// their receiver themselves; "リセット" resets the connected receiver; "完了" first connects a
// receiver or port chosen but not yet tried (staying on the page when that fails), then stores
// the WGS-84 flag and hands the datum to the running connection. Every look at a plug-in makes a fresh object
// and lets it go again: the page keeps none, so the running connection is the only one held.
#include "navpilot/pages/configuration/configuration_common.h"

#include "platform/com/guid.h"
#include "positioning/common/receiver_port.h"

#include <QDialog>

#include <cstdint>
#include <vector>

class QComboBox;

namespace navpilot {

inline constexpr const char* kConfiguration01PageId = "CONFIGURATION01";

inline constexpr int32_t kReceiverListId = 1180;
inline constexpr int32_t kSelectReceiverId = 1129;
inline constexpr int32_t kPortButtonId = 1130;
inline constexpr int32_t kWgs84CheckId = 1209;
inline constexpr int32_t kResetTextId = 1176;
inline constexpr int32_t kResetButtonId = 1005;
inline constexpr int32_t kPortListId = 1190;

// The most plug-in classes the page lists.
inline constexpr uint32_t kMaxReceiverClasses = 256;

// What a plug-in object can do beyond the contract.
inline constexpr int32_t kCanDetect = 1;       // it finds its receiver's port itself
inline constexpr int32_t kCanChooseDatum = 2;  // it reports on the datum it is told

inline constexpr const char* kChooseReceiverText = "使用するＧＰＳアンテナをリストから選択してください。";
inline constexpr const char* kNoComponentText = "選択したコンポーネントがありません。";
inline constexpr const char* kReceiverNotFoundText =
    "選択したＧＰＳアンテナが見つかりません。\nＧＰＳアンテナの接続が正常に行われているかを確認してください。";
inline constexpr const char* kReceiverNotStartedText =
    "ＧＰＳアンテナの初期化ができません。\nＧＰＳアンテナの設定が正常に行われているかを確認してください。";
inline constexpr const char* kResetFailedText = "リセットに失敗しました。";
inline constexpr const char* kPortDialogCaption = "ＧＰＳアンテナのポート番号設定";

PageTemplate Configuration01Template();

// The serial port of a receiver: the ports a user can choose (positioning::ListSerialPortChoices:
// the port table's, the numbered devices, the one in use, the USB serial devices plugged in) by
// the names they go by, the one of the port given selected. OK takes the entry picked, giving a
// device plugged in its number; the caller keeps the port only on OK.
class CGpsPortDialog : public QDialog {
public:
    explicit CGpsPortDialog(QWidget* parent = nullptr);

    void SetPort(int32_t port) { port_ = port; }
    int32_t GetPort() const { return port_; }
    QComboBox* GetPortList() const { return ports_; }

    // Fills the list and runs the dialog modally; the dialog's result.
    int Run();

private:
    void fill();

    QComboBox* ports_ = nullptr;
    std::vector<positioning::SerialPortChoice> choices_;
    int chosen_ = -1;
    int32_t port_ = 1;
};

class CConfiguration01 : public CConfigurationCommon {
public:
    CConfiguration01(CPageSite* site, QObject* owner);

    bool CreatePage(QWidget* parent, const PageRect& rect, int32_t controlId) override;
    // Lists the installed plug-ins, selects the stored one, shows the WGS-84 flag.
    bool OnEnterPage(CPageTransitionData* incoming) override;
    bool OnCommand(int32_t id) override;

    void OnSelect();
    void OnPort();
    void OnReset();
    void OnDone();
    // Enables "ポート" and "WGS84測地系" by what the selected plug-in can do.
    void UpdateButtons();

    // The listed classes, in list order.
    std::vector<com::CLSID> GetListedClasses() const;

private:
    // The class of the selected entry; false without a selection.
    bool selectedClass(com::CLSID* clsid) const;
    // "選択": connects the client to the selected plug-in (at the stored port); false, after
    // saying why, when it cannot.
    bool connectSelected();

    std::vector<com::CLSID> classes_;
    bool untried_ = false;  // a port was chosen since the client last connected on this page
};

// The capability mask of a plug-in object (kCanDetect, kCanChooseDatum); 0 for none.
int32_t ReceiverCapabilities(com::IUnknown* device);

}  // namespace navpilot
