// The single-document template's factories.
#include "platform/docview/doc_template.h"

#include "platform/docview/document.h"
#include "platform/docview/frame.h"
#include "platform/docview/view.h"

namespace docview {

// Any factory may be empty; the matching Create call then returns null.
SingleDocTemplate::SingleDocTemplate(unsigned resourceId, DocumentFactory document, FrameFactory frame,
                                     ViewFactory view)
    : resourceId_(resourceId), document_(std::move(document)), frame_(std::move(frame)), view_(std::move(view)) {}

// Tested first because calling an empty std::function throws. Each call runs the factory again,
// and the caller owns the document.
std::unique_ptr<Document> SingleDocTemplate::CreateNewDocument() const {
    return document_ ? document_() : nullptr;
}

// The template keeps no pointer to the frame it hands out.
Frame* SingleDocTemplate::CreateNewFrame() const { return frame_ ? frame_() : nullptr; }

View* SingleDocTemplate::CreateViewObject() const { return view_ ? view_() : nullptr; }

}  // namespace docview
