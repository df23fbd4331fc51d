// Qt Gui and Widgets on top of Qt Core, for the targets that link Qt Widgets (TORVEK_PCH). A
// target of Qt Core alone does not get these: every source of it would load a precompiled header
// half again as large, for nothing it uses.
#pragma once

#include "cmake/pch/qt_core.h"

#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>
