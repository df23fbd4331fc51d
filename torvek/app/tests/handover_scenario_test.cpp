// A map link handed over while the user has a dialog open, used as a person would: the dialog opened
// from the menu (its letter, or the mouse), by Ctrl+P, or by any other command of the menus; the link
// handed over by LinkOpen. The link waits until the dialog has closed: the dialog stays in front with
// the page it was opened for behind it, closes as the user closes it (a print prints what it was
// opened on), and then the map moves to the link.
#include "platform/dao/database.h"
#include "platform/dao/recordset.h"
#include "program_homes.h"
#include "programkit/tk_url.h"
#include "testing/desktop/scenario.h"
#include "testing/desktop/shared_session.h"
#include "testing/pdf_pages.h"
#include "torvek/app/cardview/torvek_card_view.h"
#include "torvek/app/frame/database_commands.h"
#include "torvek/app/mapview/map_view_events.h"
#include "torvek/app/program/torvek_app.h"
#include "torvek/app/webview/web_view.h"

#include <QImage>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace torvek_handover_scenarios {

namespace fs = std::filesystem;
using torvek_testing::ProbeSeen;
using torvek_testing::ProgramRun;
using torvek_testing::Scenario;

const fs::path kSampleHome = TORVEK_SAMPLE_HOME;

torvek_testing::XSession& session() { return torvek_testing::sharedXSession(); }

// Two places of the sample's streets, handed over in turn so each link moves the map.
const std::string kLinks[] = {
    "tk://torvek/map/pos?longitude=E139.46.14.7&latitude=N35.40.20.0&realscale=6250",
    "tk://torvek/map/pos?longitude=E139.46.7.8&latitude=N35.40.52.4&realscale=12500",
};

// `program` started with `link` on the running program's home and display: LinkOpen as the desktop
// starts it for a clicked map link, or a second Torvek as Glance starts it. It hands the link to the
// running Torvek and ends with 0.
void handOver(Scenario& s, const std::string& link, const char* program) {
    ProgramRun handler(
        {.program = program,
         .arguments = {link},
         .environment = {
             {"TORVEK_HOME", s.run().home().string()}, {"DISPLAY", session().display()}, {"QT_QPA_PLATFORM", "xcb"}}});
    ASSERT_TRUE(handler.start()) << handler.error();
    EXPECT_FALSE(handler.waitFor("no such event"));
    ASSERT_TRUE(handler.exitCode().has_value()) << handler.error();
    EXPECT_EQ(*handler.exitCode(), 0);
}

void linkOpen(Scenario& s, const std::string& link) { handOver(s, link, "LinkOpen"); }

// The line number of the first report line from `from` on that starts with `prefix`, if any.
std::optional<size_t> lineStarting(Scenario& s, const std::string& prefix, size_t from) {
    const auto& lines = s.run().lines();
    for (size_t i = from; i < lines.size(); ++i)
        if (lines[i].event.rfind(prefix, 0) == 0) return i;
    return std::nullopt;
}

// The pointer walked over `points` until the menu bar or menu under it shows a command starting
// with `text`; there it clicks (the caller waits for what the click opens).
bool clickCommand(Scenario& s, const std::vector<QPoint>& points, const std::string& text) {
    for (const QPoint& at : points) {
        const auto seen = s.under(at);
        if (!seen) return false;
        if (seen->text.rfind(text, 0) == 0) return s.x().click(at);
    }
    return false;
}

enum class Opening { MenuLetters, MenuMouse, CtrlP };

