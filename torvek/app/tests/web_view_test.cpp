// The web view in the frame, over pages of the HTTP test server on 127.0.0.1 and of the web folder:
// history, address box, the extended User-Agent, links leaving the page, the hidden view, the page
// commands, keys, the context menu and its object. Every wait is on the page's own signals within
// one generous bound.
#include "torvek/app/webview/web_view.h"
#include "appservices/application_interface.h"
#include "appservices/folder_objects.h"
#include "appservices/folders.h"
#include "frame_testing.h"
#include "platform/com/bstr.h"
#include "platform/com/variant.h"
#include "platform/docview/print.h"
#include "platform/paths/data_root.h"
#include "platform/registry/registry.h"
#include "platform/ui/runners.h"
#include "platform/ui/url_opener.h"
#include "programkit/favorites.h"
#include "programkit/internet_shortcut.h"
#include "testing/data_root.h"
#include "testing/event_pump.h"
#include "testing/http/test_http_server.h"
#include "testing/pdf_pages.h"
#include "testing/pixel_count.h"
#include "testing/small_disk.h"
#include "torvek/app/bars/frame_bars.h"
#include "torvek/app/dialogs/page_setup_dialogs.h"
#include "torvek/app/dialogs/qt_printer_codes.h"
#include "torvek/app/frame/history_list.h"
#include "torvek/app/webview/web_view_object.h"
#include "uicontrols/spotpick/context_menu.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QPrintDialog>
#include <QPrinter>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>

namespace {

namespace fs = std::filesystem;
using frame_testing::ColourView;
using torvek::CTorvekHtmlView;
using torvek_testing::HttpRequest;
using torvek_testing::HttpResponse;

// The ids are what the click helpers look links up by. The block style and 40 pixel height give
// the mouse a sure target; "next" goes without them because it is clicked by script only. The
// &amp; in the map link is read by the HTML parser as a plain &, which is the form the map view is
// expected to receive.
constexpr const char* kPageA =
    "<html><head><title>Page A</title></head><body>"
    "<p id=text>Alpha text</p><a id=next href=\"/b.html\">next</a>"
    "<a id=map style=\"display:block;height:40px\" href=\"tk://torvek/map/pos?longitude=E139.45.0.0&amp;latitude=N35.40.0.0\">map</a>"
    "<a id=start style=\"display:block;height:40px\" href=\"tk://torvek/start/\">start</a>"
    "<a id=mail style=\"display:block;height:40px\" href=\"mailto:someone@example.com\">mail</a></body></html>";
constexpr const char* kPageB = "<html><head><title>Page B</title></head><body>Bravo</body></html>";
// The start page's colour band, looked for in the grabs.
const QColor kBand(0x1f, 0x6f, 0xb4);
// Taller than the view, so that the arrow keys have something to scroll; the band at its top shows
// when the engine has drawn it.
constexpr const char* kLongPage =
    "<html><head><title>Long</title></head><body style=\"margin:0\">"
    "<div style=\"background:#1f6fb4;height:120px\"></div><div style=\"height:5000px\">top</div></body></html>";

// The dial-up object's two notifications as the view makes them.
class RecordingConnection : public com::Object<RecordingConnection, webconnect::IINetConnect> {
public:
    com::HRESULT Link(uint32_t, com::VARIANT_BOOL* out) override {
        *out = com::VARIANT_TRUE;
        return com::S_OK;
    }
    com::HRESULT UnLink(com::VARIANT_BOOL* out) override {
        *out = com::VARIANT_TRUE;
        return com::S_OK;
    }
    com::HRESULT IsNecessaryConfirmUnLink(com::VARIANT_BOOL* out) override {
        *out = com::VARIANT_FALSE;
        return com::S_OK;
    }
    // Each call becomes one string of kind, window and address, such as "before 4242 " followed by
    // the URL, so that a single comparison of the vector checks order, number, window and address
    // together.
    com::HRESULT OnBeforeNavigate(uint32_t hwnd, com::BSTR url) override {
        calls.push_back("before " + std::to_string(hwnd) + " " + std::string(com::bstrView(url)));
        return com::S_OK;
    }
    com::HRESULT OnNavigateComplete(uint32_t hwnd, com::BSTR url) override {
        calls.push_back("complete " + std::to_string(hwnd) + " " + std::string(com::bstrView(url)));
        return com::S_OK;
    }
    std::vector<std::string> calls;
};

// The application as a site: its window and its dial-up object; nothing else is asked of it.
class SiteApplication : public com::Object<SiteApplication, appservices::IApplication> {
public:
    com::HRESULT GoBack() override { return com::E_NOTIMPL; }
    com::HRESULT GoForward() override { return com::E_NOTIMPL; }
    com::HRESULT GoHome() override { return com::E_NOTIMPL; }
    com::HRESULT GoSearch() override { return com::E_NOTIMPL; }
    com::HRESULT Refresh() override { return com::E_NOTIMPL; }
    com::HRESULT Stop() override { return com::E_NOTIMPL; }
    com::HRESULT get_LocationName(com::BSTR*) override { return com::E_NOTIMPL; }
    com::HRESULT get_LocationURL(com::BSTR*) override { return com::E_NOTIMPL; }
    com::HRESULT get_Busy(com::VARIANT_BOOL*) override { return com::E_NOTIMPL; }
    com::HRESULT Quit() override { return com::E_NOTIMPL; }
    com::HRESULT get_Name(com::BSTR*) override { return com::E_NOTIMPL; }
    com::HRESULT get_HWND(int32_t* out) override {
        *out = window;
        return com::S_OK;
    }
    com::HRESULT Navigate(com::IUnknown*, int32_t) override { return com::E_NOTIMPL; }
    com::HRESULT get_CommonSettingsObject(com::IUnknown**) override { return com::E_NOTIMPL; }
    com::HRESULT get_DatabaseEngine(com::IUnknown**) override { return com::E_NOTIMPL; }
    com::HRESULT get_TorvekFolder(com::IUnknown** out) override {
        if (!folders) return com::E_NOTIMPL;
        // Each call makes a new folder object. The AddRef below has to come before the local
        // pointer is destroyed at the return; the caller then owns the one reference that is left.
        const auto object = com::make<appservices::TorvekFolderObject>();
        *out = object->identity();
        (*out)->AddRef();
        return com::S_OK;
    }
    // Without a connection this still succeeds and hands out null, so a caller has to test the
    // pointer and not just the code. When there is one, the caller receives its own reference.
    com::HRESULT get_INetConnectObject(com::IUnknown** out) override {
        *out = connection ? connection->identity() : nullptr;
        if (*out) (*out)->AddRef();
        return com::S_OK;
    }
    com::HRESULT get_CurrentView(com::IUnknown**) override { return com::E_NOTIMPL; }
    com::HRESULT get_CurrentExplorerBand(com::IUnknown**) override { return com::E_NOTIMPL; }
    com::HRESULT UILock(int32_t) override { return com::E_NOTIMPL; }
    com::HRESULT UIUnlock() override { return com::E_NOTIMPL; }
    com::HRESULT DatabaseRefresh() override { return com::E_NOTIMPL; }

