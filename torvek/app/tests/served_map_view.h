#pragma once
// A map view over a stand-in control served under the map control's class id, in a 400 × 300
// parent, with the message boxes recorded and answered OK: the set-up the map view's tests and the
// map printer's share. The fixture serves the control; each test fixture prepares and creates
// its own kind of view.
#include "fake_map_control.h"

#include "app_testing.h"
#include "platform/com/object.h"
#include "platform/docview/view.h"
#include "testing/prompt_recorder.h"

#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace torvek::map_testing {

template <class View, class Control>
class ServedMapViewTest : public ::testing::Test {
protected:
    void SetUp() override { torvek_testing::app(); }
    void TearDown() override {
        view.reset();
        parent.reset();
        unserve();
    }

    // From here on each creation of the map control makes a new Control, kept in `map` and handed
    // to `made` before the view sees it; with `on` false every creation fails.
    void serve(bool on = true, std::function<void(Control&)> made = {}) {
        ASSERT_EQ(serveMapControl(
                      [this, on, made]() -> com::Ptr<com::IUnknown> {
                          if (!on) return {};
                          map = com::make<Control>();
                          if (made) made(*map);
                          return com::Ptr<com::IUnknown>(map->identity());
                      },
                      cookie),
                  com::S_OK);
    }
    void unserve() {
        if (cookie) com::CoRevokeClassObject(cookie);
        cookie = 0;
    }
    // Creates the view (a new one unless the test made and prepared it) in a new parent.
    void createViewIn(docview::CreateContext context = {}) {
        parent = std::make_unique<QWidget>();
        parent->resize(400, 300);
        if (!view) view = std::make_unique<View>();
        ASSERT_TRUE(view->Create(parent.get(), docview::kFirstPaneId, context));
    }

    std::unique_ptr<QWidget> parent;
    std::unique_ptr<View> view;
    com::Ptr<Control> map;
    uint32_t cookie = 0;
    torvek_testing::PromptRecorder prompts;
    std::vector<std::string>& messages = prompts.messages;
};

}  // namespace torvek::map_testing