// The frame's 印刷 command, opened as the user chooses: the print dialog is in front.
void openPrintDialog(Scenario& s, Opening how) {
    switch (how) {
    case Opening::MenuLetters:
        ASSERT_TRUE(s.x().key("alt+f")) << s.x().error();
        ASSERT_TRUE(s.next("menu ")) << s.error();
        ASSERT_TRUE(s.x().key("p")) << s.x().error();
        break;
    case Opening::MenuMouse: {
        const QRect frame = s.frame().rect;
        std::vector<QPoint> bar;
        for (int y = frame.top() + 4; y < frame.top() + 60; y += 4) bar.emplace_back(frame.left() + 20, y);
        ASSERT_TRUE(clickCommand(s, bar, "ファイル")) << "no ファイル on the menu bar: " << s.error();
        ASSERT_TRUE(s.next("menu ")) << s.error();
        std::vector<QPoint> items;
        for (int y = frame.top() + 30; y < frame.top() + 400; y += 4) items.emplace_back(frame.left() + 40, y);
        ASSERT_TRUE(clickCommand(s, items, "印刷(P)")) << "no 印刷 in the File menu: " << s.error();
        break;
    }
    case Opening::CtrlP: ASSERT_TRUE(s.x().key("ctrl+p")) << s.x().error(); break;
    }
    const auto dialog = s.settle();
    ASSERT_TRUE(dialog) << s.error();
    ASSERT_EQ(dialog->rfind("QPrintDialog", 0), 0u) << *dialog;
}

// The PDF files below a folder.
std::vector<fs::path> pdfsBelow(const fs::path& folder) {
    std::vector<fs::path> found;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec))
        if (it->path().extension() == ".pdf") found.push_back(it->path());
    return found;
}

// Pixels of the start page's blue band on a PDF page.
int bluePixels(const QImage& page) {
    int blue = 0;
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x) blue += qBlue(page.pixel(x, y)) > qRed(page.pixel(x, y)) + 60 ? 1 : 0;
    return blue;
}

// An unlocked spot of the database the program opened: its card's link.
std::string cardLinkOfOpenDatabase(const ProgramRun& run) {
    std::string database;
    const std::string prefix = std::string(torvek::kEventDatabaseOpen) + " ";
    for (const auto& line : run.lines())
        if (line.event.rfind(prefix, 0) == 0) database = line.event.substr(prefix.size());
    const auto db = dao::Database::open(database);
    auto rs = db->openRecordset("SELECT spot_id FROM spot WHERE lock_flag = 0 ORDER BY spot_id", dao::kOpenSnapshot);
    if (rs->eof()) return {};
    return tklink::CardLink(1, rs->value(0).toInt32());
}

enum class Page { Start, Card, Map };

