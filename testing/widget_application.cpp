// One QApplication for a widget test program: made before the first test and destroyed after the
// last, so that the sanitizer build sees none of its memory as leaked. Link TorvekTestingWidgets.
#include "testing/qt_settings_in_root.h"

#include <gtest/gtest.h>
#include <QApplication>

#include <cstdlib>
#include <filesystem>
#include <memory>

namespace {

class WidgetApplication : public ::testing::Environment {
public:
    void SetUp() override {
        if (!QApplication::instance()) app_ = std::make_unique<QApplication>(argc_, argv_);
        // After the data root's listener (testing/test_main.cpp), which makes the test's root.
        torvek_testing::keepQtSettingsInEachRoot();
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
