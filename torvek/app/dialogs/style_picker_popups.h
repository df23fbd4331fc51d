#pragma once
// The style pickers the map view drops under its toolbar buttons: a colour, a fill pattern and a
// line width. Each pop-up hosts one picker control over its whole area, gives it the caller's value
// and ends with OK as soon as the user picks something; a press outside cancels it and the caller
// ignores the value.
//
// Colour values keep red, green and blue in the low 24 bits (red lowest); bit 24 set means
// transparent (no colour).
#include "platform/com/dispatch.h"
#include "torvek/app/dialogs/tk_dialog_base.h"

#include <cstdint>
#include <memory>

namespace control {
class ControlSite;
}

namespace torvek {

inline constexpr uint32_t kTransparentColorBit = 0x01000000;

// What a pop-up's template holds: its size in dialog units and its one control.
struct PickerTemplate {
    int id;
    int width;
    int height;
    int controlId;
    com::CLSID control;
};

// The three pop-ups' shared part: the template's control made, its dispatch held until the pop-up
// is destroyed, and its events sunk by dispatch id.
class CPickerPopupBase : public CTKDialogBase {
public:
    ~CPickerPopupBase() override;

    // Set before ShowAt, read after it answered OK.
    int32_t m_value = 0;

    // The picker's dispatch from initialisation on; null before and when it gave none.
    com::IDispatch* pickerDispatch() const { return dispatch_.get(); }
    control::ControlSite* pickerSite() const { return site_.get(); }

protected:
    CPickerPopupBase(const PickerTemplate& layout, QWidget* parent);
    bool OnInitDialog() override;
    // Puts m_value into the picker and sinks the picker's events.
    virtual void InitPicker() = 0;
    // Ends the pop-up with OK on the value the picker gave; a value it could not give cancels.
    template <class Read>
    void Picked(Read&& read) {
        try {
            m_value = read();
        } catch (...) {
            // A value the picker cannot give cancels the pop-up.
            reject();
            return;
        }
        accept();
    }

    const PickerTemplate& layout_;
    std::unique_ptr<control::ControlSite> site_;
    com::Ptr<com::IDispatch> dispatch_;
};

class CColorPickerPopup : public CPickerPopupBase {
public:
    static const PickerTemplate kTemplate;
    explicit CColorPickerPopup(QWidget* parent = nullptr);

    void OnSelectColor();
    void OnSelectTransparent();

protected:
    void InitPicker() override;
};

class CPatternPickerPopup : public CPickerPopupBase {
public:
    static const PickerTemplate kTemplate;
    explicit CPatternPickerPopup(QWidget* parent = nullptr);

    void OnSelectPattern(int16_t pattern);

protected:
    void InitPicker() override;
};

class CWidthPickerPopup : public CPickerPopupBase {
public:
    static const PickerTemplate kTemplate;
    explicit CWidthPickerPopup(QWidget* parent = nullptr);

    void OnSelectWidth();

protected:
    void InitPicker() override;
};

}  // namespace torvek