    // Returned by get_HWND; a test sets a recognisable number here and looks for it in the
    // recorded calls.
    int32_t window = 0;
    com::Ptr<RecordingConnection> connection;
    // Answers the program's folders (the favourites among them).
    bool folders = false;
};

// The dialogs of a test, answered in place of the user.
class DialogAnswers {
public:
    // The hook is one setting for the whole process and the destructor clears it without putting
    // an earlier one back, so only one of these may be alive at a time. Its lifetime must also end
    // before that of the locals its lambda captures, which holds when it is declared after them.
    explicit DialogAnswers(ui::DialogHook hook) { ui::setDialogHook(std::move(hook)); }
    ~DialogAnswers() { ui::setDialogHook({}); }
};

// The print dialog answered with OK and a print into `pdf`; any other dialog cancelled.
DialogAnswers printsInto(const fs::path& pdf) {
    // The path is copied into the lambda because the hook runs long after this function has
    // returned. The result is built directly in the caller's variable, so no temporary is
    // destroyed on the way, which would clear the hook.
    return DialogAnswers([pdf](QDialog& dialog) {
        auto* print = qobject_cast<QPrintDialog*>(&dialog);
        if (!print) return int(QDialog::Rejected);
        // Accepting lets the dialog write its own settings to the printer, so the output file is
        // set after it; set before, it could be replaced.
        print->accept();
        print->printer()->setOutputFileName(QString::fromStdString(pdf.string()));
        return print->result();
    });
}

// The application is there before the first fixture makes its frame; the engine shares its drawing
// contexts with the application's, which must be asked for first.
class EngineApplication : public ::testing::Environment {
public:
    void SetUp() override {
        // Qt reads this attribute when the application object is constructed, so the order of
        // these two lines matters.
        QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
        torvek_testing::app();
    }
};
// Initialising this variable is what registers the environment, before any test runs. GoogleTest
// takes ownership and deletes it, so nothing here may; the pointer itself is not used again.
[[maybe_unused]] const auto* const kEngineApplication = ::testing::AddGlobalTestEnvironment(new EngineApplication);

class WebViewTest : public frame_testing::FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        frame->resize(900, 700);
        ASSERT_TRUE(frame->ViewSet().AddView(torvek::kViewKindMap, 130,
                                             [] { return std::make_unique<frame_testing::ColourDocument>(); },
                                             [] { return new ColourView(QColor(0, 160, 0)); }, "地図"));
        ASSERT_TRUE(frame->ViewSet().AddView(torvek::kViewKindWeb, 133,
                                             [] { return std::make_unique<torvek::CTorvekHtmlDoc>(); },
                                             []() -> docview::View* { return new CTorvekHtmlView; }, "Web"));
        ASSERT_TRUE(frame->ViewSet().SwitchTo(torvek::kViewKindWeb));
        frame->show();
        // The cast relies on the factory registered above for this kind, which makes exactly this
        // class.
        web = static_cast<CTorvekHtmlView*>(frame->ViewSet().GetView(torvek::kViewKindWeb));
        ASSERT_NE(web, nullptr);
        ASSERT_NE(web->Browser(), nullptr);
        // A failed load raises only the first counter; the second counter and the list of
        // addresses take successes alone. The address is noted at the moment of the signal because
        // the view may already be on its way to another page when a test looks.
        QObject::connect(web->Browser()->page(), &QWebEnginePage::loadFinished, [this](bool ok) {
            ++finished;
            if (ok) {
                ++loaded;
                pages.push_back(web->LocationUrl());
            }
        });
    }
    void TearDown() override {
        server.reset();
        FrameTest::TearDown();
    }

    // Starts a server that knows just these pages and answers 404 for the rest, such as an icon
    // the engine asks for by itself. The handler keeps its own copy of the map since it runs after
    // this function has returned. Keys are compared with the request target as sent, so a path
    // with non-ASCII letters has to be given percent-encoded.
    void serve(std::map<std::string, std::string> pages) {
        server = std::make_unique<torvek_testing::TestHttpServer>([pages](const HttpRequest& request) {
            HttpResponse response;
            auto it = pages.find(request.target);
            if (it == pages.end()) {
                response.status = 404;
                return response;
            }
            response.headers = {{"Content-Type", "text/html; charset=utf-8"}};
            response.body = it->second;
            return response;
        });
    }
    // Needs a running server: a test that shuts it down has to build its addresses first.
    std::string at(const std::string& path) const { return server->origin() + path; }
    // Requests of one path, the favourite icon's and others' left out.
    std::vector<HttpRequest> requestsOf(const std::string& path) const {
        std::vector<HttpRequest> out;
        for (const HttpRequest& request : server->requests())
            if (request.target == path) out.push_back(request);
        return out;
    }
    // Until the page at `url` has finished loading after the first `from` pages, and is shown.
    bool waitPage(const std::string& url, size_t from) {
        return torvek_testing::pumpUntil(
            [&] {
                // The start is clamped to the list's length because fewer than `from` pages may
                // have finished yet: with from 1 and an empty list the search begins at the end
                // and finds nothing, where an unclamped start would lie beyond it. The view's
                // current address is compared as well, since a page in the list may have been left
                // again.
                return std::find(pages.begin() + static_cast<long>(std::min(from, pages.size())), pages.end(), url) !=
                           pages.end() &&
                       web->LocationUrl() == url;
            },
            60000);
    }
    // Until `count` pages have finished loading in all.
    bool waitLoaded(int count) {
        // The count is the total since the test began. The second condition matters when one load
        // has finished and another has already started: the test should not go on while the view
        // is between pages.
        return torvek_testing::pumpUntil([&] { return loaded >= count && !web->IsLoading(); }, 60000);
    }
    // Navigates through the view's COM object, as an outside client would. The result starts at 9
    // so that the 0 expected afterwards must have been written by the call; whether the page
    // really arrives is known only after the wait.
    bool navigate(const std::string& url, bool addHistory, int expectLoaded) {
        uint32_t result = 9;
        EXPECT_EQ(web->Object().Navigate(com::Bstr(url).get(), com::Bstr("ignored").get(),
                                         addHistory ? com::VARIANT_TRUE : com::VARIANT_FALSE, &result),
                  com::S_OK);
        EXPECT_EQ(result, 0u);
        return waitLoaded(expectLoaded);
    }
    // A script's click is enough for links the page follows itself.
    void click(const char* id) {
        // The script is handed to the engine and runs later, so the caller has to wait for what
        // the click brings about.
        web->Browser()->page()->runJavaScript(QString("document.getElementById('%1').click()").arg(id));
    }
    // Links to other programs are followed only on the user's own click: the mouse, at the link, once
    // the engine has drawn it (input reaches a page only after its first drawing).
    void clickWithMouse(const char* id) {
        // Filled by the script's callback, which arrives while events are pumped; until then the
        // variant is invalid, and that is what the wait tests. An ASSERT failing in this helper
        // ends only the helper, not the test that called it.
        QVariant box;
        web->Browser()->page()->runJavaScript(
            QString("(function(){var r=document.getElementById('%1').getBoundingClientRect();"
                    "return [r.left, r.top, r.width, r.height];})()")
                .arg(id),
            [&](const QVariant& result) { box = result; });
        ASSERT_TRUE(torvek_testing::pumpUntil([&] { return box.isValid(); }));
        const QVariantList r = box.toList();
        ASSERT_EQ(r.size(), 4);
        // The script reports the box relative to the visible part of the page, in CSS pixels. It
        // is used unchanged as widget coordinates, which holds as long as the zoom factor is 1.
        const QRect link(r[0].toInt(), r[1].toInt(), r[2].toInt(), r[3].toInt());
        ASSERT_TRUE(torvek_testing::pumpUntil([&] {
            const QImage shot = web->Browser()->grab().toImage();
            // The page's background is white, so one pixel darker than 160 of 255 inside the
            // link's box shows that its text has been painted.
            return torvek_testing::countPixels(shot, link, [](QColor c) { return c.lightness() < 160; }) > 0;
        }));
        // The web view passes its focus to an inner widget that takes the input for the page; a
        // click sent to the outer widget would not reach the link.
        QWidget* target = web->Browser()->focusProxy();
        ASSERT_NE(target, nullptr);
        QTest::mouseClick(target, Qt::LeftButton, {}, link.center());
    }
    // Asks the view the way a menu does before it opens. The returned flag is dropped, so for a
    // command the view does not handle this gives whatever a new CommandUi holds.
    bool commandEnabled(unsigned id) {
        docview::CommandUi ui(id);
        web->OnUpdateCmdUi(ui);
        return ui.enabled();
    }
    // Until a print begun has ended: printing is offered again.
    bool waitPrintEnded() {
        // Printing goes on after OnCmdMsg has returned. This works because the view withholds the
        // print command for as long as a print is running, so it must be called after the command,
        // not before.
        return torvek_testing::pumpUntil([&] { return commandEnabled(docview::kFilePrint); }, 60000);
    }
    std::string address() const { return frame->Navigation().AddressText(); }
    // Writes the page into the program's web folder and returns its full path. The temporary
    // stream is closed at the end of its statement, so the file is complete before anyone can load
    // it.
    std::string webFolderPage(const char* name, const std::string& text) {
        const fs::path folder = appservices::GetWebFolder(true);
        std::ofstream(folder / name) << text;
        return (folder / name).string();
    }
    // Stores which page an about address stands for; the name is given without the "about:"
    // prefix.
    void writeAboutEntry(const char* name, const std::string& target) {
        registry::Key key;
        ASSERT_EQ(registry::createKey(registry::HKEY_LOCAL_MACHINE, torvek::kAboutUrlsKey, registry::KEY_ALL_ACCESS, key),
                  registry::ERROR_SUCCESS);
        ASSERT_EQ(key.setString(name, target), registry::ERROR_SUCCESS);
    }

    std::unique_ptr<torvek_testing::TestHttpServer> server;
    // Made by the view factory and used here as a plain pointer; the fixture does not delete it.
    CTorvekHtmlView* web = nullptr;
    int finished = 0;
    int loaded = 0;
    // The address of each page that finished loading, in order.
    std::vector<std::string> pages;
};

