#pragma once
// The frame of the document/view layer: a QMainWindow with an active view, the route of its commands
// (active view, the view's document, the frame, the application) and the QActions of its menus and
// toolbars bound to command numbers.
#include "platform/docview/command.h"
#include "torvekdocview_export.h"

#include <QMainWindow>
#include <QPointer>

#include <cstdint>
#include <vector>

class QAction;

namespace docview {

class View;

class TORVEKDOCVIEW_EXPORT Frame : public QMainWindow, public CommandTarget {
public:
    explicit Frame(QWidget* parent = nullptr);
    ~Frame() override;

    // The application's commands come last on every route; null for none.
    void setApplicationTarget(CommandTarget* application) { application_ = application; }

    View* GetActiveView() const;
    // The id that names this window across interfaces (platform/ui's window ids).
    uint32_t hWnd();
    // Tells the old and the new view of the change.
    void SetActiveView(View* view);

    // Active view, its document, the frame, the application; a frame may put targets of its own first.
    virtual RouteChain routeChain() const;
    // The update state of the command along the route (see updateCommand).
    UpdateAnswer updateCommand(CommandUi& ui) const;
    // Runs the command along the route; true when a handler ran.
    bool routeCommand(unsigned id);

    // The action runs the command when triggered and takes its state from the update handlers.
    void bindAction(QAction* action, unsigned id);
    // The action takes the command's state along the route once (a popup's item before it shows).
    void updateAction(QAction* action, unsigned id) const;
    // Refreshes every bound action, as the framework does before a menu opens and when idle.
    void updateActions();
    // Once the events now waiting have been handled, OnIdleUpdate runs, once however often it was
    // asked for meanwhile. The user's input, a command and a change of the active view ask for it.
    void requestIdleUpdate();

protected:
    // The idle pass: the bound actions take their state from the update handlers.
    virtual void OnIdleUpdate();

private:
    struct Binding {
        QAction* action;
        unsigned id;
    };
    CommandTarget* application_ = nullptr;
    QPointer<View> activeView_;
    std::vector<Binding> bindings_;
    bool idlePending_ = false;
};

}  // namespace docview
