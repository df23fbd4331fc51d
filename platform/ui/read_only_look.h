#pragma once
// An edit the user can read but not type into is drawn on the window's colour, as the desktop
// draws such edits, so it does not pass for an empty field waiting for input (header only).
#include <QLineEdit>
#include <QPalette>

namespace ui {

inline void setReadOnlyLook(QLineEdit& edit) {
    edit.setReadOnly(true);
    QPalette palette = edit.palette();
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        palette.setColor(group, QPalette::Base, palette.color(group, QPalette::Window));
    edit.setPalette(palette);
}

}  // namespace ui