// Requests are counted at the server and not in the view, because a page fetched twice could still
// report a single finished load. The same counts are taken again after the link, to show that
// following it fetches the new page once and the old one not again.
TEST_F(WebViewTest, APageLoadsOnceWithTheExtendedAgentAndGivesOneHistoryEntry) {
    serve({{"/a.html", kPageA}, {"/b.html", kPageB}});
    ASSERT_TRUE(frame->Navigation().NavigateTo(at("/a.html"), std::nullopt, 1));
    ASSERT_TRUE(waitLoaded(1));
    ASSERT_EQ(frame->Navigation().History().size(), 1u);
    EXPECT_EQ(frame->Navigation().History().at(0).GetTitle(), "Page A");
    EXPECT_EQ(frame->Navigation().History().at(0).GetUrl(), at("/a.html"));
    EXPECT_EQ(address(), at("/a.html"));
    EXPECT_EQ(frame->ViewSet().GetDocument(torvek::kViewKindWeb)->GetTitle(), "Page A");
    const auto first = requestsOf("/a.html");
    ASSERT_EQ(first.size(), 1u) << "the first page is requested once";
    const std::string agent = first[0].value("User-Agent").value_or("");
    EXPECT_TRUE(agent.ends_with(" hosted by qRC Torvek 5.0")) << agent;
    // An agent consisting of the suffix alone would pass the check above; being longer proves that
    // the engine's own agent still stands in front.
    EXPECT_GT(agent.size(), std::string(" hosted by qRC Torvek 5.0").size());

    // A link inside the page: requested once, with the same agent, and added to the history.
    click("next");
    ASSERT_TRUE(waitLoaded(2));
    const auto second = requestsOf("/b.html");
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(second[0].value("User-Agent"), agent);
    EXPECT_EQ(requestsOf("/a.html").size(), 1u);
    ASSERT_EQ(frame->Navigation().History().size(), 2u);
    EXPECT_EQ(frame->Navigation().History().at(1).GetTitle(), "Page B");
    EXPECT_EQ(address(), at("/b.html"));
    EXPECT_FALSE(frame->IsBusy());
}

// The flag to leave out history holds for one navigation only. It is back to true when the page is
// shown, so the page reached by the link becomes entry 0 and not entry 1.
TEST_F(WebViewTest, WithoutHistoryThePageIsLeftOutButTheNextOneFromItIsAdded) {
    serve({{"/a.html", kPageA}, {"/b.html", kPageB}});
    ASSERT_TRUE(navigate(at("/a.html"), false, 1));
    EXPECT_EQ(frame->Navigation().History().size(), 0u);
    EXPECT_EQ(address(), at("/a.html"));
    EXPECT_TRUE(web->WillAddHistory());
    click("next");
    ASSERT_TRUE(waitLoaded(2));
    ASSERT_EQ(frame->Navigation().History().size(), 1u);
    EXPECT_EQ(frame->Navigation().History().at(0).GetUrl(), at("/b.html"));
}

TEST_F(WebViewTest, AMapLinkInAPageGoesToTheFrame) {
    serve({{"/a.html", kPageA}});
    ASSERT_TRUE(frame->Navigation().NavigateTo(at("/a.html"), std::nullopt, 1));
    ASSERT_TRUE(waitLoaded(1));
    auto* map = static_cast<ColourView*>(frame->ViewSet().GetView(torvek::kViewKindMap));

    // A map link goes to the frame, which hands it to the map view.
    clickWithMouse("map");
    ASSERT_TRUE(torvek_testing::pumpUntil([&] { return !map->object().navigations.empty(); }));
    EXPECT_EQ(map->object().navigations[0], "tk://torvek/map/pos?longitude=E139.45.0.0&latitude=N35.40.0.0");
    EXPECT_EQ(frame->ViewSet().GetCurrentKind(), torvek::kViewKindMap);
    // Still one request: handing the link to the frame did not make the web view load its page
    // again.
    EXPECT_EQ(requestsOf("/a.html").size(), 1u);
}

TEST_F(WebViewTest, TheStartPageLinkInAPageIsTheWebFoldersPage) {
    serve({{"/a.html", kPageA}});
    const std::string start = webFolderPage("start.html", "<html><head><title>Start</title></head><body>s</body></html>");
    ASSERT_TRUE(navigate(at("/a.html"), true, 1));
    clickWithMouse("start");
    // The first page is skipped by starting at 1, and the wait is for the file's own address: the
    // view shows the page it resolved the link to, not the link's address.
    ASSERT_TRUE(waitPage("file://" + start, 1));
    EXPECT_EQ(web->LocationUrl(), "file://" + start);
    ASSERT_EQ(frame->Navigation().History().size(), 2u);
    EXPECT_EQ(frame->Navigation().History().at(1).GetTitle(), "Start");
}

