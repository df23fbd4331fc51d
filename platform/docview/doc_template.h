#pragma once
// A single-document template: the document, frame and view classes of one kind of document, made
// through their factories (the framework's run-time classes).
#include "torvekdocview_export.h"

#include <functional>
#include <memory>

class QWidget;

namespace docview {

class Document;
class Frame;
class View;

class TORVEKDOCVIEW_EXPORT SingleDocTemplate {
public:
    using DocumentFactory = std::function<std::unique_ptr<Document>()>;
    using FrameFactory = std::function<Frame*()>;
    using ViewFactory = std::function<View*()>;

    SingleDocTemplate(unsigned resourceId, DocumentFactory document, FrameFactory frame, ViewFactory view);
    virtual ~SingleDocTemplate() = default;

    unsigned resourceId() const { return resourceId_; }
    std::unique_ptr<Document> CreateNewDocument() const;
    Frame* CreateNewFrame() const;
    // A new object of the view class, not yet created as a window; null when it cannot be made.
    View* CreateViewObject() const;

private:
    unsigned resourceId_;
    DocumentFactory document_;
    FrameFactory frame_;
    ViewFactory view_;
};

}  // namespace docview
