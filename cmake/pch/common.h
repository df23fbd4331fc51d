// Headers that most of the tree includes, compiled once per target when precompiled headers are on
// (TORVEK_PCH). Only system headers belong here: a project header would tie every target to it.
// Sources still include what they use; a build with TORVEK_PCH=OFF checks that they do.
#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Qt for the targets that have it on their include path.
#if __has_include(<QtWidgets/QWidget>)
#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>
#elif __has_include(<QtCore/QString>)
#include <QtCore/QObject>
#include <QtCore/QString>
#endif