TEST_F(WebViewTest, MailLinksGoToTheDesktopThroughTheFrame) {
    serve({{"/a.html", kPageA}});
    ASSERT_TRUE(navigate(at("/a.html"), true, 1));
    std::vector<std::string> opened;
    // Replaces the desktop's opener, so no mail program starts; returning true reports the address
    // as opened.
    ui::setUrlOpener([&](const std::string& url) {
        opened.push_back(url);
        return true;
    });
    clickWithMouse("mail");
    const bool reached = torvek_testing::pumpUntil([&] { return !opened.empty(); });
    // The opener is taken off before the assertion. A failing ASSERT leaves the test at once, and
    // a hook left behind would refer to the destroyed vector.
    ui::setUrlOpener({});
    ASSERT_TRUE(reached);
    EXPECT_EQ(opened[0], "mailto:someone@example.com");
    // The page stays where it was and gains no history entry, since the link was handed away and
    // not followed.
    EXPECT_EQ(web->LocationUrl(), at("/a.html"));
    EXPECT_EQ(frame->Navigation().History().size(), 1u);
}

TEST_F(WebViewTest, AHiddenViewShowsAboutBlankNeverInTheAddressBox) {
    serve({{"/a.html", kPageA}});
    ASSERT_TRUE(navigate(at("/a.html"), true, 1));
    ASSERT_TRUE(frame->ViewSet().SwitchTo(torvek::kViewKindMap));
    // The blank page is a real load and so counts as the second one, although neither the address
    // box, its list nor the history may show a trace of it.
    ASSERT_TRUE(waitLoaded(2));
    EXPECT_EQ(web->LocationUrl(), "about:blank");
    EXPECT_EQ(address(), at("/a.html"));
    EXPECT_EQ(frame->Navigation().History().size(), 1u);
    EXPECT_EQ(frame->Navigation().AddressList(), std::vector<std::string>{at("/a.html")});
}

TEST_F(WebViewTest, TheStartPageComesFromTheWebFolderByLinkAndByAboutEntry) {
    const std::string start = webFolderPage(
        "start.html", "<html><head><title>Start</title></head><body style=\"margin:0\">"
                      "<div style=\"background:#1f6fb4;height:120px\"></div></body></html>");
    ASSERT_TRUE(navigate("tk://torvek/start/", true, 1));
    EXPECT_EQ(web->LocationUrl(), "file://" + start);
    EXPECT_EQ(web->LocationName(), "Start");

    // Without the registration's entry the about address is no page of ours.
    navigate("about:blank", false, 2);
    writeAboutEntry("Torvek.StartPage", start);
    // The command finds its page through the entry just written. This is the third load of the
    // test, after the link and the blank page.
    ASSERT_TRUE(frame->Navigation().GoStartPage());
    ASSERT_TRUE(waitLoaded(3));
    EXPECT_EQ(web->LocationUrl(), "file://" + start);
    EXPECT_EQ(address(), "file://" + start);

    // The page as the user sees it: the band across the top of the view.
    QImage shot;
    // The check looks at the top 100 rows and wants more than width * 90 pixels near the band's
    // colour, that is over nine tenths of them. For a grab 900 wide that is more than 81000 of
    // 90000 pixels, which leaves room for borders and for small differences in colour. It is
    // repeated because drawing comes after the load signal.
    const bool drawn = torvek_testing::pumpUntil([&] {
        shot = web->grab().toImage();
        return torvek_testing::countPixels(shot, QRect(0, 0, shot.width(), 100), [](QColor c) {
                   return torvek_testing::colourDistance(c, kBand) < 12;
               }) > shot.width() * 90;
    });
    EXPECT_TRUE(drawn);
    // The band is 120 pixels high, so the rows from 140 to 340 have to be free of its colour. That
    // rules out a view filled entirely with blue or a page drawn at the wrong scale.
    EXPECT_EQ(torvek_testing::countPixels(shot, QRect(0, 140, shot.width(), 200),
                                          [](QColor c) { return torvek_testing::colourDistance(c, kBand) < 12; }),
              0);
}

// The about entries' targets as stores hold them: a page of the home relative to it, and a page an
// older build stored as an absolute path into the home this one was copied from, are both read in
// this home; addresses and paths of anything else stand as they are.
TEST(AboutUrls, PagesOfTheHomeAreReadInTheHomeWhateverHomeItWasCopiedFrom) {
    // The test's own data root plays the copied home, and a sibling folder plays the home it came
    // from.
    const fs::path home = torvek_testing::dataRoot();
    const fs::path original = home.parent_path() / (home.filename().string() + "-original");
    fs::create_directories(original / "config");
    // A machine store file under config, even an empty one, gives the sibling the layout of a
    // home, so that a path into it can be told from any other absolute path.
    std::ofstream(original / "config" / paths::kMachineStoreFile) << "";
    const std::string ownPage = (home / "data/Web/start.html").string();
    // The first two forms have to come out as the same file of this home: "data/Web/start.html" is
    // joined to it, and the absolute path has its old home exchanged for this one. The other three
    // lie outside any home and are returned letter for letter. No start.html is created by this
    // test, so the result rests on the path alone.
    const std::pair<std::string, std::string> cases[] = {
        {"data/Web/start.html", ownPage},
        {(original / "data/Web/start.html").string(), ownPage},
        {"http://example.com/start.html", "http://example.com/start.html"},
        {"file:///opt/pages/start.html", "file:///opt/pages/start.html"},
        {"/opt/pages/start.html", "/opt/pages/start.html"},
    };
    for (const auto& [stored, read] : cases) {
        registry::Key key;
        ASSERT_EQ(
            registry::createKey(registry::HKEY_LOCAL_MACHINE, torvek::kAboutUrlsKey, registry::KEY_ALL_ACCESS, key),
            registry::ERROR_SUCCESS);
        ASSERT_EQ(key.setString("Torvek.StartPage", stored), registry::ERROR_SUCCESS);
        // Each turn overwrites the same entry. The lookup uses lower case and the "about:" prefix
        // while the entry is stored as "Torvek.StartPage", so the prefix has to be cut off and
        // case ignored.
        EXPECT_EQ(torvek::LookUpAboutUrl("about:torvek.startpage"), read) << stored;
    }
    fs::remove_all(original);
}

// The frame joins the page's title and the program's name, except when the two are equal: the
// start page must not give "Torvek - Torvek". The titles are waited for because they can reach the
// frame after the load has finished.
TEST_F(WebViewTest, TheFrameTitleNamesThePageButNeverTheProgramTwice) {
    const std::string station =
        webFolderPage("station.html", "<html><head><title>駅</title></head><body></body></html>");
    webFolderPage("start.html", "<html><head><title>Torvek</title></head><body></body></html>");
    ASSERT_TRUE(navigate("file://" + station, true, 1));
    EXPECT_TRUE(torvek_testing::pumpUntil([&] { return frame->windowTitle() == QStringLiteral("駅 - Torvek"); }))
        << frame->windowTitle().toStdString();
    // The start page is titled with the program's name.
    ASSERT_TRUE(navigate("tk://torvek/start/", true, 2));
    EXPECT_TRUE(torvek_testing::pumpUntil([&] { return frame->windowTitle() == QStringLiteral("Torvek"); }))
        << frame->windowTitle().toStdString();
}

