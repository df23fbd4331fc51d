#pragma once
// The bar's settings sheet: the version page (the program's version facts) and the general page
// (always on top, auto-hide, the two bands).
#include <QDialog>

#include <string>

class QCheckBox;
class QLabel;
class QTabWidget;

namespace glance {

class CGlanceMainWnd;

inline constexpr const char* kOptionsCaption = "Glance の設定";
inline constexpr const char* kVersionTemplate = "Glance Version 5.0";

class CAboutDialog : public QWidget {
public:
    // Fills the version text from the version facts of the program file at `programPath`; keeps
    // the template text when they cannot be had.
    explicit CAboutDialog(const std::string& programPath, QWidget* parent = nullptr);
    QLabel* VersionText() const { return version_; }

private:
    QLabel* version_ = nullptr;
};

class CGlanceGeneralDialog : public QWidget {
public:
    explicit CGlanceGeneralDialog(QWidget* parent = nullptr);
    QCheckBox* AlwaysOnTop() const { return onTop_; }
    QCheckBox* AutoHide() const { return autoHide_; }
    QCheckBox* ShowQuickLaunch() const { return launch_; }
    QCheckBox* ShowQuickSearch() const { return search_; }

private:
    QCheckBox* onTop_ = nullptr;
    QCheckBox* autoHide_ = nullptr;
    QCheckBox* launch_ = nullptr;
    QCheckBox* search_ = nullptr;
};

class CGlanceOptionDialog : public QDialog {
public:
    CGlanceOptionDialog(const std::string& programPath, QWidget* parent = nullptr);
    QTabWidget* Tabs() const { return tabs_; }
    CAboutDialog* AboutPage() const { return about_; }
    CGlanceGeneralDialog* GeneralPage() const { return general_; }

private:
    QTabWidget* tabs_ = nullptr;
    CAboutDialog* about_ = nullptr;
    CGlanceGeneralDialog* general_ = nullptr;
};

// Runs the sheet over the bar; OK applies always-on-top, then auto-hide, then the bands, and
// saves the bar's settings. True when OK ended it.
bool RunGlanceOptions(CGlanceMainWnd& bar, const std::string& programPath);

}  // namespace glance
