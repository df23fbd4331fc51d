#pragma once
// Qt keeps what its own dialogs remember (a file chooser's last folders) in its user settings, by
// default in the real user's configuration folder: each test keeps them in its own data root, as a
// program keeps them in its home (programkit/program_home.h).
#include <gtest/gtest.h>

#include <QSettings>
#include <QString>

#include <cstdlib>
#include <filesystem>

namespace torvek_testing {

// Points Qt's user settings at the running test's data root.
inline void keepQtSettingsInTheRoot() {
    const char* root = std::getenv("TORVEK_HOME");
    if (!root || !*root) return;
    const QString config = QString::fromStdString((std::filesystem::path(root) / "config").string());
    for (const QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat})
        QSettings::setPath(format, QSettings::UserScope, config);
}

// From the running test on, every test's (call once the application is made, after the data root's
// listener of testing/test_main.cpp).
inline void keepQtSettingsInEachRoot() {
    struct Listener : ::testing::EmptyTestEventListener {
        void OnTestStart(const ::testing::TestInfo&) override { keepQtSettingsInTheRoot(); }
    };
    static const bool listening = [] {
        ::testing::UnitTest::GetInstance()->listeners().Append(new Listener);
        return true;
    }();
    (void)listening;
    keepQtSettingsInTheRoot();
}

}  // namespace torvek_testing