// The print dialog of each page the frame prints, opened from the menu by its letters or the mouse or
// by Ctrl+P, a link handed over behind it, the dialog closed by Escape or 印刷 (Return): the program
// lives, the dialog stays in front until the user closes it, a print holds the page it was opened on,
// and the map moves to the link only once the dialog has closed.
TEST(TorvekHandOverScenario, AMapLinkBehindAPrintDialogWaitsUntilTheDialogHasClosed) {
    struct Case {
        const char* name;
        Page page;
        Opening opening;
        bool print;  // Return (印刷) closes the dialog, else Escape
    };
    const Case cases[] = {
        {"start page, menu letters, Escape", Page::Start, Opening::MenuLetters, false},
        {"start page, menu letters, print", Page::Start, Opening::MenuLetters, true},
        {"start page, mouse, Escape", Page::Start, Opening::MenuMouse, false},
        {"start page, Ctrl+P, print", Page::Start, Opening::CtrlP, true},
        {"card, menu letters, Escape", Page::Card, Opening::MenuLetters, false},
        {"card, mouse, print", Page::Card, Opening::MenuMouse, true},
        {"map, menu letters, print", Page::Map, Opening::MenuLetters, true},
        {"map, mouse, Escape", Page::Map, Opening::MenuMouse, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scenario s(session(), {.program = "Torvek",
                               .home = torvek_program_homes::homeShowingStartPage(kSampleHome, c.page == Page::Start)});
        ASSERT_TRUE(s.start()) << s.error();
        if (c.page == Page::Start) {
            ASSERT_TRUE(s.run().waitForPrefix(std::string(torvek::kEventWebPageLoaded) + " ")) << s.error();
        } else {
            ASSERT_TRUE(s.run().waitFor(torvek::kEventMapDrawn)) << s.error();
        }
        if (c.page == Page::Card) {
            ASSERT_TRUE(s.run().waitForPrefix(torvek::kEventDatabaseOpen)) << s.error();
            const std::string card = cardLinkOfOpenDatabase(s.run());
            ASSERT_FALSE(card.empty()) << "no unlocked spot in the sample database";
            ASSERT_NO_FATAL_FAILURE(handOver(s, card, "Torvek"));
            ASSERT_TRUE(s.run().waitFor(std::string(torvek::kEventCardShown) + " " + card)) << s.error();
        }
        ASSERT_TRUE(s.focusFrame()) << s.error();
        const std::string frame = s.frame().className;
        ASSERT_NO_FATAL_FAILURE(openPrintDialog(s, c.opening));

        const size_t handedOver = s.run().lines().size();
        ASSERT_NO_FATAL_FAILURE(linkOpen(s, kLinks[0]));
        ASSERT_TRUE(s.run().waitForPrefix(torvek::kEventHandOver, handedOver)) << s.error();
        const auto front = s.settle();
        ASSERT_TRUE(front) << s.error();
        EXPECT_EQ(front->rfind("QPrintDialog", 0), 0u) << "the dialog did not stay in front: " << *front;
        EXPECT_FALSE(lineStarting(s, torvek::kEventMapDrawn, handedOver))
            << "the map moved to the link behind the open dialog";

        const size_t closing = s.run().lines().size();
        ASSERT_TRUE(s.x().key(c.print ? "Return" : "Escape")) << s.x().error();
        if (c.print && c.page == Page::Start) {
            const auto printed = s.run().waitForPrefix(torvek::kEventWebPagePrinted, closing, std::chrono::seconds(60));
            ASSERT_TRUE(printed) << "the print ends and says so: " << s.error();
            EXPECT_EQ(printed->event, std::string(torvek::kEventWebPagePrinted) + " ok");
        }
        // The link has its turn once the dialog has gone.
        ASSERT_TRUE(s.run().waitForPrefix(torvek::kEventMapDrawn, closing)) << s.error();
        const auto after = s.settle();
        ASSERT_TRUE(after) << s.error();
        EXPECT_EQ(after->rfind(frame, 0), 0u) << *after;
        ASSERT_TRUE(s.run().running()) << "the program ended: " << s.error();

        const std::vector<fs::path> pdfs = pdfsBelow(s.run().home());
        if (!c.print) {
            EXPECT_TRUE(pdfs.empty()) << pdfs.front();
        } else {
            ASSERT_EQ(pdfs.size(), 1u) << "one PDF file below the home";
            EXPECT_GE(torvek_testing::pdfPageCount(QString::fromStdString(pdfs[0].string())), 1);
            if (c.page == Page::Start) {
                const QImage page = torvek_testing::pdfPageImage(QString::fromStdString(pdfs[0].string()), 1, 20);
                ASSERT_FALSE(page.isNull());
                EXPECT_GT(bluePixels(page), page.width() * 3) << "a blank sheet, not the start page";
            }
        }
        // The menus answer the mouse again: ファイル opens its menu.
        ASSERT_TRUE(s.focusFrame()) << s.error();
        const QRect bar = s.frame().rect;
        std::vector<QPoint> points;
        for (int y = bar.top() + 4; y < bar.top() + 60; y += 4) points.emplace_back(bar.left() + 20, y);
        ASSERT_TRUE(clickCommand(s, points, "ファイル")) << s.error();
        EXPECT_TRUE(s.next("menu ")) << "ファイル opened no menu: " << s.error();
        ASSERT_TRUE(s.x().key("Escape")) << s.x().error();
        ASSERT_TRUE(s.settle()) << s.error();
        EXPECT_TRUE(s.run().running());
    }
}

// Every other command of the map's menus that opens a modal dialog, each with a link handed over
// behind it: the dialog stays in front and the map does not move until Escape has closed it; then
// the map moves to the link and the program goes on.
TEST(TorvekHandOverScenario, AMapLinkBehindAnyDialogOfTheMenusWaitsForIt) {
    struct Command {
        const char* mnemonic;
        std::vector<std::string> path;
    };
    const Command commands[] = {
        {"f", {"データベース(D)>", "開く(O)..."}},
        {"f", {"ページ設定(U)..."}},
        {"f", {"プリンタの設定(R)..."}},
        {"e", {"ホームに設定(A)..."}},
        {"v", {"表示設定(V)..."}},
        {"a", {"お気に入りに追加(A)..."}},
        {"t", {"インターネット オプション(O)..."}},
    };
    Scenario s(session(), {.program = "Torvek", .home = torvek_program_homes::homeShowingStartPage(kSampleHome, 0)});
    ASSERT_TRUE(s.start()) << s.error();
    ASSERT_TRUE(s.run().waitFor(torvek::kEventMapDrawn)) << s.error();
    ASSERT_TRUE(s.focusFrame()) << s.error();
    const std::string frame = s.frame().className;
    int turn = 0;
    for (const Command& command : commands) {
        SCOPED_TRACE(command.path.back());
        // By the keyboard down the menu to the command.
        ASSERT_TRUE(s.x().key(std::string("alt+") + command.mnemonic)) << s.x().error();
        auto line = s.next("menu ");
        ASSERT_TRUE(line) << s.error();
        for (size_t level = 0; level < command.path.size(); ++level) {
            const std::vector<std::string> texts = Scenario::menuTexts(line->event);
            const auto at = std::find(texts.begin(), texts.end(), command.path[level]);
            ASSERT_NE(at, texts.end()) << line->event;
            std::vector<std::string> keys(static_cast<size_t>(at - texts.begin()), "Down");
            const bool sub = command.path[level].back() == '>';
            keys.push_back(sub ? "Right" : "Return");
            ASSERT_TRUE(s.x().key(keys)) << s.x().error();
            if (sub) {
                line = s.next("menu ");
                ASSERT_TRUE(line) << s.error();
            }
        }
        const auto dialog = s.settle();
        ASSERT_TRUE(dialog) << s.error();
        ASSERT_NE(dialog->rfind(frame, 0), 0u) << "no dialog opened";

        const size_t handedOver = s.run().lines().size();
        ASSERT_NO_FATAL_FAILURE(linkOpen(s, kLinks[turn++ % 2]));
        ASSERT_TRUE(s.run().waitForPrefix(torvek::kEventHandOver, handedOver)) << s.error();
        const auto front = s.settle();
        ASSERT_TRUE(front) << s.error();
        EXPECT_EQ(*front, *dialog) << "the dialog did not stay in front";
        EXPECT_FALSE(lineStarting(s, torvek::kEventMapDrawn, handedOver)) << "the map moved behind the dialog";

        const size_t closing = s.run().lines().size();
        auto inFront = front;
        for (int escape = 0; inFront && inFront->rfind(frame, 0) != 0 && escape < 4; ++escape) {
            ASSERT_TRUE(s.x().key("Escape")) << s.x().error();
            inFront = s.settle();
        }
        ASSERT_TRUE(inFront) << s.error();
        ASSERT_EQ(inFront->rfind(frame, 0), 0u) << *inFront;
        ASSERT_TRUE(s.run().waitForPrefix(torvek::kEventMapDrawn, closing)) << s.error();
        ASSERT_TRUE(s.run().running()) << "the program ended: " << s.error();
        ASSERT_TRUE(s.focusFrame()) << s.error();
    }
}

}  // namespace torvek_handover_scenarios
