#pragma once
// "ROUTE11111": the hits of a text search. Every entry keeps them in the search history (one
// ".spx" file per entry in the history folder, written as the main application writes its own,
// with the folder pruned to its newest ten), shows them in the directory list and on the map, and
// "次へ >" takes the selected spot as the route point. The history writer's steps are the
// application services' (appservices/spot_history_document.h, history_files.h) under this page's
// names. GUI thread only.
#include "appservices/spot_container.h"
#include "navpilot/pages/route/route_common.h"
#include "navpilot/pages/route/route_page_template.h"
#include "navpilot/shell/directory_link.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace uDOX {
class Document;
class Element;
}  // namespace uDOX

namespace navpilot {

inline constexpr int32_t kSearchResultsTemplateId = 1015;
inline constexpr int32_t kResultListId = 1039;

inline constexpr const char* kNoHistoryFolderText = "TorvekFolderObjectの作成に失敗した";
inline constexpr const char* kHistoryNotSavedText = "検索履歴は保存されません。";
inline constexpr const char* kNoResultListText = "ＳｐｏｔＰｉｃｋがありません。";

PageTemplate SearchResultsTemplate();

class CRoute11111 : public CRouteCommon {
public:
    CRoute11111(CPageSite* site, RouteEditState* state, QObject* owner);
    // For dynamic creation only.
    CRoute11111();
    ~CRoute11111() override;

    spotdir::ISpotContainer* GetResult() const { return result_.get(); }
    const std::string& GetSearchText() const { return searchText_; }
    // The history file the last entry wrote; empty when it wrote none.
    const std::string& GetLastHistoryFile() const { return lastHistoryFile_; }

    // Makes the window, then hooks the list's selection and the buttons.
    bool CreatePage(QWidget* parent, const PageRect& rect, int32_t controlId) override;
    // The family entry, the history saved, the result in the list and on the map, the texts.
    // False when the folder object cannot be made, the list is missing or a step fails.
    bool OnEnterPage(CPageTransitionData* incoming) override;
    // The result and the text, so that going back to the page shows them again.
    void OnLeavePage(CPageTransitionData* outgoing) override;
    // The results leave the map; the list is let go.
    void OnClosePage() override;

    void OnBack();
    // Takes the selected spot as the route point; nothing when none is selected.
    void OnNext();
    void OnSelChanged();
    // Enabled exactly while a spot is selected.
    void UpdateNextButton();

    // ---- the history writer
    // The document of the container's spots, with the style-sheet instruction for a non-empty
    // reference; null when the container cannot be listed or a spot property cannot be read. A
    // container object that is no spot ends the list early: the spots before it are kept.
    static std::unique_ptr<uDOX::Document> MakeHistoryDocument(spotdir::ISpotContainer* container,
                                                               std::string_view stylesheet);
    // A new "spot" element of the document, not yet placed: the caller appends or deletes it. Null
    // when a property cannot be read.
    static uDOX::Element* MakeSpotElement(uDOX::Document& document, com::IDispatch* spot);
    // The path of a new history file in the folder for the clock's local time.
    static std::string MakeHistoryFileName(const std::string& folder);
    // Keeps the `keep` newest history files of the folder (by creation time, then name); `newest`,
    // the file just written, always stays.
    static void TrimHistory(const std::string& folder, uint32_t keep, const std::string& newest = {});
    // Writes the container's history into a new file for the name given (another "_2", "_3", ...
    // when the name is taken); the path written, empty when nothing was.
    static std::string SaveSearchHistory(const std::string& fileName, spotdir::ISpotContainer* container,
                                         std::string_view stylesheet);
    // The document into a new file for the name; the path written, empty when the file could not
    // be made or written (nothing is left behind then).
    static std::string WriteHistoryDocument(uDOX::Document& document, const std::string& fileName);

private:
    void onCommand(int32_t id);
    // False when the folder object cannot be made; a history that is not saved is reported and the
    // entry goes on.
    bool saveHistory();

    CDirectoryLink link_;
    com::Ptr<spotdir::ISpotContainer> result_;
    std::string searchText_;
    com::Ptr<com::IUnknown> list_;
    std::string lastHistoryFile_;
    std::unique_ptr<QObject> commands_;
};

}  // namespace navpilot
