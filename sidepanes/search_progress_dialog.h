#pragma once
// The search band's progress window, and the status callback of every search it runs. A search
// runs on the user-interface thread; the callback keeps the window and its Cancel button usable by
// processing the pending events whenever the directory reports. The callback's count is fixed:
// the band owns it.
#include "appservices/spot_directory.h"

#include <QPointer>

#include <functional>
#include <memory>
#include <string>

class QDialog;
class QLabel;
class QProgressBar;
class QPushButton;
class QWidget;

namespace sidepanes {

inline constexpr int kSearchProgressDialogId = 229;
inline constexpr int kSearchStatusTextId = 205;
inline constexpr int kSearchProgressBarId = 206;
inline constexpr const char* kSearchProgressCaption = "検索中...";
inline constexpr const char* kSearchCancelText = "キャンセル";
inline constexpr const char* kSearchErrorText = "エラーが発生しました";

class SearchProgressDialog : public spotdir::ISpotSearchStatusCallback {
public:
    // `mainWindow` (may be null) gives the window to centre on; it is asked each time the window shows.
    explicit SearchProgressDialog(std::function<QWidget*()> mainWindow);
    ~SearchProgressDialog();
    SearchProgressDialog(const SearchProgressDialog&) = delete;
    SearchProgressDialog& operator=(const SearchProgressDialog&) = delete;

    // IUnknown, with a fixed count.
    com::HRESULT QueryInterface(com::REFIID riid, void** out) override;
    uint32_t AddRef() override { return 1; }
    uint32_t Release() override { return 1; }

    // ISpotSearchStatusCallback
    com::HRESULT OnStartSearching(uint32_t reserved, spotdir::ISpotSearching* searching) override;
    com::HRESULT OnProgress(uint32_t progress, uint32_t progressMax, uint32_t statusCode,
                            com::BSTR statusText) override;
    com::HRESULT OnStopSearching(com::HRESULT result, com::BSTR errorText) override;

    // Whether a stop shows its error text in a message box (the band turns this off: the results
    // page shows it).
    void setMessageBoxes(bool on) { messageBoxes_ = on; }
    // Called with 1 when a search completes, with 0 when one stops.
    void setOwnerCallback(std::function<void(int)> callback) { owner_ = std::move(callback); }
    // The text of the last start or stop report ("" after a start).
    const std::string& errorText() const { return errorText_; }
    // Forgets the reports of an earlier search.
    void clearErrorText() { errorText_.clear(); }
    void hide();

    // The Cancel button: stops the running search once; afterwards it does nothing.
    void cancel();
    bool holdsSearching() const { return static_cast<bool>(searching_); }

    QDialog* dialog() const { return dialog_; }
    QLabel* statusText() const { return status_; }
    QProgressBar* progressBar() const { return progress_; }
    QPushButton* cancelButton() const { return cancel_; }

private:
    void releaseSearching();
    static void processPendingEvents();

    std::function<QWidget*()> mainWindow_;
    QPointer<QDialog> dialog_;
    QLabel* status_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QPushButton* cancel_ = nullptr;
    com::Ptr<spotdir::ISpotSearching> searching_;
    std::string errorText_;
    bool messageBoxes_ = true;
    std::function<void(int)> owner_;
};

}  // namespace sidepanes
