// The frame's object model: the application interface and the command target, as one table of
// member, state and answer where the cases allow.
#include "frame_testing.h"

#include "appservices/application_interface.h"
#include "platform/com/command_target.h"
#include "platform/ui/widget_ids.h"
#include "programkit/ui_barrier_wnd.h"
#include "torvek/app/frame/application_object.h"
#include "torvek/app/frame/history_list.h"

#include <QPushButton>

#include <cstring>
#include <optional>
#include <vector>

namespace {

using namespace frame_testing;

com::Ptr<appservices::IApplication> applicationOf(CMainFrame& frame) { return frame.GetApplicationObject(); }

std::string text(com::BSTR b) { return std::string(com::bstrView(b)); }

TEST_F(FrameTest, AnswersWithoutACurrentViewAndForNullPointers) {
    // A frame not yet created: no service object, no view.
    com::Ptr<appservices::IApplication> app = applicationOf(*frame);
    ASSERT_TRUE(app);
    com::Bstr s;
    EXPECT_EQ(app->get_LocationName(s.put()), com::S_OK);
    EXPECT_NE(s.get(), nullptr);  // empty, not null
    EXPECT_EQ(text(s.get()), "");
    EXPECT_EQ(app->get_LocationURL(s.put()), com::S_OK);
    EXPECT_EQ(text(s.get()), "");
    com::VARIANT_BOOL busy = com::VARIANT_TRUE;
    EXPECT_EQ(app->get_Busy(&busy), com::S_OK);
    EXPECT_EQ(busy, com::VARIANT_FALSE);
    EXPECT_EQ(app->get_Name(s.put()), com::S_OK);
    EXPECT_EQ(text(s.get()), "Torvek");
    int32_t hwnd = 0;
    EXPECT_EQ(app->get_HWND(&hwnd), com::S_OK);
    EXPECT_EQ(ui::widgetOfId(static_cast<uint32_t>(hwnd)), frame.get());

    using Getter = com::HRESULT (appservices::IApplication::*)(com::IUnknown**);
    for (Getter g : {&appservices::IApplication::get_CommonSettingsObject, &appservices::IApplication::get_DatabaseEngine,
                     &appservices::IApplication::get_TorvekFolder, &appservices::IApplication::get_INetConnectObject,
                     &appservices::IApplication::get_CurrentView, &appservices::IApplication::get_CurrentExplorerBand}) {
        EXPECT_EQ(((*app).*g)(nullptr), com::E_POINTER);
        com::IUnknown* object = reinterpret_cast<com::IUnknown*>(1);
        EXPECT_EQ(((*app).*g)(&object), com::S_OK);
        EXPECT_EQ(object, nullptr);
    }
    EXPECT_EQ(app->get_Name(nullptr), com::E_POINTER);
    EXPECT_EQ(app->get_HWND(nullptr), com::E_POINTER);
    EXPECT_EQ(app->get_LocationName(nullptr), com::E_POINTER);
    EXPECT_EQ(app->Navigate(nullptr, 1), com::E_POINTER);

    // IDispatch publishes nothing.
    uint32_t count = 5;
    EXPECT_EQ(app->GetTypeInfoCount(&count), com::S_OK);
    EXPECT_EQ(count, 0u);
    const char* name = "GoBack";
    com::DISPID id = 0;
    EXPECT_EQ(app->GetIDsOfNames(com::GUID_NULL, &name, 1, 0, &id), com::DISP_E_UNKNOWNNAME);

    // The frame gone, the object answers failure.
    frame.reset();
    EXPECT_EQ(app->get_Name(s.put()), com::E_FAIL);
    EXPECT_EQ(app->UILock(0), com::E_FAIL);
}

class ObjectModelTest : public FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        fakes.emplace();
        ASSERT_TRUE(frame->Create());
        app = applicationOf(*frame);
        target = app.query<com::IOleCommandTarget>();
        ASSERT_TRUE(target);
    }
    void TearDown() override {
        app = nullptr;
        target = nullptr;
        FrameTest::TearDown();
        fakes.reset();
    }
    std::optional<ServedFakes> fakes;
    com::Ptr<appservices::IApplication> app;
    com::Ptr<com::IOleCommandTarget> target;
};

