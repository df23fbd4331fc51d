/*
 * Checks the links between documents and views, the question asked before unsaved work is lost,
 * the life of a document's contents, and the limits of scrolling. Recording subclasses stand in
 * for real views and documents: they log the calls the framework makes, and the tests compare
 * those logs. The save question is answered through the message box hook, so no dialog waits for a
 * user. Each test calls app() first, because the views are widgets and Qt needs an application
 * object before the first widget exists.
 */
#include "platform/docview/document.h"
#include "platform/docview/view.h"
#include "platform/ui/message_box.h"
#include "docview_app.h"

#include <QObject>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using docview_testing::app;

struct HeardUpdate {
    docview::View* sender;
    long hint;
    QObject* object;
};

class ListeningView : public docview::View {
public:
    void OnUpdate(docview::View* sender, long hint, QObject* object) override { heard.push_back({sender, hint, object}); }
    std::vector<HeardUpdate> heard;
};

TEST(Document, HintsReachEveryViewButTheSender) {
    app();
    docview::Document document;
    ListeningView a, b, c;
    for (auto* view : {&a, &b, &c})
        document.AddView(view);
    QObject payload;

    document.UpdateAllViews(&b, 7, &payload);

    EXPECT_TRUE(b.heard.empty());
    for (auto* view : {&a, &c}) {
        ASSERT_EQ(view->heard.size(), 1u);
        EXPECT_EQ(view->heard[0].sender, &b);
        EXPECT_EQ(view->heard[0].hint, 7);
        EXPECT_EQ(view->heard[0].object, &payload);
        EXPECT_EQ(view->GetDocument(), &document);
    }
    // Without a sender every view hears.
    document.UpdateAllViews(nullptr);
    // b was skipped as the sender of the first update, so this is its first; a has now heard both.
    EXPECT_EQ(b.heard.size(), 1u);
    EXPECT_EQ(a.heard.size(), 2u);
}

TEST(Document, AViewDestroyedLeavesItsDocument) {
    app();
    docview::Document document;
    ListeningView kept;
    document.AddView(&kept);
    {
        // Nothing calls RemoveView here: the view's destruction alone must take it off the list,
        // or the update below would call through a dangling pointer.
        ListeningView gone;
        document.AddView(&gone);
        EXPECT_EQ(document.views().size(), 2u);
    }
    ASSERT_EQ(document.views().size(), 1u);
    document.UpdateAllViews(nullptr, 3);
    EXPECT_EQ(kept.heard.size(), 1u);
}

TEST(Document, ADocumentDestroyedFirstLeavesItsViewsWithoutOne) {
    app();
    // Declared outside the block so that it outlives the document.
    ListeningView view;
    {
        docview::Document document;
        document.AddView(&view);
    }
    EXPECT_EQ(view.GetDocument(), nullptr);
}

class SavingDocument : public docview::Document {
public:
    // Logs the path before the base class saves, so a save that fails is counted too.
    bool OnSaveDocument(const std::string& path) override {
        saves.push_back(path);
        return Document::OnSaveDocument(path);
    }
    // Only counts; the base version is not called.
    void DeleteContents() override { ++deletes; }
    std::vector<std::string> saves;
    int deletes = 0;
};

