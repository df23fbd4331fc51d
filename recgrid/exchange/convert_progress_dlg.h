#pragma once
// CConvertProgressDlg: the small modeless window an import or export shows while it runs on the
// user-interface thread: a bar from 0 to 100, a percentage, the time left and a line of text, and
// for a run that can stop early a Cancel button. It disables its owner while it is up, so that
// nothing else starts, and lets waiting events through as the run goes on: painting and timers,
// and for a cancellable run its own input (the Cancel button), input meant for any other window
// being dropped meanwhile; without Cancel all input waits. The exchange tool uses the same class.
//
// All calls come from the user-interface thread. Only DestroyWindow (or the destructor) ends the
// window; Escape and the close button do nothing. Cancel only records the request: the run reads
// cancelled() after each step and ends itself.
#include <chrono>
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

    // Before Create: the window offers Cancel (off unless set).
    void SetCancellable(bool on) { cancellable_ = on; }
    // Disables an enabled owner (remembering that) and shows the window centred on the desktop.
    // On failure the owner is enabled again and the answer is false; callers go on without it.
    bool Create(QWidget* owner);
    void SetText(const std::string& text);
    // Moves the bar, then lets waiting events through (the new position painted among them);
    // answers the bar's previous position. The events are let through when the position changes,
    // and otherwise at least every kPumpInterval, so a step costs next to nothing while Cancel
    // still answers at once.
    int SetPos(int position);
    void DestroyWindow();
    // Whether the user pressed Cancel since Create.
    bool cancelled() const { return cancelled_; }
    // A cancellable run that shows a message box of its own mid-run lets all input through while
    // the box is up (true), else the box could not be answered; false closes the gate again.
    void SetOtherInputAllowed(bool allowed);

    // The window while it is up (null before Create and after DestroyWindow).
    QWidget* window() const;
    std::string percentText() const;
    std::string text() const;
    std::string timeLeftText() const;

    // The time-left line for what is done of the run (a position within the bounds) after the
    // time it has taken: empty until a step has been made and half a second has passed.
    static std::string timeLeftFor(int position, int lower, int upper, std::chrono::milliseconds elapsed);
    static constexpr std::chrono::milliseconds kPumpInterval{100};

    // Makes the next Create fail as a window that cannot be made.
    void failCreateForTests() { failCreate_ = true; }

    // The percentage shown for a position within the bounds: ((pos - lower) × 100 / (upper -
    // lower)); anything but exactly 100 taken modulo 100.
    static int percentFor(int position, int lower, int upper);

private:
    class Window;
    class InputGate;
    void enableOwnerAgain();
    void pump();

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
    bool cancellable_ = false;
    bool cancelled_ = false;
    std::unique_ptr<InputGate> gate_;
    // When the current phase began (the bar last moved back) and when events were last let through.
    std::chrono::steady_clock::time_point phaseStart_{};
    std::chrono::steady_clock::time_point lastPump_{};
};

}  // namespace recgrid
