// The program object with its frame in the test's process: files and links opened by their kind,
// the shell's open command, a first start's arguments and the About object's failures.
#include "torvek/app/program/torvek_app.h"

#include "chartview/shared/lls.h"
#include "testing/data_root.h"
#include "torvek/app/frame/history_list.h"
#include "frame_testing.h"

#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;
using frame_testing::FrameTest;
using frame_testing::ServedFakes;

// Runs a whole program object instead of the fixture's bare frame. A test keeps what start returns
// in program_, so that TearDown can end it at the right moment.
class TorvekAppTest : public FrameTest {
protected:
    // The program's own frame replaces the fixture's.
    std::unique_ptr<torvek::CTorvekApp> start(std::vector<std::string> arguments) {
        // The fixture's frame has to go before the program makes its own, so that the two do not
        // exist side by side.
        frame.reset();
        auto program = std::make_unique<torvek::CTorvekApp>(std::move(arguments));
        // The function returns a value, so the assertion that would leave it at once cannot be
        // used; a failed start is recorded and the test goes on.
        EXPECT_TRUE(program->InitInstance());
        return program;
    }
    frame_testing::ViewObject& object(torvek::CTorvekApp& program, int kind) {
        // The cast is unchecked and relies on each view asked for being a ColourView, whose object
        // records the navigations and the name.
        return static_cast<frame_testing::ColourView*>(program.MainFrame()->ViewSet().GetView(kind))->object();
    }
    void TearDown() override {
        // Ends the program before the fixture is taken down. As a plain member it would outlive
        // FrameTest::TearDown.
        program_.reset();
        FrameTest::TearDown();
    }
    std::unique_ptr<torvek::CTorvekApp> program_;
};

TEST_F(TorvekAppTest, FilesAndLinksOpenInTheViewOfTheirKind) {
    ServedFakes fakes;
    program_ = start({});
    const fs::path dir = torvek_testing::dataRoot();
    chartview::CLls position(128812288, 32880512, 3125);
    ASSERT_TRUE(position.SaveToFile(dir / "駅前.lls"));
    ASSERT_TRUE(position.SaveToFile(dir / "upper.LLS"));
    // The link has no extension, but its target has one, in capitals. The kind therefore has to
    // come from the target, while the title is taken from the link's own name.
    fs::create_symlink(dir / "upper.LLS", dir / "link-to-shortcut");
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // it is opened.
    std::ofstream(dir / "page.url") << "[InternetShortcut]\nURL=tk://torvek/map/pos?from=url\n";
    chartview::CLls titled = position;
    // The expected address is built from a named position, yet the link case expects the same
    // address under another title: the name does not enter the address.
    titled.SetName("駅前");
    const std::string positionUrl = torvek::CTKUrl(titled).GetUrl();

    struct Case {
        std::string path;
        int kind;  // the view that must be asked; -1: none
        std::string url;
        std::string title;
    };
    const Case cases[] = {
        {(dir / "駅前.lls").string(), torvek::kViewKindMap, positionUrl, "駅前"},
        {(dir / "link-to-shortcut").string(), torvek::kViewKindMap, positionUrl, "link-to-shortcut"},
        {(dir / "page.url").string(), torvek::kViewKindMap, "tk://torvek/map/pos?from=url", ""},
        {"tk://torvek/map/pos?longitude=E139.45.00.0&latitude=N35.40.00.0", torvek::kViewKindMap,
         "tk://torvek/map/pos?longitude=E139.45.00.0&latitude=N35.40.00.0", ""},
        {"http://example.com/page", torvek::kViewKindWeb, "http://example.com/page", ""},
    };
    for (const Case& c : cases) {
        // The map view serves several cases, so navigations left from the case before would spoil
        // the count of one below.
        for (int kind : {0, 1, 2})
            object(*program_, kind).navigations.clear();
        program_->OpenDocumentFile(c.path);
        auto& target = object(*program_, c.kind);
        ASSERT_EQ(target.navigations.size(), 1u) << c.path;
        EXPECT_EQ(target.navigations[0], c.url) << c.path;
        EXPECT_EQ(target.name, c.title) << c.path;
        const torvek::CHistoryList& history = program_->MainFrame()->Navigation().History();
        // A history without a current entry gives a negative index, which the conversion to size_t
        // below would turn into a huge one.
        ASSERT_GE(history.GetCurrent(), 0) << c.path;
        EXPECT_EQ(history.at(static_cast<size_t>(history.GetCurrent())).GetUrl(), c.url) << c.path;
    }
}

