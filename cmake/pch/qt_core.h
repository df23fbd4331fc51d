// Qt Core on top of the common headers, for the targets whose Qt is Core alone (TORVEK_PCH).
#pragma once

#include "cmake/pch/common.h"

#include <QtCore/QObject>
#include <QtCore/QString>
