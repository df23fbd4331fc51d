// Making a view without a frame.
#include "torvek/app/frame/single_doc_template_ex.h"

#include "platform/docview/view.h"

#include <new>

namespace torvek {

docview::View* CSingleDocTemplateEx::CreateView(QWidget* parent, docview::Document* document) {
    docview::View* view = CreateViewObject();
    if (!view)
        throw std::bad_alloc();
    docview::CreateContext context;
    context.document = document;
    context.docTemplate = this;
    context.currentFrame = parent;
    if (!view->Create(parent, docview::kFirstPaneId, context)) {
        // The view removed itself from the document; the object is ours to clean up.
        delete view;
        return nullptr;
    }
    view->setGeometry(QRect());
    view->show();
    return view;
}

}  // namespace torvek
