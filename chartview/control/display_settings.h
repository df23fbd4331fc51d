#pragma once
// The map control's display-settings sheet: the display switches and the colour set, as a dialog.
// OK takes what it shows, Cancel nothing; the control applies the result (Lumvix::DoPropertySheet).
#include "chartview/control/map_core.h"

#include <QDialog>

class QCheckBox;
class QComboBox;

namespace chartview {

struct DisplaySettings {
    DisplaySwitches switches;
    int32_t paletteNumber = 0;  // -1: the custom set
    bool hasCustomSet = false;  // the custom set can be chosen
};

class DisplaySettingsDialog : public QDialog {
public:
    DisplaySettingsDialog(const DisplaySettings& settings, QWidget* parent);

    // What the dialog shows now.
    DisplaySettings settings() const;

    // The controls by their switch (tests drive the dialog through them).
    QCheckBox* dispChar() const { return dispChar_; }
    QCheckBox* dispMark() const { return dispMark_; }
    QCheckBox* dispMono() const { return dispMono_; }
    QCheckBox* dispKunsen() const { return dispKunsen_; }
    QCheckBox* invertColor() const { return invertColor_; }
    QCheckBox* hasCharEdge() const { return hasCharEdge_; }
    QCheckBox* cursor() const { return cursor_; }
    QCheckBox* lGage() const { return lGage_; }
    QCheckBox* drawInterrupt() const { return drawInterrupt_; }
    // Items carry the set number as their data (-1 the custom set).
    QComboBox* colourSet() const { return colourSet_; }

private:
    DisplaySettings initial_;
    QCheckBox* dispChar_;
    QCheckBox* dispMark_;
    QCheckBox* dispMono_;
    QCheckBox* dispKunsen_;
    QCheckBox* invertColor_;
    QCheckBox* hasCharEdge_;
    QCheckBox* cursor_;
    QCheckBox* lGage_;
    QCheckBox* drawInterrupt_;
    QComboBox* colourSet_;
};

}  // namespace chartview
