#pragma once
// CHotKeyDialog: captures the user-defined key of one hot-key profile. Every key pressed in the
// dialog is taken first: F1 to F9 and F11, with Ctrl and Shift as held, become the new key and
// enable OK when no other profile uses them; any other key (F10 and F12 too) only disables OK, so
// Enter never confirms a key by accident. The dialog works on its own copies of the two sets.
#include "desktop/glance/hot_keys.h"

#include <QDialog>

class QLabel;
class QPushButton;

namespace glance {

class CHotKeyDialog : public QDialog {
public:
    CHotKeyDialog(int profileIndex, const HotKeyProfileSet& hotKeys, const HotKeyProfileSet& customHotKeys,
                  QWidget* parent = nullptr);

    // The key captured last: modifiers and virtual key, no name.
    const HotKeyProfile& NewKey() const { return newKey_; }
    QString CurrentKeyText() const;
    QString NewKeyText() const;
    bool OkEnabled() const;

    // Takes a key press as capture does (virtual key, MOD_CONTROL / MOD_SHIFT bits).
    void CaptureKey(int32_t virtualKey, int32_t modifiers);
    bool IsHotKeyFree(int32_t modifiers, int32_t virtualKey) const;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    int profileIndex_;
    HotKeyProfileSet hotKeys_;
    HotKeyProfileSet customHotKeys_;
    HotKeyProfile newKey_;
    QLabel* currentKey_ = nullptr;
    QLabel* newKeyText_ = nullptr;
    QPushButton* ok_ = nullptr;
};

}  // namespace glance
