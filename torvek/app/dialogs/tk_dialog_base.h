#pragma once
// The drop-down picker window: a small modal pop-up shown beside a button (an anchor rectangle in
// screen coordinates), kept inside the desktop vertically and always at the anchor's left. It
// takes the mouse when it becomes active, passes presses and releases inside it to the control it
// hosts, moves and right presses always, and ends as cancelled on a press outside it.
//
//   CColorPickerPopup popup;                       // a derived pop-up hosts its control
//   popup.m_value = current;
//   if (popup.ShowAt(r.left(), r.top(), r.right() + 1, r.bottom() + 1, true) == QDialog::Accepted) use(popup.m_value);
#include <QDialog>
#include <QEvent>
#include <QPointer>

namespace torvek {

class CTKDialogBase : public QDialog {
public:
    CTKDialogBase(int templateId, QWidget* parent = nullptr);
    ~CTKDialogBase() override;

    int templateId() const { return templateId_; }

    // Remembers the anchor (right and bottom exclusive) and the preference, initialises the dialog
    // and runs it modally: the modal result, -1 when the dialog could not be made.
    int ShowAt(int left, int top, int right, int bottom, bool belowFirst);

    // Where a window of `size` goes beside the anchor within `desktop` (right and bottom exclusive,
    // as the anchor). Below first: above when the bottom would reach the desktop's bottom. Above
    // first: above only when the top stays below the desktop's top.
    static QPoint ComputePosition(const QRect& anchor, bool belowFirst, const QSize& size, const QRect& desktop);
    // The position the last initialisation computed.
    QPoint position() const { return position_; }
    QWidget* hostedControl() const { return control_; }

protected:
    // Places the window at the anchor on the desktop of the anchor's screen. Answers that the
    // framework may set the focus.
    virtual bool OnInitDialog();
    // The control that receives the mouse input; it covers the dialog.
    void setHostedControl(QWidget* control);
    // Ends the dialog with `result`; during initialisation the modal run is then never entered
    // and ShowAt answers the result at once.
    void EndDialog(int result);

    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void leftButton(QMouseEvent* event, QEvent::Type asType);
    void forward(QMouseEvent* event, QEvent::Type asType);

    int templateId_;
    QRect anchor_;
    bool belowFirst_ = true;
    QPoint position_;
    QPointer<QWidget> control_;
    bool initialising_ = false;
    bool endedInInit_ = false;
    int initResult_ = 0;
    bool forwarding_ = false;
};

}  // namespace torvek
