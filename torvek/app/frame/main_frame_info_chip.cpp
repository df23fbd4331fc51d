// The frame's side of the info-chip pane: making it, showing it, choosing what it shows and feeding
// it when idle.
#include "torvek/app/infochip/info_chip_pane.h"
#include "torvek/app/frame/main_frame.h"

#include "platform/com/exceptions.h"
#include "platform/com/property_bag.h"
#include "platform/docview/command.h"
#include "platform/ui/event_guard.h"
#include "programkit/object_model.h"
#include "torvek/app/bars/explorer_bar.h"
#include "torvek/app/bars/frame_bars.h"
#include "torvek/app/infochip/spot_info_page.h"

#include <thread>
#include <utility>

namespace torvek {

bool CMainFrame::CreateInfoChipPane() {
    RegisterWebContextMenu();
    auto* pane = new CInfoChipPane;
    if (!pane->Create(this)) {
        delete pane;
        return false;
    }
    pane->SetLinkHandler([this](const std::string& url) {
        // A link the views cannot take leaves everything as it was.
        ui::guarded(ui::logAs("info chip link"), [&] { navigation_->NavigateTo(url, std::nullopt, 1); });
    });
    pane->SetIdleHandler([this] { OnIdleUpdateCmdUI(); });
    infoChip_ = pane;
    return true;
}

CInfoChipPane* CMainFrame::InfoChipPane() const { return infoChip_.data(); }

void CMainFrame::ShowInfoChip(bool show) {
    if (!infoChip_)
        return;
    if (show)
        infoChip_->ShowWithoutActivation();
    else
        infoChip_->hide();
}

bool CMainFrame::IsInfoChipVisible() const { return infoChip_ && infoChip_->isVisible(); }

com::Variant CMainFrame::GetInfoChipSubject() const {
    // Only a band on the screen can hold the focus the user is looking at.
    CExplorerBar* bar = visibleBand_.empty() ? nullptr : FindExplorerBar(visibleBand_);
    const com::Ptr<com::IUnknown> band = bar && !bar->isHidden() ? GetCurrentBand() : nullptr;
    const com::Ptr<ITKView> view = GetCurrentViewObject();
    return ChooseInfoChipSubject(band.get(), view.get());
}

void CMainFrame::OnIdleUpdateCmdUI() {
    if (infoChip_ && infoChip_->isVisible()) {
        ui::guarded(ui::silentBecause("the pane keeps its last page; feeding it never troubles the user"), [&] {
            if (const com::Ptr<ITKView> view = GetCurrentViewObject()) {
                // The pane's work waits for whatever else wants the processor now.
                std::this_thread::yield();
                com::Ptr<com::IUnknown> info;
                com::check(view->get_ViewInfo(info.put()));
                com::Ptr<com::IPropertyBag> bag;
                com::check(info ? info->QueryInterface(com::IPropertyBag::iid, bag.putVoid()) : com::E_POINTER);
                com::Variant scale;
                com::check(bag->Read("Scale", scale.put(), nullptr));
                const int32_t realScale = scale.isEmpty() ? 0 : scale.toInt32();
                const com::Variant subject = GetInfoChipSubject();
                infoChip_->Update(subject, realScale);
            }
        });
    }
    UpdateCommandStates();
}

void CMainFrame::UpdateCommandStates() {
    UpdatePluginButtons();
    // The bars' own controls (the font boxes, the zoom slider) follow the active view's update
    // handlers; without a view that handles them they are disabled.
    for (const auto& [id, name] : {std::pair{kCmdFontName, "FontName"}, std::pair{kCmdFontSize, "FontSize"},
                                   std::pair{kZoomSliderId, "ZoomSlider"}}) {
        docview::CommandUi ui(id);
        const docview::UpdateAnswer answer = updateCommand(ui);
        if (QWidget* control = FrameBar(name))
            control->setEnabled(answer.enabled);
    }
}

}  // namespace torvek
