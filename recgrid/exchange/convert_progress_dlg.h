#pragma once
// CConvertProgressDlg: the small modeless window an import or export shows while it runs on the
// user-interface thread: a bar from 0 to 100, a percentage and a line of text. It disables its
// owner while it is up, so that nothing else starts, and lets waiting non-input events (painting,
// timers) through at every step. The exchange tool uses the same class.
//
// All calls come from the user-interface thread. Only DestroyWindow (or the destructor) ends the
// window; Escape and the close button do nothing.
#include <memory>
#include <string>

class QWidget;

namespace recgrid {

class CConvertProgressDlg {
public:
    // The window's title; empty for "変換中".
    explicit CConvertProgressDlg(std::string title = {});
    // Enables the owner again when this window disabled it and is still up.
    ~CConvertProgressDlg();
    CConvertProgressDlg(const CConvertProgressDlg&) = delete;
    CConvertProgressDlg& operator=(const CConvertProgressDlg&) = delete;

    // Disables an enabled owner (remembering that) and shows the window centred on the desktop.
    // On failure the owner is enabled again and the answer is false; callers go on without it.
    bool Create(QWidget* owner);
    void SetText(const std::string& text);
    // Lets waiting events through, then moves the bar; answers the bar's previous position.
    int SetPos(int position);
    void DestroyWindow();

    // The window while it is up (null before Create and after DestroyWindow).
    QWidget* window() const;
    std::string percentText() const;
    std::string text() const;

    // Makes the next Create fail as a window that cannot be made.
    void failCreateForTests() { failCreate_ = true; }

    // The percentage shown for a position within the bounds: ((pos - lower) × 100 / (upper -
    // lower)); anything but exactly 100 taken modulo 100.
    static int percentFor(int position, int lower, int upper);

private:
    class Window;
    void enableOwnerAgain();

    std::string title_;
    int lower_ = 0;
    int upper_ = 100;
    int step_ = 1;
    int position_ = 0;
    std::unique_ptr<Window> window_;
    struct OwnerRef;
    std::unique_ptr<OwnerRef> owner_;
    bool disabledOwner_ = false;
    bool failCreate_ = false;
};

}  // namespace recgrid
