/*
 * Checks what the template's CreateView returns and leaves behind when a view is created, when its
 * OnCreate refuses and when the view factory gives null. Each of the two view classes stands for
 * one of the first two outcomes, and templateOf builds a template around either. After success
 * both the parent and the document hold the view; after a refusal neither does.
 */
#include "torvek/app/frame/single_doc_template_ex.h"

#include "platform/docview/document.h"
#include "platform/docview/frame.h"
#include "platform/docview/view.h"
#include "platform/ui/widget_ids.h"
#include "app_testing.h"

#include <gtest/gtest.h>

#include <memory>
#include <new>

namespace {

using torvek_testing::app;

class MapLikeView : public docview::View {
public:
    docview::SingleDocTemplate* madeBy = nullptr;

protected:
    bool OnCreate(const docview::CreateContext& context) override {
        madeBy = context.docTemplate;
        return true;
    }
};

class RefusingView : public docview::View {
protected:
    bool OnCreate(const docview::CreateContext&) override { return false; }
};

template <class V>
torvek::CSingleDocTemplateEx templateOf() {
    return torvek::CSingleDocTemplateEx(
        128, [] { return std::make_unique<docview::Document>(); }, [] { return new docview::Frame; },
        [] { return new V; });
}

TEST(SingleDocTemplateEx, CreateViewMakesAVisibleViewWithTheFirstPaneId) {
    app();
    QWidget parent;
    // Qt counts a child as visible only while its ancestors are, so the visibility check below
    // depends on the parent being shown first.
    parent.show();
    docview::Document document;
    auto docTemplate = templateOf<MapLikeView>();
    docview::View* view = docTemplate.CreateView(&parent, &document);
    ASSERT_NE(view, nullptr);
    EXPECT_NE(dynamic_cast<MapLikeView*>(view), nullptr);
    EXPECT_EQ(static_cast<MapLikeView*>(view)->madeBy, &docTemplate);
    EXPECT_EQ(view->GetDlgCtrlID(), 59648);
    EXPECT_TRUE(view->isVisible());
    EXPECT_EQ(view->parentWidget(), &parent);
    EXPECT_EQ(view->GetDocument(), &document);
    ASSERT_EQ(document.views().size(), 1u);
    EXPECT_EQ(ui::widgetOfId(view->hWnd()), view);
}

TEST(SingleDocTemplateEx, AViewWhoseWidgetCannotBeMadeGivesNull) {
    app();
    QWidget parent;
    docview::Document document;
    auto docTemplate = templateOf<RefusingView>();
    EXPECT_EQ(docTemplate.CreateView(&parent, &document), nullptr);
    EXPECT_TRUE(document.views().empty());
    EXPECT_TRUE(parent.findChildren<docview::View*>().empty());
}

// A null from the view factory raises std::bad_alloc, whereas a refusal in OnCreate gives a null
// result. The document and frame factories can be left empty because CreateView reaches the throw
// without them.
TEST(SingleDocTemplateEx, AViewClassThatMakesNoObjectRaisesOutOfMemory) {
    app();
    torvek::CSingleDocTemplateEx docTemplate(128, {}, {}, [] { return static_cast<docview::View*>(nullptr); });
    QWidget parent;
    EXPECT_THROW(docTemplate.CreateView(&parent, nullptr), std::bad_alloc);
}

}  // namespace
