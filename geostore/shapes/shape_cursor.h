#pragma once
// The cursor a map object asks for while the user points at one of its handles. SetCursor takes no
// window, so the host that shows the map installs a hook that puts the shape on its widget; without
// a hook nothing is shown.
#include "geostore_export.h"

#include <QtCore/qnamespace.h>

#include <functional>

using MomCursorHook = std::function<void(Qt::CursorShape shape)>;
GEOSTORE_EXPORT void SetMomCursorHook(MomCursorHook hook);
GEOSTORE_EXPORT MomCursorHook GetMomCursorHook();

namespace geostore {
// Hands the shape to the host's hook, when there is one.
GEOSTORE_EXPORT void ShowMomCursor(Qt::CursorShape shape);
}  // namespace geostore
