// One QApplication for a widget test program: made before the first test and destroyed after the
// last, so that the sanitizer build sees none of its memory as leaked. Link TorvekTestingWidgets.
#include <gtest/gtest.h>
#include <QApplication>
#include <QSettings>
#include <QString>

#include <cstdlib>
#include <filesystem>
#include <memory>

namespace {

// Qt keeps what its own dialogs remember (a file chooser's last folders) in its user settings, by
// default in the real user's configuration folder: each test keeps them in its own data root, as a
// program keeps them in its home (programkit/program_home.h).
class QtSettingsInTheRoot : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override {
        const char* root = std::getenv("TORVEK_HOME");
        if (!root || !*root) return;
        const QString config = QString::fromStdString((std::filesystem::path(root) / "config").string());
        for (const QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat})
            QSettings::setPath(format, QSettings::UserScope, config);
    }
};

class WidgetApplication : public ::testing::Environment {
public:
    void SetUp() override {
        if (!QApplication::instance()) app_ = std::make_unique<QApplication>(argc_, argv_);
        // After the data root's listener (testing/test_main.cpp), which makes the test's root.
        static const bool listening = [] {
            ::testing::UnitTest::GetInstance()->listeners().Append(new QtSettingsInTheRoot);
            return true;
        }();
        (void)listening;
    }
    void TearDown() override { app_.reset(); }

private:
    int argc_ = 1;
    char name_[16] = "widget_tests";
    char* argv_[2] = {name_, nullptr};
    std::unique_ptr<QApplication> app_;
};

[[maybe_unused]] const auto* const registered = ::testing::AddGlobalTestEnvironment(new WidgetApplication);

}  // namespace
