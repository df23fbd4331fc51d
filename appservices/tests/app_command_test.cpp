// The browser keys of keyboards and mice reaching a fake application object through AppCommand,
// with synthetic events sent to the widgets of an offscreen main window.
#include "appservices/app_command.h"
#include "appservices/application_interface.h"
#include "platform/ui/widget_ids.h"
#include "qt_app.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace appservices;

namespace {

QApplication& app() { return appservices_testing::application(); }

// The application object: records the navigation calls; HWND answers its window's id.
class FakeApplication : public com::Object<FakeApplication, IApplication> {
public:
    // The names of the navigation methods in the order they were called, so a test can check both
    // which ones ran and that none ran twice.
    std::vector<std::string> calls;
    // Zero means no window. The fixture puts in the id of its own window, and one test sets it
    // back to zero.
    int32_t hwnd = 0;
    com::HRESULT failWith = com::S_OK;

    // Notes the call before it returns `failWith`, so a call that is made to fail still shows up
    // in the list.
    com::HRESULT record(const char* name) {
        calls.push_back(name);
        return failWith;
    }
    com::HRESULT GoBack() override { return record("GoBack"); }
    com::HRESULT GoForward() override { return record("GoForward"); }
    com::HRESULT GoHome() override { return record("GoHome"); }
    com::HRESULT GoSearch() override { return record("GoSearch"); }
    com::HRESULT Refresh() override { return record("Refresh"); }
    com::HRESULT Stop() override { return record("Stop"); }
    // The members that answer E_NOTIMPL play no part in these tests: AppCommand is expected to get
    // by with the navigation methods and get_HWND.
    com::HRESULT get_LocationName(com::BSTR*) override { return com::E_NOTIMPL; }
    com::HRESULT get_LocationURL(com::BSTR*) override { return com::E_NOTIMPL; }
    com::HRESULT get_Busy(com::VARIANT_BOOL*) override { return com::E_NOTIMPL; }
    com::HRESULT Quit() override { return com::E_NOTIMPL; }
    com::HRESULT get_Name(com::BSTR*) override { return com::E_NOTIMPL; }
    com::HRESULT get_HWND(int32_t* out) override {
        if (!out) return com::E_POINTER;
        *out = hwnd;
        return com::S_OK;
    }
    com::HRESULT Navigate(com::IUnknown*, int32_t) override { return com::E_NOTIMPL; }
    com::HRESULT get_CommonSettingsObject(com::IUnknown**) override { return com::E_NOTIMPL; }
    com::HRESULT get_DatabaseEngine(com::IUnknown**) override { return com::E_NOTIMPL; }
    com::HRESULT get_TorvekFolder(com::IUnknown**) override { return com::E_NOTIMPL; }
    com::HRESULT get_INetConnectObject(com::IUnknown**) override { return com::E_NOTIMPL; }
    com::HRESULT get_CurrentView(com::IUnknown**) override { return com::E_NOTIMPL; }
    com::HRESULT get_CurrentExplorerBand(com::IUnknown**) override { return com::E_NOTIMPL; }
    com::HRESULT UILock(int32_t) override { return com::E_NOTIMPL; }
    com::HRESULT UIUnlock() override { return com::E_NOTIMPL; }
    com::HRESULT DatabaseRefresh() override { return com::E_NOTIMPL; }
};

// A site without IApplication.
struct IOther : com::IUnknown {
    static constexpr com::IID iid = com::guid("{7D2E8A51-0C4B-4A0E-9A57-2B1B8B9C0A11}");
};
class OtherSite : public com::Object<OtherSite, IOther> {};

// A widget that records the keys and buttons that reach it.
class Recorder : public QWidget {
public:
    using QWidget::QWidget;
    // Only presses are recorded, although the helpers below send releases too. The overrides do
    // not call the base class, so a press that arrives here stays accepted and does not travel on
    // to the parent widget.
    std::vector<int> keys;
    std::vector<Qt::MouseButton> buttons;

protected:
    void keyPressEvent(QKeyEvent* e) override { keys.push_back(e->key()); }
    void mousePressEvent(QMouseEvent* e) override { buttons.push_back(e->button()); }
};

// A window with one child, a fake application whose HWND names that window, and an AppCommand that
// has no site yet. Each test sets the site itself, because that is the step that starts the
// watching.
class AppCommandTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Qt needs its application object before the first widget is made.
        app();
        window = std::make_unique<QWidget>();
        // The window owns the child through Qt's parent link, so the raw pointer is valid only
        // while `window` lives.
        child = new Recorder(window.get());
        application = com::make<FakeApplication>();
        application->hwnd = static_cast<int32_t>(ui::widgetId(window.get()));
        command = com::make<AppCommand>();
    }
    void TearDown() override {
        // The command goes first so that it is no longer watching when the window and its child
        // are destroyed.
        command = nullptr;
        window.reset();
    }

    // Sends a press and a release as a real key stroke would, and returns whether the press was
    // accepted. sendEvent delivers at once, so the effects can be checked as soon as this returns.
    bool key(QWidget* to, int k) {
        QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier);
        QKeyEvent release(QEvent::KeyRelease, k, Qt::NoModifier);
        QApplication::sendEvent(to, &press);
        QApplication::sendEvent(to, &release);
        return press.isAccepted();
    }
    void click(QWidget* to, Qt::MouseButton b) {
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(1, 1), QPointF(1, 1), b, b, Qt::NoModifier);
        // The list of held buttons is empty in the release, since the button is already up by
        // then, while in the press it contains the button itself.
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(1, 1), QPointF(1, 1), b, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(to, &press);
        QApplication::sendEvent(to, &release);
    }

    std::unique_ptr<QWidget> window;
    Recorder* child = nullptr;
    com::Ptr<FakeApplication> application;
    com::Ptr<AppCommand> command;
};

