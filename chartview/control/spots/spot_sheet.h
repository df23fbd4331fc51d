#pragma once
// The spot's property sheet: a dialog over the values a spot documents (names, address fields,
// position, display switches, line and fill style, colours). It reads the spot when made and writes
// it back only when confirmed; it works on any spot object through its dispatch ids. Positions show
// as degrees, minutes, seconds and tenths ("E139.45.30.0"), colours as swatches.
#include "platform/com/dispatch.h"
#include "platform/com/unknown.h"

#include <QDialog>

#include <map>
#include <optional>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QSpinBox;

namespace chartview {

class SpotPropertySheet : public QDialog {
public:
    explicit SpotPropertySheet(com::IDispatch* spot, QWidget* parent = nullptr);

    // Writes the fields into the spot (what OK does); false, writing nothing, when a position is no
    // coordinate. A position left as shown keeps its exact value.
    bool apply();

    QLineEdit* text(com::DISPID property) const;
    QCheckBox* check(com::DISPID property) const;
    QSpinBox* number(com::DISPID property) const;
    // Longitude and Latitude.
    QLineEdit* position(com::DISPID property) const;
    // The swatch of a colour property, its "なし" box, and its value as an OLE colour.
    QPushButton* colourButton(com::DISPID property) const;
    QCheckBox* noColour(com::DISPID property) const;
    int32_t colour(com::DISPID property) const;
    void setColour(com::DISPID property, int32_t oleColour);

    QComboBox* drawStyle() const { return drawStyle_; }
    QComboBox* fillStyle() const { return fillStyle_; }

protected:
    void accept() override;

private:
    com::Ptr<com::IDispatch> spot_;
    std::map<com::DISPID, QLineEdit*> texts_;
    std::map<com::DISPID, QCheckBox*> checks_;
    std::map<com::DISPID, QSpinBox*> numbers_;
    struct Position {
        QLineEdit* edit;
        int32_t value;     // as read
        QString shown;     // as first shown
    };
    std::map<com::DISPID, Position> positions_;
    struct Colour {
        QPushButton* swatch;
        QCheckBox* none;
        int32_t value;  // 0x00BBGGRR, without the none flag
    };
    std::map<com::DISPID, Colour> colours_;
    void showColour(const Colour& colour) const;
    // The positions' values, or nothing when one is no coordinate.
    std::optional<std::map<com::DISPID, int32_t>> positionValues() const;
    QComboBox* drawStyle_ = nullptr;
    QComboBox* fillStyle_ = nullptr;
};

// Opens the sheet over the spot on the GUI thread; true when the user confirmed it. False without
// an application or off the GUI thread.
bool runSpotPropertySheet(com::IDispatch* spot, int32_t ownerWindow);

}  // namespace chartview