TEST_F(WebViewTest, AnAddressThatCannotBeReachedShowsTheNotFoundPageWithoutHistory) {
    const std::string notFound =
        webFolderPage("notfound.html", "<html><head><title>Not found</title></head><body>n</body></html>");
    // This entry names the page shown in place of one that could not be reached; the wait further
    // down depends on it.
    writeAboutEntry("Torvek.NavigateFailure", notFound);
    // The server is started only to obtain an address with a port of its own and is then shut
    // down, so the connection itself fails. A running server would answer 404, which is a
    // different case.
    serve({});
    const std::string closed = at("/gone.html");
    server.reset();
    uint32_t result = 9;
    ASSERT_EQ(web->Object().Navigate(com::Bstr(closed).get(), nullptr, com::VARIANT_TRUE, &result), com::S_OK);
    // The call reports success although the address is dead: the load fails only later, after
    // Navigate has returned.
    EXPECT_EQ(result, 0u);
    ASSERT_TRUE(waitPage("file://" + notFound, 0));
    EXPECT_EQ(frame->Navigation().History().size(), 0u);
    // The user sees the address that was asked for, not the file that replaced it, and can correct
    // or retry it.
    EXPECT_EQ(address(), closed);
    // Showing the replacement page leaves history off for itself only; the next navigation is
    // recorded again.
    EXPECT_TRUE(web->WillAddHistory());
}

TEST_F(WebViewTest, TextSizesFromLargestToSmallestWithTheirChecks) {
    serve({{"/b.html", kPageB}});
    ASSERT_TRUE(navigate(at("/b.html"), true, 1));
    // The five commands in menu order with the zoom each must set; the middle one, 32821, is the
    // normal size at 1.0.
    const std::pair<unsigned, double> sizes[] = {{32819, 1.5}, {32820, 1.2}, {32821, 1.0}, {32822, 0.9}, {32823, 0.75}};
    for (const auto& [id, zoom] : sizes) {
        ASSERT_TRUE(web->OnCmdMsg(id));
        EXPECT_DOUBLE_EQ(web->Browser()->zoomFactor(), zoom) << id;
        // After each choice all five commands are asked for their state: exactly the chosen one is
        // checked, so the check mark has to move off the previous size.
        for (const auto& [other, unused] : sizes) {
            docview::CommandUi ui(other);
            ASSERT_TRUE(web->OnUpdateCmdUi(ui));
            EXPECT_EQ(ui.checked(), std::optional<int>(other == id ? 1 : 0)) << id << " " << other;
        }
    }
}

TEST_F(WebViewTest, CopyOnlyWithASelectionAndTheOtherEditCommandsOff) {
    serve({{"/a.html", kPageA}});
    ASSERT_TRUE(navigate(at("/a.html"), true, 1));
    EXPECT_FALSE(commandEnabled(torvek::kCmdEditCopy));
    EXPECT_TRUE(commandEnabled(torvek::kCmdEditSelectAll));
    // These commands have to be off although a page is loaded, since the view offers no editing of
    // it.
    for (unsigned id : {57632u, 57635u, 57637u, 57643u, 32878u, 32879u})
        EXPECT_FALSE(commandEnabled(id)) << id;

    // Emptied first, so that text left by another program or test cannot satisfy the check at the
    // end.
    QApplication::clipboard()->clear();
    ASSERT_TRUE(web->OnCmdMsg(torvek::kCmdEditSelectAll));
    // The engine makes the selection in its own time and reports it back. Copy stays disabled
    // until then, so sending it at once would copy nothing.
    ASSERT_TRUE(torvek_testing::pumpUntil([&] { return web->HasSelection(); }));
    EXPECT_TRUE(commandEnabled(torvek::kCmdEditCopy));
    ASSERT_TRUE(web->OnCmdMsg(torvek::kCmdEditCopy));
    EXPECT_TRUE(torvek_testing::pumpUntil(
        [] { return QApplication::clipboard()->text().contains(QStringLiteral("Alpha text")); }));
}

TEST_F(WebViewTest, TheArrowKeysScrollThePageAndNeverReachTheFramesAccelerators) {
    serve({{"/long.html", kLongPage}});
    int taken = 0;
    auto* accelerator = new QAction(frame.get());
    // An accelerator on the same key, placed in the frame: it would fire if the key press were
    // treated as a shortcut before the page gets it.
    accelerator->setShortcut(Qt::Key_Down);
    frame->addAction(accelerator);
    QObject::connect(accelerator, &QAction::triggered, [&] { ++taken; });
    ASSERT_TRUE(navigate(at("/long.html"), true, 1));
    // Shortcuts and key presses go by the active window and the focus. Both have to be in place,
    // or the accelerator could stay silent for the wrong reason.
    frame->activateWindow();
    web->setFocus();
    QWidget* keys = web->Browser()->focusProxy();
    ASSERT_NE(keys, nullptr);
    ASSERT_TRUE(torvek_testing::pumpUntil([&] { return keys->hasFocus(); }));
    // Input reaches a page only once the engine has drawn it.
    ASSERT_TRUE(torvek_testing::pumpUntil([&] {
        const QImage shot = web->Browser()->grab().toImage();
        return torvek_testing::countPixels(shot, QRect(0, 0, shot.width(), 100), [](QColor c) {
                   return torvek_testing::colourDistance(c, kBand) < 12;
               }) > shot.width() * 90;
    }, 60000));
    QTest::keyClick(keys, Qt::Key_Down);
    // The scroll position comes back from the engine some time after the key. Waiting for it first
    // also means the key has been dealt with fully when the accelerator's count is read.
    EXPECT_TRUE(torvek_testing::pumpUntil([&] { return web->Browser()->page()->scrollPosition().y() > 0; }, 60000));
    EXPECT_EQ(taken, 0);
}

