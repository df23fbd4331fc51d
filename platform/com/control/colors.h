#pragma once
// OLE colours, converted in one place:
//   0x00bbggrr  an RGB value
//   0x01000000 | i   entry i of the palette
//   0x02bbggrr  the palette entry nearest to that RGB value
//   0x800000nn  system colour nn (window, button face, text, ...): the application palette's
//               colour for that role, or the classic Windows colour without an application
// Anything else is not a colour.
#include "torvekcontrol_export.h"

#include <QColor>
#include <QList>

#include <cstdint>
#include <optional>

namespace control {

TORVEKCONTROL_EXPORT std::optional<QColor> translateColor(uint32_t oleColor, const QList<QRgb>& palette);
// The RGB value of a colour (0x00bbggrr).
TORVEKCONTROL_EXPORT uint32_t oleColorOf(const QColor& colour);
// The container's default palette when it has none: 256 entries, the 20 static colours around a
// 6x6x6 colour cube and 20 greys.
TORVEKCONTROL_EXPORT const QList<QRgb>& stockPalette();

}  // namespace control