TEST_F(ObjectModelTest, ObjectsViewsAndTheLock) {
    com::Ptr<com::IUnknown> object;
    EXPECT_EQ(app->get_CommonSettingsObject(object.put()), com::S_OK);
    EXPECT_TRUE(com::sameObject(object.get(), frame->CommonSettings()));
    EXPECT_EQ(app->get_DatabaseEngine(object.put()), com::S_OK);
    EXPECT_TRUE(com::sameObject(object.get(), frame->Engine()));
    EXPECT_EQ(app->get_TorvekFolder(object.put()), com::S_OK);
    EXPECT_TRUE(com::sameObject(object.get(), frame->Folders()));
    EXPECT_EQ(app->get_INetConnectObject(object.put()), com::S_OK);
    EXPECT_TRUE(com::sameObject(object.get(), frame->Connection()));
    EXPECT_EQ(app->get_CurrentView(object.put()), com::S_OK);
    EXPECT_TRUE(com::sameObject(object.get(), view(1)->GetAutomationObject()));

    // Each view was sited with the application object.
    ASSERT_EQ(view(2)->object().sites.size(), 1u);
    EXPECT_TRUE(com::sameObject(view(2)->object().sites[0], app.get()));

    view(1)->object().name = "東京駅";
    view(1)->object().busy = true;
    com::Bstr s;
    EXPECT_EQ(app->get_LocationName(s.put()), com::S_OK);
    EXPECT_EQ(text(s.get()), "東京駅");
    com::VARIANT_BOOL busy = com::VARIANT_FALSE;
    EXPECT_EQ(app->get_Busy(&busy), com::S_OK);
    EXPECT_EQ(busy, com::VARIANT_TRUE);

    // Locked twice, unlocked once: the one unlock ends it. The window named stays usable.
    frame->show();
    QPushButton usable("OK", frame.get());
    EXPECT_EQ(app->UILock(static_cast<int32_t>(ui::widgetId(&usable))), com::S_OK);
    EXPECT_EQ(app->UILock(0), com::S_FALSE);
    EXPECT_TRUE(frame->IsUILocked());
    EXPECT_TRUE(frame->Barrier()->isVisible());
    EXPECT_FALSE(frame->Barrier()->mask().isEmpty());  // the hole of the usable window
    EXPECT_EQ(app->UIUnlock(), com::S_OK);
    EXPECT_FALSE(frame->IsUILocked());
    EXPECT_FALSE(frame->Barrier()->isVisible());
    EXPECT_EQ(app->UIUnlock(), com::S_FALSE);

    // One view failing its refresh leaves the others to refresh.
    view(1)->object().failDatabaseRefresh = true;
    EXPECT_EQ(app->DatabaseRefresh(), com::S_OK);
    for (int kind : {0, 1, 2}) {
        EXPECT_EQ(view(kind)->object().databaseRefreshes, 1) << kind;
    }

    // A spot whose bag fails to answer: the failure ends as E_FAIL, nothing navigates.
    com::Ptr<FakeBag> broken = com::make<FakeBag>();
    broken->values["Name"] = com::Variant("x");
    EXPECT_EQ(app->Navigate(broken->identity(), 1), com::E_FAIL);
    EXPECT_TRUE(view(1)->object().navigations.empty());
}

TEST_F(ObjectModelTest, CommandTargetAnswers) {
    // Setting the home has an update handler here but nothing handles it; help has a handler and no update handler.
    frame->onUpdate(32828, [](docview::CommandUi& ui) { ui.Enable(true); });
    frame->onUpdate(32831, [](docview::CommandUi& ui) {
        ui.Enable(true);
        ui.SetText("お気に入りに追加します");
    });
    int added = 0;
    frame->onCommand(32831, [&] { ++added; });
    struct Case {
        const com::GUID* group;
        uint32_t command;
        uint32_t option;
        com::HRESULT expected;
    };
    const Case cases[] = {
        {&torvek::CGID_Torvek, torvek::tkcmd::GoBack, 0, com::OLECMDERR_E_DISABLED},      // empty history
        {&torvek::CGID_Torvek, torvek::tkcmd::Help, 0, com::OLECMDERR_E_NOTSUPPORTED},  // no update handler
        {&torvek::CGID_Torvek, torvek::tkcmd::SetHome, 0, com::E_FAIL},                   // no handler ran
        {&torvek::CGID_Torvek, torvek::tkcmd::AddToFavorites, 0, com::S_OK},
        {&torvek::CGID_Torvek, torvek::tkcmd::AddToFavorites, com::OLECMDEXECOPT_SHOWHELP, com::OLECMDERR_E_DISABLED},
        {&torvek::CGID_Torvek, 4242, 0, com::OLECMDERR_E_NOTSUPPORTED},
        {nullptr, com::OLECMDID_COPY, 0, com::OLECMDERR_E_NOTSUPPORTED},
        {&com::GUID_NULL, torvek::tkcmd::GoBack, 0, com::OLECMDERR_E_NOTSUPPORTED},  // another group
    };
    for (const Case& c : cases)
        EXPECT_EQ(target->Exec(c.group, c.command, c.option, nullptr, nullptr), c.expected) << c.command;
    EXPECT_EQ(added, 1);

    // Status: flags per command and the text of the last, cut to the caller's buffer.
    com::OLECMD commands[3] = {{torvek::tkcmd::GoBack, 0}, {torvek::tkcmd::Help, 0},
                               {torvek::tkcmd::AddToFavorites, 0}};
    alignas(com::OLECMDTEXT) unsigned char storage[sizeof(com::OLECMDTEXT) + 8 * sizeof(char16_t)];
    auto* status = new (storage) com::OLECMDTEXT;
    status->cmdtextf = com::OLECMDTEXTF_STATUS;
    status->cwBuf = 5;
    EXPECT_EQ(target->QueryStatus(&torvek::CGID_Torvek, 3, commands, status), com::S_OK);
    EXPECT_EQ(commands[0].cmdf, com::OLECMDF_SUPPORTED);
    // The frame runs help (F1) with no update handler: shown as there, yet Exec above refuses it.
    EXPECT_EQ(commands[1].cmdf, com::OLECMDF_SUPPORTED | com::OLECMDF_ENABLED);
    EXPECT_EQ(commands[2].cmdf, com::OLECMDF_SUPPORTED | com::OLECMDF_ENABLED);
    EXPECT_EQ(status->cwActual, 4u);
    EXPECT_EQ(std::u16string(status->rgwz), u"加します");
    EXPECT_EQ(target->QueryStatus(&torvek::CGID_Torvek, 1, nullptr, nullptr), com::E_POINTER);

    // With history, back is enabled and runs.
    ASSERT_TRUE(frame->Navigation().NavigateTo("https://a.example.jp/", std::nullopt, 1));
    ASSERT_TRUE(frame->Navigation().NavigateTo("https://b.example.jp/", std::nullopt, 1));
    EXPECT_EQ(target->Exec(&torvek::CGID_Torvek, torvek::tkcmd::GoBack, 0, nullptr, nullptr), com::S_OK);
    EXPECT_EQ(frame->Navigation().History().GetCurrent(), 0);
    EXPECT_EQ(app->GoForward(), com::S_OK);
    EXPECT_EQ(frame->Navigation().History().GetCurrent(), 1);
}