TEST_F(TorvekAppTest, AnUnreadableInternetShortcutIsOfferedToTheDesktopAsAFile) {
    ServedFakes fakes;
    program_ = start({});
    // The answer is set beforehand, because opening the file asks a question and the test has to
    // decline it.
    answer = ui::IDNO;
    const std::string missing = (torvek_testing::dataRoot() / "gone.url").string();
    messages.clear();
    program_->OpenDocumentFile(missing);
    ASSERT_EQ(messages.size(), 1u);
    // Only the path is looked for, so the wording of the question can change without breaking the
    // test.
    EXPECT_NE(messages[0].find(missing), std::string::npos);
}

TEST_F(TorvekAppTest, TheShellsOpenCommandOpensItsFileAndOtherCommandsAreRefused) {
    ServedFakes fakes;
    program_ = start({});
    const fs::path file = torvek_testing::dataRoot() / "place.lls";
    ASSERT_TRUE(chartview::CLls(128812288, 32880512, 3125).SaveToFile(file));
    auto& map = object(*program_, torvek::kViewKindMap);
    map.navigations.clear();
    // Two refusals: a command other than open, and an open command that lacks its closing quote
    // and brackets. Neither may cause a navigation.
    EXPECT_FALSE(program_->OnDDECommand("[print(\"" + file.string() + "\")]"));
    EXPECT_FALSE(program_->OnDDECommand("[open(\"" + file.string()));
    EXPECT_TRUE(map.navigations.empty());
    EXPECT_TRUE(program_->OnDDECommand("[open(\"" + file.string() + "\")]"));
    // The file opens once the command is answered, so a message the open shows cannot hold up the
    // start that sent it.
    EXPECT_TRUE(map.navigations.empty());
    // The number of rounds is limited, so a navigation that does not come fails the check below
    // and does not hang the test.
    for (int i = 0; i < 10 && map.navigations.empty(); ++i) {
        QCoreApplication::processEvents();
    }
    ASSERT_EQ(map.navigations.size(), 1u);
    // The title is the file name without its extension.
    EXPECT_EQ(map.name, "place");
}

TEST_F(TorvekAppTest, AFirstStartWithTwoLinksOpensOnlyTheFirst) {
    ServedFakes fakes;
    program_ = start({"tk://torvek/map/pos?first", "tk://torvek/map/pos?second"});
    const auto& map = object(*program_, torvek::kViewKindMap);
    // Comparing the whole list shows both that the second link is dropped and that the first is
    // opened just once.
    EXPECT_EQ(map.navigations, (std::vector<std::string>{"tk://torvek/map/pos?first"}));
}

TEST_F(TorvekAppTest, AMissingAboutObjectIsSaid) {
    ServedFakes fakes;
    program_ = start({});
    using Make = std::function<com::Ptr<com::IUnknown>()>;
    // The factory itself works but hands out a null object, so the class is found and the failure
    // appears only when the object is made.
    auto factory = com::make<com::FunctionFactory<Make>>(Make([]() -> com::Ptr<com::IUnknown> { return {}; }));
    uint32_t cookie = 0;
    ASSERT_EQ(com::CoRegisterClassObject(appservices::CLSID_AboutDialogObject, factory->identity(),
                                         com::CLSCTX_INPROC_SERVER, 0, &cookie),
              com::S_OK);
    messages.clear();
    program_->OnAppAbout();
    // The registration is withdrawn before the result is judged, so this factory does not stay in
    // the process for later tests.
    com::CoRevokeClassObject(cookie);
    EXPECT_EQ(messages, (std::vector<std::string>{torvek::kAboutCreateFailed}));
}

}  // namespace
