// The card view's commands: their routing, the menus the view and its items show, edit data and
// the print preview.
#include "cardkit/card_doc.h"
#include "cardkit/card_tool.h"
#include "cardkit/card_view.h"
#include "cardkit/cardkit_ids.h"
#include "cardkit/item_obj.h"

#include "platform/docview/frame.h"
#include "platform/docview/module_resources.h"
#include "platform/docview/print.h"
#include "platform/ui/message_box.h"
#include "platform/ui/runners.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>

namespace cardkit {

// The handlers read the mode and the document when they run, not when they are registered, so a
// later SetDesign needs no new registration.
void CTKCardView::RegisterCommands() {
    onCommand(kCmdItemEdit, [this] { OnItemEdit(); });
    onUpdate(kCmdItemEdit, [this](docview::CommandUi& ui) { OnUpdateItemEdit(ui); });
    onCommand(docview::kFilePrint, [this] { docview::filePrint(*this); });
    onCommand(docview::kFilePrintPreview, [this] { OnFilePrintPreview(); });
    RegisterDesignCommands();
}

// window() yields the top-level widget; the cast gives null when that is not a docview frame, and
// the shorter route is used then.
docview::RouteChain CTKCardView::CommandRoute() {
    if (auto* frame = dynamic_cast<docview::Frame*>(window()); frame && frame->GetActiveView() == this)
        return frame->routeChain();
    return {this, GetDocument()};
}

bool CTKCardView::RunCommand(unsigned id) { return docview::routeCommand(CommandRoute(), id); }

// Entries other than separators are asked for their state just before the menu opens, along the
// same kind of route the chosen command takes, so whichever target handles the command can also
// answer for it.
bool CTKCardView::ShowMenu(int menuId, CPoint screenPoint) {
    const auto popups = docview::findMenuResource(menuId);
    if (!popups || popups->empty()) return false;
    const docview::RouteChain route = CommandRoute();
    QMenu menu(this);
    for (const docview::MenuCommand& command : popups->front().commands) {
        if (command.id == 0) {
            menu.addSeparator();
            continue;
        }
        QAction* action = menu.addAction(QString::fromStdString(command.text));
        action->setData(command.id);
        docview::CommandUi ui(command.id);
        const docview::UpdateAnswer answer = docview::updateCommand(route, ui);
        action->setEnabled(answer.enabled);
        // An entry whose handler set no check state stays uncheckable; the value may be
        // dereferenced only behind this test.
        if (ui.checked()) {
            action->setCheckable(true);
            action->setChecked(*ui.checked() != 0);
        }
    }
    QAction* chosen = ui::runMenu(menu, QPoint(screenPoint.x, screenPoint.y));
    // The route is built again, since the active view may have changed while the menu was open.
    // Closing the menu without a choice gives null and so false.
    return chosen && docview::routeCommand(CommandRoute(), chosen->data().toUInt());
}

void CTKCardView::contextMenuEvent(QContextMenuEvent* event) {
    OnContextMenu({event->globalPos().x(), event->globalPos().y()});
    event->accept();
}

void CTKCardView::OnContextMenu(CPoint screenPoint) {
    CTKCardDoc* doc = GetDocument();
    if (!doc) return;
    if (QWidget* top = window()) top->activateWindow();
    const QPoint client = mapFromGlobal(QPoint(screenPoint.x, screenPoint.y));
    // Screen pixels become client pixels and then card units, which ObjectAt works in. The item is
    // selected or made active before its menu opens, so the menu's handlers already find it.
    CTKItemObj* item = doc->ObjectAt(ClientToDoc(CPoint(client.x(), client.y())));
    if (item) {
        if (IsDesign())
            Select(item);
        else
            SetActiveItemObj(item);
        item->OnContextMenu(this, screenPoint);
        return;
    }
    if (IsDesign())
        RemoveSelectionAll();
    else
        SetActiveItemObj(nullptr);
    OnSubclassContextMenu(this, screenPoint);
}

void CTKCardView::OnItemEdit() {
    CTKCardDoc* doc = GetDocument();
    if (IsDesign() || !doc || doc->IsLock()) return;
    // Through the data tool, which view mode keeps current.
    if (CTKTool* tool = CTKTool::FindTool(kToolData); tool && GetToolCmd() == kToolData) tool->OnEdit(this);
}

void CTKCardView::OnUpdateItemEdit(docview::CommandUi& ui) {
    const CTKCardDoc* doc = GetDocument();
    ui.Enable(!IsDesign() && doc && !doc->IsLock());
}

bool CTKCardView::OnFilePrintPreview() {
    const CTKCardDoc* doc = GetDocument();
    std::unique_ptr<QPrinter> printer = docview::jobPrinter(doc ? doc->GetTitle() : std::string());
    bool printed = false;
    // write-check program: its print button is taken by runPrintPreview: the pages then go through the print job
    QPrintPreviewDialog dialog(printer.get(), this);
    if (auto* preview = dialog.findChild<QPrintPreviewWidget*>()) preview->setSinglePageViewMode();
    // printView must stay left of the ||: the preview can ask for its pages more than once, and
    // the reverse order would skip the painting as soon as printed is true.
    QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog,
                     [&](QPrinter* target) { printed = docview::printView(*this, *target, true) || printed; });
    // Once the print button was used, the result is that of the real job and no longer that of the
    // preview pages.
    if (docview::runPrintPreview(dialog)) return docview::printJob(*this, *printer);
    return printed;
}

}  // namespace cardkit
