#pragma once
// The quick search's result window (the spot list of a search's result container), the info tip
// beside it that shows every field of the selected spot, and the hand-over of a spot's phone
// number to a dialer.
#include "desktop/glance/control_wrappers.h"
#include "programkit/window_placement.h"

#include <QFont>
#include <QWidget>

#include <memory>
#include <string>

namespace appservices {
struct IQuickLaunch;
}

namespace glance {

inline constexpr int kResultListId = 11051;
inline constexpr int kInfoTipLabelId = 11025;
inline constexpr const char* kResultWindowTitle = "検索結果 - Glance";
inline constexpr const char* kInfoTipTitle = "インフォチップ";
inline constexpr const char* kInfoTipPlacementEntry = "InfoTip.WindowPlacement";
inline constexpr int32_t kSpotRealScale = 12500;

inline constexpr int ID_OPEN_TORVEK = 10006;
inline constexpr int ID_OPEN_TORVEK_WEB = 10007;
inline constexpr int ID_AUTO_DIAL = 10003;
inline constexpr int kResultMenuId = 304;

inline constexpr const char* kNoLauncherMessage = "QuickLaunchObjectの作成に失敗した。";
inline constexpr const char* kOpenFailedMessage =
    "アプリケーションの起動に失敗しました。Torvek のインストールを確認してください。";
inline constexpr const char* kBrowserFailedMessage =
    "標準のブラウザの起動に失敗しました。Web ブラウザの設定を確認してください。";
inline constexpr const char* kDialFailedMessage =
    "オートダイヤルに失敗しました。Windows 標準ダイヤラーが正しくセットアップされているか確認してください。";

// Hands a phone number to whatever dials on this desktop.
class DialerBridge {
public:
    virtual ~DialerBridge() = default;
    // True when the number was handed on. Only numbers IsDialableNumber accepts reach this.
    virtual bool Dial(const std::string& number) = 0;
};

// Digits, "+", "-", spaces and brackets, with at least one digit.
bool IsDialableNumber(const std::string& number);

// The dialer command of the profile ("Settings" / "DialerCommand") started with the number as its
// last argument, never through a shell; without a command, a "tel:" link opened by the desktop.
class DefaultDialerBridge : public DialerBridge {
public:
    bool Dial(const std::string& number) override;
};

class CInfoTipLabel : public QWidget {
public:
    explicit CInfoTipLabel(QWidget* parent = nullptr);
    void SetText(const QString& text);
    const QString& Text() const { return text_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString text_;
};

class CInfoTipWnd : public QWidget {
public:
    CInfoTipWnd();
    // Writes the tip's placement.
    ~CInfoTipWnd() override;

    virtual void SetText(const std::string& text);
    virtual void SetSpot(const SpotObjectDriver& spot);

    // The tip's text for a spot: the labelled lines of the fields that have a value.
    static std::string SpotText(const SpotObjectDriver& spot);

    CInfoTipLabel* Label() const { return label_; }
    static QFont TipFont();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    CInfoTipLabel* label_ = nullptr;
};

class CSearchResultListWnd : public QWidget {
public:
    CSearchResultListWnd();
    ~CSearchResultListWnd() override;

    // Makes the list control; false when it cannot be made.
    virtual bool Create();

    virtual CSdsList& GetListControl() { return list_; }
    virtual void SetSearchResult(com::IUnknown* container);
    virtual bool GetSelectedItems(com::Variant& items) const;
    virtual int32_t GetSelectedItemCount() const;
    virtual bool GetSelectedSpot(SpotObjectDriver& spot) const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    CSdsList list_;
};

class CSearchResultListWndImpl : public CSearchResultListWnd {
public:
    CSearchResultListWndImpl();
    ~CSearchResultListWndImpl() override;

    // Also makes the launcher ("QuickLaunchObjectの作成に失敗した。" and false without it) and the info tip.
    bool Create() override;

    // The list's events.
    void OnDblClick();
    void OnSelChanged();
    void OnContextMenu(int x, int y);

    // Commands 10003, 10006 and 10007: true when the id is one of them.
    bool OnCommand(int id);
    // Whether the command is enabled; false for another id.
    bool IsCommandEnabled(int id) const;

    void SetDialer(std::unique_ptr<DialerBridge> dialer) { dialer_ = std::move(dialer); }
    CInfoTipWnd* InfoTip() const { return tip_.get(); }

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    // Calls one launch method at the spot; false when it raised, failed or answered false.
    bool launchAt(bool web, const SpotObjectDriver& spot);

    com::Ptr<appservices::IQuickLaunch> launcher_;
    std::unique_ptr<CInfoTipWnd> tip_;
    std::unique_ptr<DialerBridge> dialer_;
};

}  // namespace glance