TEST_F(WebViewTest, PageSetupAndPrintShareTheViewsPrinterAndPrintThePage) {
    serve({{"/a.html", kPageA}});
    ASSERT_TRUE(navigate(at("/a.html"), true, 1));
    const fs::path pdf = torvek_testing::dataRoot() / "page.pdf";
    std::vector<std::string> shown;
    // These locals are captured by reference and changed between the commands, so one hook can
    // play a user who first cancels the print and later accepts it.
    int16_t offeredPaper = 0;
    int printAnswer = QDialog::Rejected;
    DialogAnswers answers([&](QDialog& dialog) {
        if (auto* setup = dynamic_cast<torvek::CPageSetupDialogEx*>(&dialog)) {
            shown.push_back("page setup");
            offeredPaper = setup->GetPaperSize();
            // The user turns the page.
            auto* landscape =
                qobject_cast<QAbstractButton*>(setup->GetDlgItem(torvek::CPageSetupDialogEx::kIdLandscape));
            auto* ok = qobject_cast<QAbstractButton*>(setup->GetDlgItem(torvek::CPageSetupDialogEx::kIdOk));
            // A missing button ends in a rejected dialog and so in a failed check further down,
            // not in a call on a null pointer.
            if (!landscape || !ok) return int(QDialog::Rejected);
            landscape->click();
            ok->click();
            return setup->result();
        }
        if (auto* print = qobject_cast<QPrintDialog*>(&dialog)) {
            shown.push_back("print");
            // The same address, not merely equal settings: the dialog works on the view's own
            // printer, which is how the orientation chosen in the page setup reaches the print.
            EXPECT_EQ(print->printer(), &web->Printer());
            if (printAnswer != QDialog::Accepted) return int(QDialog::Rejected);
            // The user prints to a file.
            print->accept();
            print->printer()->setOutputFileName(QString::fromStdString(pdf.string()));
            return print->result();
        }
        shown.push_back("other");
        return int(QDialog::Rejected);
    });

    // Cancelled: nothing printed.
    ASSERT_TRUE(web->OnCmdMsg(docview::kFilePrint));
    EXPECT_EQ(shown, std::vector<std::string>{"print"});
    EXPECT_TRUE(commandEnabled(docview::kFilePrint));
    QApplication::processEvents();
    EXPECT_FALSE(fs::exists(pdf));

    // The page set up is the one printed: the view's printer's paper is what the page setup offers.
    ASSERT_TRUE(web->OnCmdMsg(torvek::kCmdPageSetup));
    // Turning the sheet changes the orientation but not the paper, so the size offered when the
    // dialog opened still matches the printer's after it closed.
    EXPECT_EQ(offeredPaper, torvek::PaperCodeOf(web->Printer().pageLayout().pageSize()));
    EXPECT_EQ(web->Printer().pageLayout().orientation(), QPageLayout::Landscape);
    printAnswer = QDialog::Accepted;
    ASSERT_TRUE(web->OnCmdMsg(docview::kFilePrint));
    EXPECT_EQ(shown, (std::vector<std::string>{"print", "page setup", "print"}));
    ASSERT_TRUE(waitPrintEnded());
    // The message is read only when the check fails, and then the list is not empty, so the index
    // is valid.
    EXPECT_TRUE(messages.empty()) << messages[0];
    std::ifstream in(pdf, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    ASSERT_TRUE(bytes.starts_with("%PDF")) << bytes.substr(0, 16);
    // The sheet lies on its side: wider than high.
    const size_t box = bytes.find("/MediaBox");
    ASSERT_NE(box, std::string::npos);
    double left = 0, bottom = 0, right = 0, top = 0;
    // A PDF gives the sheet as left, bottom, right and top in points. A4 on its side is about 0 0
    // 842 595, so the width of 842 exceeds the height of 595; upright the two would be exchanged
    // and the check below would fail.
    ASSERT_EQ(std::sscanf(bytes.c_str() + box, "/MediaBox [%lf %lf %lf %lf]", &left, &bottom, &right, &top), 4);
    EXPECT_GT(right - left, top - bottom);
}

// Without a printer every print proposes the file the map's print would write for the page
// ("Page A.pdf" in the user's documents), whatever file the print before went to; a print whose
// file cannot be written is told, and the command is offered again.
TEST_F(WebViewTest, EveryPrintProposesTheDocumentsFileAndAFailedPrintIsTold) {
    // An empty pointer from this hook means that the system has no default printer, which makes
    // the view fall back to printing into a file.
    docview::setDefaultPrinterHook([] { return std::unique_ptr<QPrinter>(); });
    // A guard, so that the hook is also cleared when a failing ASSERT leaves the test early.
    struct NoPrinterAfter {
        ~NoPrinterAfter() { docview::setDefaultPrinterHook({}); }
    } restore;
    serve({{"/a.html", kPageA}});
    ASSERT_TRUE(navigate(at("/a.html"), true, 1));
    // The expected name is asked of the same helper the map's print uses, with the page's title as
    // the document's name.
    const QString proposal = docview::filePrinter("Page A")->outputFileName();
    ASSERT_TRUE(proposal.endsWith(QStringLiteral("/Page A.pdf"))) << proposal.toStdString();
    std::vector<QString> proposed;
    QString chosen;
    DialogAnswers answers([&](QDialog& dialog) {
        auto* print = qobject_cast<QPrintDialog*>(&dialog);
        if (!print) return int(QDialog::Rejected);
        // Noted before the dialog is accepted and the user's choice is set, so this is what the
        // view itself proposed.
        proposed.push_back(print->printer()->outputFileName());
        print->accept();
        print->printer()->setOutputFileName(chosen);
        return print->result();
    });
    // Printed into a file of the user's choice.
    const fs::path elsewhere = torvek_testing::dataRoot() / "elsewhere";
    fs::create_directories(elsewhere);
    // The hook reads this variable at each print, so assigning it here decides where the next
    // print goes.
    chosen = QString::fromStdString((elsewhere / "mine.pdf").string());
    ASSERT_TRUE(web->OnCmdMsg(docview::kFilePrint));
    ASSERT_TRUE(waitPrintEnded());
    EXPECT_TRUE(fs::exists(elsewhere / "mine.pdf"));
    EXPECT_TRUE(messages.empty());

    // The next print proposes the documents' file again; its folder has gone meanwhile: told, with
    // the file and why.
    chosen = QString::fromStdString((torvek_testing::dataRoot() / "gone" / "page.pdf").string());
    ASSERT_TRUE(web->OnCmdMsg(docview::kFilePrint));
    ASSERT_TRUE(waitPrintEnded());
    // The end of the print and the message to the user are separate events, so the message has its
    // own wait.
    ASSERT_TRUE(torvek_testing::pumpUntil([&] { return !messages.empty(); }, 10000));
    // The text has three lines: that nothing was written, which file was meant, and the system's
    // reason.
    EXPECT_EQ(messages, std::vector<std::string>{std::string(docview::kPrintNotWritten) + "\n" + chosen.toStdString() +
                                                 "\nファイルかフォルダがありません。"});
    // The second proposal equals the first: neither "mine.pdf" nor its folder was carried over
    // from the print before.
    EXPECT_EQ(proposed, (std::vector<QString>{proposal, proposal}));
    docview::CommandUi state(docview::kFilePrint);
    ASSERT_TRUE(web->OnUpdateCmdUi(state));
    EXPECT_TRUE(state.enabled()) << "printing again is offered";
}

// Pixels of a printed page much darker than paper: drawn text.
int darkPixels(const QImage& page) {
    // Only pixels below 100 on the 0 to 255 grey scale count, so the pale edges of smoothed
    // letters are left out. A blank sheet gives 0.
    int dark = 0;
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x)
            if (qGray(page.pixel(x, y)) < 100) ++dark;
    return dark;
}

// A map link handed over while the print dialog is open puts the view away behind the dialog (the
// frame shows the map): the print still prints the page the dialog was opened for, not a blank
// sheet, and the hidden view lets that page go once the print has ended.
TEST_F(WebViewTest, APrintWhoseViewWasPutAwayBehindItsDialogPrintsThePage) {
    serve({{"/a.html", kPageA}});
    ASSERT_TRUE(navigate(at("/a.html"), true, 1));
    const fs::path pdf = torvek_testing::dataRoot() / "put-away.pdf";
    DialogAnswers answers([&](QDialog& dialog) {
        auto* print = qobject_cast<QPrintDialog*>(&dialog);
        if (!print) return int(QDialog::Rejected);
        // The link's map comes to the front behind the dialog, and the user takes time to answer.
        EXPECT_TRUE(frame->ViewSet().SwitchTo(torvek::kViewKindMap));
        EXPECT_FALSE(web->isVisible());
        // Gives the hidden view up to three seconds in which a blank page could replace the one to
        // be printed. The result is not checked, since the view is meant to keep its page until
        // the print has ended; in that case the wait simply runs out.
        const int before = finished;
        torvek_testing::pumpUntil([&] { return finished > before; }, 3000);
        print->accept();
        print->printer()->setOutputFileName(QString::fromStdString(pdf.string()));
        return print->result();
    });
    ASSERT_TRUE(web->OnCmdMsg(docview::kFilePrint));
    ASSERT_TRUE(waitPrintEnded());
    EXPECT_TRUE(messages.empty()) << messages[0];
    // The PDF is turned back into a picture because a blank sheet would be a perfectly valid file
    // too; only its pixels tell whether the page was on it.
    const QImage page = torvek_testing::pdfPageImage(QString::fromStdString(pdf.string()), 1, 50);
    ASSERT_FALSE(page.isNull());
    EXPECT_GT(darkPixels(page), 20) << "a blank sheet, not the page's text";
    // Put away, the view lets its page go now, without history.
    ASSERT_TRUE(waitPage("about:blank", 0));
    EXPECT_EQ(frame->Navigation().History().size(), 1u);
    EXPECT_EQ(address(), at("/a.html"));
}