TEST_F(AppCommandTest, BrowserKeysCallTheApplication) {
    // The cast chooses the interface pointer that is handed over as the site.
    ASSERT_EQ(command->SetSite(static_cast<IApplication*>(application.get())), com::S_OK);
    struct Case {
        int key;
        const char* call;
    } cases[] = {
        {Qt::Key_Back, "GoBack"},     {Qt::Key_Forward, "GoForward"}, {Qt::Key_Refresh, "Refresh"},
        {Qt::Key_Stop, "Stop"},       {Qt::Key_Search, "GoSearch"},   {Qt::Key_HomePage, "GoHome"},
    };
    for (const auto& c : cases) {
        // Cleared for each key so that the comparison demands exactly one call. As a release
        // follows each press, it also shows that the release triggers nothing.
        application->calls.clear();
        key(child, c.key);
        EXPECT_EQ(application->calls, std::vector<std::string>{c.call}) << c.call;
    }
    EXPECT_TRUE(child->keys.empty());  // taken keys go no further
}

TEST_F(AppCommandTest, TheMouseBackAndForwardButtonsNavigate) {
    ASSERT_EQ(command->SetSite(static_cast<IApplication*>(application.get())), com::S_OK);
    click(child, Qt::BackButton);
    // Sent to the window itself, where the back button went to its child: both are watched.
    click(window.get(), Qt::ForwardButton);
    click(child, Qt::LeftButton);
    EXPECT_EQ(application->calls, (std::vector<std::string>{"GoBack", "GoForward"}));
    // The back button was taken before it reached the child, while the left button arrived as
    // usual.
    EXPECT_EQ(child->buttons, std::vector<Qt::MouseButton>{Qt::LeftButton});
}

TEST_F(AppCommandTest, FavoritesIsTakenOtherKeysPassOn) {
    ASSERT_EQ(command->SetSite(static_cast<IApplication*>(application.get())), com::S_OK);
    // This key is swallowed although no method belongs to it, so it appears in neither list. The
    // three keys after it reach the child in the order they were sent.
    key(child, Qt::Key_Favorites);
    key(child, Qt::Key_VolumeUp);
    key(child, Qt::Key_MediaPlay);
    key(child, Qt::Key_A);
    EXPECT_TRUE(application->calls.empty());
    EXPECT_EQ(child->keys, (std::vector<int>{Qt::Key_VolumeUp, Qt::Key_MediaPlay, Qt::Key_A}));
}