TEST(Document, TheSaveQuestionAnswers) {
    app();
    struct Case {
        int answer;
        bool hasPath;
        bool mayClose;
        size_t saves;
    };
    const Case cases[] = {
        {ui::IDYES, true, true, 1},
        {ui::IDYES, false, false, 0},  // nowhere to save: the document stays open
        {ui::IDNO, true, true, 0},
        {ui::IDCANCEL, true, false, 0},
    };
    for (const Case& c : cases) {
        SavingDocument document;
        if (c.hasPath) {
            ASSERT_TRUE(document.OnOpenDocument("/data/ルート.dbm"));
        }
        // Set after the open, because opening clears the flag.
        document.SetModifiedFlag();
        std::vector<ui::MessageBoxRequest> asked;
        ui::setMessageBoxHook([&](const ui::MessageBoxRequest& r) {
            asked.push_back(r);
            return c.answer;
        });
        const bool mayClose = document.SaveModified();
        // The hook refers to locals of this pass, so it is taken out before an ASSERT can leave
        // the test early.
        ui::setMessageBoxHook({});
        SCOPED_TRACE(testing::Message() << "answer " << c.answer << " path " << c.hasPath);
        EXPECT_EQ(mayClose, c.mayClose);
        EXPECT_EQ(document.saves.size(), c.saves);
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_EQ(asked[0].buttons, ui::Buttons::YesNoCancel);
        EXPECT_NE(asked[0].text.find(c.hasPath ? "ルート.dbm" : "無題"), std::string::npos) << asked[0].text;
        // Only a save clears the flag: answering IDNO lets the document close, yet it still counts
        // as modified.
        EXPECT_EQ(document.IsModified(), c.saves == 0);
    }
}

TEST(Document, AnUnmodifiedDocumentClosesWithoutAQuestion) {
    app();
    SavingDocument document;
    int asked = 0;
    // Should the question be asked after all, the cancel would also make SaveModified return
    // false.
    ui::setMessageBoxHook([&](const ui::MessageBoxRequest&) { return ++asked, ui::IDCANCEL; });
    EXPECT_TRUE(document.SaveModified());
    ui::setMessageBoxHook({});
    EXPECT_EQ(asked, 0);
}

TEST(Document, NewAndOpenDeleteTheContentsAndClearTheFlag) {
    app();
    SavingDocument document;
    document.SetModifiedFlag();
    ASSERT_TRUE(document.OnOpenDocument("/data/sub/a.dbm"));
    EXPECT_EQ(document.GetPathName(), "/data/sub/a.dbm");
    EXPECT_EQ(document.GetTitle(), "a.dbm");
    EXPECT_FALSE(document.IsModified());
    document.SetModifiedFlag();
    ASSERT_TRUE(document.OnNewDocument());
    EXPECT_EQ(document.GetPathName(), "");
    EXPECT_FALSE(document.IsModified());
    // One from opening and one from the new document; closing adds the third below.
    EXPECT_EQ(document.deletes, 2);
    ListeningView view;
    document.AddView(&view);
    document.OnCloseDocument();
    EXPECT_EQ(document.deletes, 3);
    EXPECT_TRUE(document.views().empty());
    EXPECT_EQ(view.GetDocument(), nullptr);
}

TEST(ScrollView, PositionsStayWithinTheTotalLessTheWindow) {
    app();
    docview::ScrollView view;
    view.resize(200, 100);
    view.SetScrollSizes({1000, 800}, {150, 80}, {15, 8});
    EXPECT_EQ(view.pageSize(), QSize(150, 80));
    view.ScrollToPosition({5000, 5000});
    // The limit is the total less the visible area: without bars 1000 - 200 = 800 and 800 - 100 =
    // 700. The bars' thickness depends on the style, so the test checks a range and not exact
    // numbers.
    const QPoint end = view.GetScrollPosition();
    // Both bars show, so the visible area is smaller than the window on both axes.
    EXPECT_GT(end.x(), 800);
    EXPECT_LT(end.x(), 1000);
    EXPECT_GT(end.y(), 700);
    EXPECT_LT(end.y(), 800);
    view.ScrollToPosition({-5, 10});
    // Each axis is limited on its own: -5 becomes 0 while 10 is kept.
    EXPECT_EQ(view.GetScrollPosition(), QPoint(0, 10));
    // A document that fits does not scroll.
    view.SetScrollSizes({100, 50});
    // 100 by 50 fits in the 200 by 100 window, so the furthest position is 0 on both axes.
    view.ScrollToPosition({40, 40});
    EXPECT_EQ(view.GetScrollPosition(), QPoint(0, 0));
}

}  // namespace