// A print onto a full disk: the engine leaves an empty file and says no more; the user reads that the
// disk is full, no file is left, and printing is offered again.
TEST_F(WebViewTest, APrintOntoAFullDiskIsToldAndLeavesNoFile) {
    // Mounting needs rights that an ordinary user lacks, so without them the test is skipped and
    // does not fail.
    torvek_testing::SmallDisk disk("web-print-disk", {.size = "256k"});
    if (!disk.mounted()) GTEST_SKIP() << "a small filesystem is mounted only as root";
    // Filled before the print begins, so there is no room for even the first bytes of the file.
    ASSERT_TRUE(disk.fill());
    serve({{"/a.html", kPageA}});
    ASSERT_TRUE(navigate(at("/a.html"), true, 1));
    const fs::path pdf = disk.dir() / "page.pdf";
    const DialogAnswers answers = printsInto(pdf);
    ASSERT_TRUE(web->OnCmdMsg(docview::kFilePrint));
    ASSERT_TRUE(waitPrintEnded());
    EXPECT_EQ(messages, std::vector<std::string>{std::string(docview::kPrintNotWritten) + "\n" + pdf.string() +
                                                 "\nディスクに空きがありません。"});
    EXPECT_FALSE(fs::exists(pdf));
    EXPECT_TRUE(commandEnabled(docview::kFilePrint)) << "printing again is offered";
}