TEST_F(AppCommandTest, WidgetsOfOtherWindowsAreLeftAlone) {
    ASSERT_EQ(command->SetSite(static_cast<IApplication*>(application.get())), com::S_OK);
    // A separate top-level widget, not a child of the watched window. The same key that navigates
    // from `child` has to arrive here untouched and cause no call.
    auto other = std::make_unique<Recorder>();
    key(other.get(), Qt::Key_Back);
    EXPECT_TRUE(application->calls.empty());
    EXPECT_EQ(other->keys, std::vector<int>{Qt::Key_Back});
}

TEST_F(AppCommandTest, FailingMethodsStayInside) {
    ASSERT_EQ(command->SetSite(static_cast<IApplication*>(application.get())), com::S_OK);
    // The application's error does not hand the key back: GoBack was tried once, and the key still
    // counts as taken, so the child never sees it.
    application->failWith = com::E_FAIL;
    key(child, Qt::Key_Back);
    EXPECT_EQ(application->calls, std::vector<std::string>{"GoBack"});
    EXPECT_TRUE(child->keys.empty());
}

TEST_F(AppCommandTest, SetSiteNullStopsWatching) {
    ASSERT_EQ(command->SetSite(static_cast<IApplication*>(application.get())), com::S_OK);
    // A null site is a valid argument that succeeds and ends the watching, after which the key
    // reaches the child again.
    ASSERT_EQ(command->SetSite(nullptr), com::S_OK);
    key(child, Qt::Key_Back);
    EXPECT_TRUE(application->calls.empty());
    EXPECT_EQ(child->keys, std::vector<int>{Qt::Key_Back});
    // Starts as a non-null value that is never dereferenced, to show that GetSite without a site
    // sets the result to null as well as failing.
    void* site = reinterpret_cast<void*>(1);
    EXPECT_EQ(command->GetSite(com::IUnknown::iid, &site), com::E_FAIL);
    EXPECT_EQ(site, nullptr);
    EXPECT_EQ(command->GetSite(com::IUnknown::iid, nullptr), com::E_POINTER);
}

TEST_F(AppCommandTest, SitesThatCannotBeWatched) {
    // This site has no IApplication, so SetSite fails, yet the site is stored and GetSite hands
    // the same object back.
    auto other = com::make<OtherSite>();
    EXPECT_EQ(command->SetSite(static_cast<IOther*>(other.get())), com::E_FAIL);
    com::Ptr<IOther> back;
    EXPECT_EQ(command->GetSite(IOther::iid, back.putVoid()), com::S_OK);  // still kept
    EXPECT_EQ(back.get(), static_cast<IOther*>(other.get()));

    application->hwnd = 0;
    EXPECT_EQ(command->SetSite(static_cast<IApplication*>(application.get())), com::E_FAIL);

    // A destroyed window's id is as good as none.
    auto gone = std::make_unique<QWidget>();
    application->hwnd = static_cast<int32_t>(ui::widgetId(gone.get()));
    // The id was taken while the widget lived, so it is a non-zero number that no longer leads to
    // a window.
    gone.reset();
    EXPECT_EQ(command->SetSite(static_cast<IApplication*>(application.get())), com::E_FAIL);
    // None of the three failed attempts may leave a watch behind, so the key causes no call.
    key(child, Qt::Key_Back);
    EXPECT_TRUE(application->calls.empty());
}

TEST_F(AppCommandTest, ReleasingTheObjectStopsWatching) {
    ASSERT_EQ(command->SetSite(static_cast<IApplication*>(application.get())), com::S_OK);
    // Drops the fixture's reference without calling SetSite(nullptr) first, so the end of the
    // object alone must undo the watching.
    command = nullptr;
    key(child, Qt::Key_Back);
    EXPECT_TRUE(application->calls.empty());
}

}  // namespace
