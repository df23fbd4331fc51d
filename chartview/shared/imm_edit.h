#pragma once
// An edit field that controls the input method of its window. Mode 3 keeps every input method out
// of the field from its creation, at each focus, until it is destroyed; other modes leave the
// input method as Qt sets it.
#include <QLineEdit>

namespace chartview {

class CImmEdit : public QLineEdit {
public:
    static constexpr int kModeNoInputMethod = 3;

    explicit CImmEdit(int mode = kModeNoInputMethod, QWidget* parent = nullptr);
    int mode() const { return mode_; }

protected:
    void focusInEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void applyMode();

    int mode_;
};

}  // namespace chartview
