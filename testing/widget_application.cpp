// One QApplication for a widget test program: made before the first test and destroyed after the
// last, so that the sanitizer build sees none of its memory as leaked. Link TorvekTestingWidgets.
#include <QApplication>
#include <gtest/gtest.h>

#include <memory>

namespace {

class WidgetApplication : public ::testing::Environment {
public:
    void SetUp() override {
        if (!QApplication::instance()) app_ = std::make_unique<QApplication>(argc_, argv_);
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