// Every command of both groups names the frame command it stands for; the page-setup command of
// the standard group runs the page setup, not the printer setup next to it.
TEST(CommandTable, EachGroupCommandNamesItsFrameCommand) {
    struct Case {
        const com::GUID* group;
        uint32_t command;
        unsigned frameCommand;
    };
    const Case cases[] = {
        {nullptr, 8, 57605},   // page setup
        {nullptr, 6, 57607},   // print
        {nullptr, 7, 57609},   // print preview
        {nullptr, 15, 57643},  // undo
        {nullptr, 11, 57635},  // cut
        {nullptr, 12, 57634},  // copy
        {nullptr, 13, 57637},  // paste
        {nullptr, 18, 57632},  // clear selection
        {nullptr, 17, 57642},  // select all
        {nullptr, 1, 0},       // open: not the frame's
        {nullptr, 1000, 0},
        {&torvek::CGID_Torvek, 1000, 32769}, {&torvek::CGID_Torvek, 1001, 32770},
        {&torvek::CGID_Torvek, 1002, 32771}, {&torvek::CGID_Torvek, 1003, 32772},
        {&torvek::CGID_Torvek, 1004, 32773}, {&torvek::CGID_Torvek, 1005, 32774},
        {&torvek::CGID_Torvek, 1006, 32937}, {&torvek::CGID_Torvek, 1040, 32825},
        {&torvek::CGID_Torvek, 1041, 32826}, {&torvek::CGID_Torvek, 1042, 32827},
        {&torvek::CGID_Torvek, 1043, 32828}, {&torvek::CGID_Torvek, 1044, 32829},
        {&torvek::CGID_Torvek, 1080, 32831}, {&torvek::CGID_Torvek, 1081, 32832},
        {&torvek::CGID_Torvek, 1120, 57670},  // help
        {&torvek::CGID_Torvek, 8, 0},         // the standard numbers are not the program's
        {&com::GUID_NULL, 8, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(torvek::FrameCommandOf(c.group, c.command), c.frameCommand)
            << (c.group ? (c.group == &torvek::CGID_Torvek ? "program " : "other ") : "standard ") << c.command;
}

TEST_F(ObjectModelTest, ThePageSetupCommandRunsThePageSetup) {
    std::vector<unsigned> ran;
    for (unsigned id : {57605u, 57606u}) {
        frame->onUpdate(id, [](docview::CommandUi& ui) { ui.Enable(true); });
        frame->onCommand(id, [&ran, id] { ran.push_back(id); });
    }
    EXPECT_EQ(target->Exec(nullptr, com::OLECMDID_PAGESETUP, 0, nullptr, nullptr), com::S_OK);
    EXPECT_EQ(ran, std::vector<unsigned>{57605});
}

TEST_F(ObjectModelTest, QuitClosesTheFrameUnlessTheUserInterfaceIsLocked) {
    frame->show();
    EXPECT_EQ(app->UILock(0), com::S_OK);
    EXPECT_EQ(app->Quit(), com::S_OK);
    EXPECT_TRUE(frame->isVisible());
    EXPECT_EQ(app->UIUnlock(), com::S_OK);
    EXPECT_EQ(app->Quit(), com::S_OK);
    EXPECT_FALSE(frame->isVisible());
    EXPECT_EQ(frame->ViewSet().size(), 0u);
}

}  // namespace
