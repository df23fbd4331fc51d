#pragma once
// The document template of the frame's view kinds (map, web, card): an ordinary single-document
// template that can also make one view of its view class inside a given parent for a given document,
// without a frame.
#include "platform/docview/doc_template.h"

class QWidget;

namespace docview {
class Document;
class View;
}  // namespace docview

namespace torvek {

class CSingleDocTemplateEx : public docview::SingleDocTemplate {
public:
    static constexpr const char* kClassName = "CSingleDocTemplateEx";

    using docview::SingleDocTemplate::SingleDocTemplate;

    // A visible view of the template's view class in the parent, attached to the document, with the
    // first pane's id; null when its widget cannot be made. Throws std::bad_alloc when the view class
    // makes no object.
    docview::View* CreateView(QWidget* parent, docview::Document* document);
};

}  // namespace torvek
