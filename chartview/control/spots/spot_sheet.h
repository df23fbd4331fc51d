#pragma once
// The spot's property sheet: a dialog over the values a spot documents (names, address fields,
// position, display switches, line and fill style, colours). It reads the spot when made and writes
// it back only when confirmed; it works on any spot object through its dispatch ids.
#include "platform/com/dispatch.h"
#include "platform/com/unknown.h"

#include <QDialog>

#include <map>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QSpinBox;

namespace chartview {

class SpotPropertySheet : public QDialog {
public:
    explicit SpotPropertySheet(com::IDispatch* spot, QWidget* parent = nullptr);

    // Writes the fields into the spot (what OK does).
    void apply();

    QLineEdit* text(com::DISPID property) const;
    QCheckBox* check(com::DISPID property) const;
    QSpinBox* number(com::DISPID property) const;
    QComboBox* drawStyle() const { return drawStyle_; }
    QComboBox* fillStyle() const { return fillStyle_; }

private:
    com::Ptr<com::IDispatch> spot_;
    std::map<com::DISPID, QLineEdit*> texts_;
    std::map<com::DISPID, QCheckBox*> checks_;
    std::map<com::DISPID, QSpinBox*> numbers_;
    QComboBox* drawStyle_ = nullptr;
    QComboBox* fillStyle_ = nullptr;
};

// Opens the sheet over the spot on the GUI thread; true when the user confirmed it. False without
// an application or off the GUI thread.
bool runSpotPropertySheet(com::IDispatch* spot, int32_t ownerWindow);

}  // namespace chartview