// A print over an older print of the same name: while a full disk refuses the new one the older
// file stays, byte for byte, and nothing is left beside it; with room again the new one takes its
// place.
TEST_F(WebViewTest, APrintOverAnOlderFileReplacesItOnlyWhole) {
    // This disk is large enough for the first print to succeed; it is filled only once the older
    // file lies on it.
    torvek_testing::SmallDisk disk("web-print-over-disk", {.size = "1m"});
    if (!disk.mounted()) GTEST_SKIP() << "a small filesystem is mounted only as root";
    serve({{"/a.html", kPageA}, {"/b.html", kPageB}});
    const fs::path pdf = disk.dir() / "page.pdf";
    const DialogAnswers answers = printsInto(pdf);
    // Reads the whole file anew at each call. A missing file gives an empty string, which is why
    // the first print is checked for content before it serves as the comparison.
    const auto bytes = [&] {
        std::ifstream in(pdf, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    ASSERT_TRUE(navigate(at("/a.html"), true, 1));
    ASSERT_TRUE(web->OnCmdMsg(docview::kFilePrint));
    ASSERT_TRUE(waitPrintEnded());
    ASSERT_TRUE(messages.empty()) << messages[0];
    const std::string older = bytes();
    ASSERT_FALSE(older.empty());

    ASSERT_TRUE(navigate(at("/b.html"), true, 1));
    ASSERT_TRUE(disk.fill());
    ASSERT_TRUE(web->OnCmdMsg(docview::kFilePrint));
    ASSERT_TRUE(waitPrintEnded());
    EXPECT_EQ(messages, std::vector<std::string>{std::string(docview::kPrintNotWritten) + "\n" + pdf.string() +
                                                 "\nディスクに空きがありません。"});
    EXPECT_EQ(bytes(), older) << "the older print was written over";
    // rfind with position 0 returns 0 only for a name that begins with ".page.pdf", the form an
    // unfinished file beside the target would have. The older file itself, "page.pdf", does not
    // match.
    for (const auto& entry : fs::directory_iterator(disk.dir()))
        EXPECT_NE(entry.path().filename().string().rfind(".page.pdf", 0), 0u) << entry.path();

    disk.free();
    // Messages add up over the whole test, so the one about the full disk has to go before an
    // empty list can mean success.
    messages.clear();
    ASSERT_TRUE(web->OnCmdMsg(docview::kFilePrint));
    ASSERT_TRUE(waitPrintEnded());
    EXPECT_TRUE(messages.empty()) << messages[0];
    EXPECT_NE(bytes(), older) << "the new print is not in place";
    EXPECT_FALSE(bytes().empty());
}

TEST_F(WebViewTest, AddToFavoritesWritesAShortcutOfThePageWhereTheUserChose) {
    serve({{"/b.html", kPageB}});
    // The view finds the favourites through the application it is sited in. This one answers for
    // the program's folders only with the flag set, so the flag comes before SetSite.
    auto application = com::make<SiteApplication>();
    application->folders = true;
    ASSERT_EQ(web->Object().SetSite(static_cast<appservices::IApplication*>(application.get())), com::S_OK);
    const fs::path favourites = appservices::GetFavoritesFolder(true);
    ASSERT_FALSE(favourites.empty());
    // A subfolder gives the dialog a second choice beside the favourites folder itself.
    fs::create_directories(favourites / "Links");
    ASSERT_TRUE(navigate(at("/b.html"), true, 1));

    std::string offeredTitle;
    std::vector<std::string> offeredFolders;
    // Together with `into` this steers the hook from outside: first a user who cancels, then one
    // who accepts, and last one who picks another folder.
    bool accept = false;
    fs::path into = favourites / "Links";
    DialogAnswers answers([&](QDialog& dialog) {
        auto* title = dialog.findChild<QLineEdit*>("title");
        auto* folder = dialog.findChild<QComboBox*>("folder");
        if (!title || !folder) return int(QDialog::Rejected);
        offeredTitle = title->text().toStdString();
        offeredFolders.clear();
        for (int i = 0; i < folder->count(); ++i) offeredFolders.push_back(folder->itemData(i).toString().toStdString());
        if (!accept) return int(QDialog::Rejected);
        title->setText("Bravo");
        // The entries carry their full path as data, so the folder is chosen by path and not by
        // the name on display.
        folder->setCurrentIndex(folder->findData(QString::fromStdString(into.string())));
        return int(QDialog::Accepted);
    });

    // Cancelled from the menu's item: nothing written.
    ASSERT_TRUE(web->OnCmdMsg(torvek::kCmdAddFavoriteMenu));
    EXPECT_EQ(offeredTitle, "Page B");
    // The favourites folder comes first and its subfolder after it, both by full path.
    EXPECT_EQ(offeredFolders, (std::vector<std::string>{favourites.string(), (favourites / "Links").string()}));
    EXPECT_FALSE(fs::exists(favourites / "Links" / "Bravo.url"));

    // From the command: the page's shortcut under the title and in the folder the user gave.
    accept = true;
    ASSERT_TRUE(web->OnCmdMsg(torvek::kCmdAddFavorite));
    std::string url;
    ASSERT_EQ(torvek::ReadInternetShortcutUrl(favourites / "Links" / "Bravo.url", url), com::S_OK);
    EXPECT_EQ(url, at("/b.html"));
    EXPECT_TRUE(messages.empty()) << messages[0];

    // A folder on a full disk: nothing is written, and the user reads which file and why.
    ASSERT_EQ(favourites.string().rfind(torvek_testing::dataRoot().string(), 0), 0u);
    // The disk takes its place relative to the data root, so the path is cut down to that. Mounted
    // inside the favourites folder, it shows up in the dialog as one more folder to choose.
    torvek_testing::SmallDisk disk((favourites / "Full").lexically_relative(torvek_testing::dataRoot()).string(),
                                   {.size = "64k"});
    if (!disk.mounted()) GTEST_SKIP() << "a small filesystem is mounted only as root";
    ASSERT_TRUE(disk.fill());
    into = favourites / "Full";
    ASSERT_TRUE(web->OnCmdMsg(torvek::kCmdAddFavorite));
    // The list is built anew for each dialog: the favourites folder, Links and the new Full.
    EXPECT_EQ(offeredFolders.size(), 3u);
    EXPECT_EQ(messages, std::vector<std::string>{std::string(torvek::kFavoriteNotWritten) + "\n" +
                                                 (into / "Bravo.url").string() + "\nディスクに空きがありません。"});
    EXPECT_FALSE(fs::exists(into / "Bravo.url"));
}

TEST_F(WebViewTest, TheContextMenuIsTheProgramsWebMenu) {
    torvek::RegisterWebContextMenu();
    serve({{"/b.html", kPageB}});
    ASSERT_TRUE(navigate(at("/b.html"), true, 1));
    // Closes popups until none is active, since an open submenu would leave its parent behind. A
    // popup left open would also be mistaken for the next menu.
    auto closePopups = [] {
        while (QWidget* popup = QApplication::activePopupWidget()) popup->close();
    };
    const QPoint inside(30, 30);
    QContextMenuEvent click(QContextMenuEvent::Mouse, inside, web->Browser()->mapToGlobal(inside));
    // The event is delivered before this call returns and the menu does not block, so it can be
    // looked up as the active popup straight away.
    QApplication::sendEvent(web->Browser(), &click);
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    // The menu is flattened into numbers: 0 for a separator, -1 for a submenu, otherwise the
    // command id. The expected list therefore begins with two commands and a separator, and its
    // fifth item is a submenu.
    std::vector<int> commands;
    for (QAction* action : menu->actions())
        commands.push_back(action->isSeparator() ? 0 : action->menu() ? -1 : action->data().toInt());
    EXPECT_EQ(commands, (std::vector<int>{32825, 32826, 0, 32956, -1, 0, 57634, 57642, 0, 57607, 0, 32814}));
    EXPECT_EQ(menu->pos(), web->Browser()->mapToGlobal(inside));
    closePopups();

    // The menu key: at the main window's client corner.
    frame->activateWindow();
    web->setFocus();
    QWidget* keys = web->Browser()->focusProxy();
    ASSERT_NE(keys, nullptr);
    QTest::keyClick(keys, Qt::Key_Menu);
    auto* keyed = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(keyed, nullptr);
    // A menu opened by key has no mouse position; the expected place comes from the same helper
    // and the special point that stands for the keyboard.
    EXPECT_EQ(keyed->pos(), dirclient::contextMenuPosition(frame.get(), dirclient::kKeyboardMenuPoint));
    closePopups();
}

TEST_F(WebViewTest, TheDialUpObjectHearsOfEachNavigationWithTheMainWindow) {
    serve({{"/b.html", kPageB}});
    auto application = com::make<SiteApplication>();
    // An arbitrary number that no real window is likely to have, so finding it in the records
    // proves it was asked of the application.
    application->window = 4242;
    application->connection = com::make<RecordingConnection>();
    ASSERT_EQ(web->Object().SetSite(static_cast<appservices::IApplication*>(application.get())), com::S_OK);
    ASSERT_TRUE(navigate(at("/b.html"), true, 1));
    // Exactly two calls for one navigation, in this order; a repeated or missing notification
    // changes the vector.
    EXPECT_EQ(application->connection->calls,
              (std::vector<std::string>{"before 4242 " + at("/b.html"), "complete 4242 " + at("/b.html")}));
}

TEST_F(WebViewTest, TheObjectsSiteMembersAndAnswers) {
    // The key is percent-encoded because that is how the request reaches the server, while the
    // object is expected to give the address back in readable letters.
    serve({{"/%E5%9C%B0%E5%9B%B3.html", kPageB}});
    torvek::CTorvekHtmlViewObject& object = web->Object();
    com::Ptr<appservices::IApplication> held;
    // The frame has already sited the object by now, so an application is held before the test
    // sets anything itself.
    ASSERT_EQ(object.GetSite(appservices::IApplication::iid, held.putVoid()), com::S_OK);
    ASSERT_TRUE(held);

    // A site that is no application is refused and the held one stays.
    auto plain = com::make<frame_testing::FakeBag>();
    // The refusal must leave the application in use as well as the site, since the view goes on
    // working with it afterwards.
    EXPECT_EQ(object.SetSite(plain->identity()), com::E_FAIL);
    com::Ptr<appservices::IApplication> still;
    EXPECT_EQ(object.GetSite(appservices::IApplication::iid, still.putVoid()), com::S_OK);
    EXPECT_EQ(still.get(), held.get());
    EXPECT_NE(object.Application(), nullptr);

    ASSERT_TRUE(navigate(at("/%E5%9C%B0%E5%9B%B3.html"), true, 1));
    com::Bstr location;
    ASSERT_EQ(object.get_LocationURL(location.put()), com::S_OK);
    EXPECT_EQ(location.str(), at("/地図.html"));
    com::Bstr name;
    ASSERT_EQ(object.get_LocationName(name.put()), com::S_OK);
    EXPECT_EQ(name.str(), "Page B");
    com::VARIANT_BOOL busy = com::VARIANT_TRUE;
    EXPECT_EQ(object.get_Busy(&busy), com::S_OK);
    EXPECT_EQ(busy, com::VARIANT_FALSE);
    int32_t count = 7;
    EXPECT_EQ(object.get_SpotObjectCount(&count), com::S_OK);
    EXPECT_EQ(count, 0);
    count = 7;
    EXPECT_EQ(object.get_SelectedSpotObjectCount(&count), com::S_OK);
    EXPECT_EQ(count, 0);
    // Starts as an integer, so that the empty variant seen afterwards shows the call cleared it; a
    // web page has no spots to list.
    com::Variant spots(int32_t{1});
    EXPECT_EQ(object.get_SpotObjectArray(&spots), com::S_OK);
    EXPECT_EQ(spots.vt, com::VT_EMPTY);
    EXPECT_EQ(object.Scroll(0, 10), com::E_NOTIMPL);
    com::Ptr<com::IUnknown> info;
    // The content is checked only when the view gives an info object at all; a failing answer is
    // accepted here.
    if (object.get_ViewInfo(info.put()) == com::S_OK) {
        com::Ptr<com::IPropertyBag> bag = info.query<com::IPropertyBag>();
        ASSERT_TRUE(bag);
        com::Variant url;
        ASSERT_EQ(bag->Read("URL", &url, nullptr), com::S_OK);
        EXPECT_EQ(url.toString(), at("/地図.html"));
    }

    // No site: the view stops and the application goes.
    EXPECT_EQ(object.SetSite(nullptr), com::S_OK);
    EXPECT_EQ(object.Application(), nullptr);
    // A non-null start again, so that the null afterwards has to come from the failing GetSite.
    void* none = &object;
    EXPECT_EQ(object.GetSite(appservices::IApplication::iid, &none), com::E_FAIL);
    EXPECT_EQ(none, nullptr);
}

// Extending an agent that already ends in the suffix must change nothing, so the function can be
// applied again to its own result without the text growing.
TEST(WebViewAgent, TheSuffixIsAddedOnce) {
    const QString engine = "Mozilla/5.0 Engine/1";
    EXPECT_EQ(torvek::ExtendedUserAgent(engine), "Mozilla/5.0 Engine/1 hosted by qRC Torvek 5.0");
    EXPECT_EQ(torvek::ExtendedUserAgent(torvek::ExtendedUserAgent(engine)), torvek::ExtendedUserAgent(engine));
}

}  // namespace
