#pragma once
// The view bases of the document/view layer: a view is a QWidget that knows its document and hears of
// updates, activation, its initial update and the print steps; a scrolling view adds total, page and
// line sizes in device pixels.
#include "platform/docview/command.h"
#include "torvekdocview_export.h"

#include <QSize>
#include <QWidget>

#include <cstdint>

class QPainter;
class QPrinter;
class QScrollBar;

namespace docview {

class Document;
class SingleDocTemplate;

// The child id of the first pane of a frame; a view keeps its id since the frame swaps ids when it
// switches views.
inline constexpr int kFirstPaneId = 59648;

// What a view's creation is told.
struct CreateContext {
    Document* document = nullptr;
    SingleDocTemplate* docTemplate = nullptr;
    QWidget* currentFrame = nullptr;
};

// A print or preview job as the view's print steps see it. Pages count from 1.
struct PrintInfo {
    QPrinter* printer = nullptr;
    bool preview = false;
    int minPage = 1;
    int maxPage = 1;    // the view's prepare step sets the page count here
    int currentPage = 1;
    bool continuePrinting = true;  // a page step may clear it to end the job early
};

class TORVEKDOCVIEW_EXPORT View : public QWidget, public CommandTarget {
public:
    explicit View(QWidget* parent = nullptr);
    ~View() override;

    Document* GetDocument() const { return document_; }
    // The id that names this window across interfaces (platform/ui's window ids).
    uint32_t hWnd();

    // Makes the view a child of the parent with the id, attached to the context's document; false when
    // the view refuses (OnCreate), and the caller then deletes it.
    bool Create(QWidget* parent, int id, const CreateContext& context);
    int GetDlgCtrlID() const { return id_; }
    void SetDlgCtrlID(int id) { id_ = id; }

    // Notifications. The defaults repaint on an update and do nothing else.
    virtual void OnInitialUpdate();
    virtual void OnUpdate(View* sender, long hint, QObject* object);
    virtual void OnActivateView(bool activate, View* activated, View* deactivated);

    // Print steps, called in this order; prepare answers false to cancel the job.
    virtual bool OnPreparePrinting(PrintInfo& info);
    virtual void OnBeginPrinting(QPainter& painter, PrintInfo& info);
    virtual void OnPrint(QPainter& painter, PrintInfo& info);
    virtual void OnEndPrinting(QPainter& painter, PrintInfo& info);

protected:
    // A view that cannot make its widgets answers false.
    virtual bool OnCreate(const CreateContext& context);

private:
    friend class Document;
    void attachDocument(Document* document) { document_ = document; }
    void detachDocument() { document_ = nullptr; }

    Document* document_ = nullptr;
    int id_ = 0;
};

// A view larger than its window, scrolled by two scroll bars.
class TORVEKDOCVIEW_EXPORT ScrollView : public View {
public:
    explicit ScrollView(QWidget* parent = nullptr);

    // Sizes in device pixels; an empty page or line size takes a tenth of the total and of the page as
    // the framework does.
    void SetScrollSizes(QSize total, QSize page = {}, QSize line = {});
    QSize GetTotalSize() const { return total_; }
    QSize pageSize() const { return page_; }
    QSize lineSize() const { return line_; }
    QPoint GetScrollPosition() const;
    void ScrollToPosition(QPoint position);

protected:
    void resizeEvent(QResizeEvent* event) override;
    // The area the document is drawn in, without the scroll bars.
    QSize viewportSize() const;

private:
    void updateBars();

    QScrollBar* horizontal_;
    QScrollBar* vertical_;
    QSize total_;
    QSize page_;
    QSize line_;
};

}  // namespace docview
