#pragma once
// "ROUTE111": the conditions of a text search for the route point being set. The page edits its
// own working copy of the search conditions through the condition panel: the copy is taken from
// the frame's profile model on every entry and written back when the window closes (also when the
// page is left by "次へ >", "< 戻る(&B)" or a mode change), so the texts searched and the choices
// persist with the profile. "次へ >" is enabled exactly while a text is typed; it checks the
// conditions, takes the map centre as the centre of a radius search and hands the restriction bag
// ("DATA.SEARCHRESTRICTION") to the search page "ROUTE1111". GUI thread only.
#include "navpilot/pages/route/condition_panel.h"
#include "navpilot/pages/route/route_common.h"
#include "navpilot/pages/route/search_condition_model.h"

#include <cstdint>
#include <memory>

namespace navpilot {

inline constexpr const char* kTextSearchPageId = "ROUTE111";
inline constexpr int32_t kTextSearchTemplateId = 1012;

PageTemplate TextSearchTemplate();

class CRoute111 : public CRouteCommon {
public:
    CRoute111(CPageSite* site, RouteEditState* state, QObject* owner);
    // For dynamic creation only.
    CRoute111();
    ~CRoute111() override;

    const SearchConditionModel& GetWorkingCopy() const { return working_; }
    const CConditionPanel& GetPanel() const { return panel_; }

    // Makes the window, then wires the buttons, the two lists and the text to their handlers.
    bool CreatePage(QWidget* parent, const PageRect& rect, int32_t controlId) override;
    // The family entry, the working copy from the frame's model, the controls filled, the layout.
    bool OnEnterPage(CPageTransitionData* incoming) override;
    // The controls into the working copy, the working copy into the frame's model.
    void OnClosePage() override;

    // Checks the conditions (the model's message in a message box when they fail), takes the map
    // centre and goes to the search page with the restriction bag.
    void OnNext();
    void UpdateNextButton();

private:
    void onCommand(int32_t id);
    SearchConditionModel* frameModel() const;

    SearchConditionModel working_;
    CConditionPanel panel_;
    std::unique_ptr<QObject> commands_;
};

}  // namespace navpilot
