#pragma once
// The main program's map view: the map view base with the map library loaded, the route list bar,
// the control set up for editing spots, the display settings and the last position restored. The
// frame shows it as its map kind.
#include "torvek/app/map_printer.h"
#include "torvek/app/tk_map_view.h"

#include <array>
#include <string>
#include <memory>

namespace torvek {

class CRouteBar;

class CTorvekMapDoc : public CTKMapDoc {};

class CTorvekMapView : public CTKMapView {
public:
    CTorvekMapView();
    ~CTorvekMapView() override;

    CRouteBar* GetRouteBar() const { return routeBar_.get(); }
    // The printing of the map, with the page settings the view keeps.
    MapPrinter& Printer() { return printer_; }
    bool IsDrawing() const { return drawing_; }

    // Makes the frame show this view as its map kind.
    static void Register();

    // The fonts spot labels can take, largest first (18, 16, 12, 11 and 9 points), and the one in use.
    static constexpr int kLabelFontCount = 5;
    com::IFontDisp* LabelFont(int index) const;
    int32_t GetLabelFontIndex() const { return labelFontIndex_; }

    // The frame's status text for the map: drawing, the centre with its scale and place, or the
    // selection count.
    std::string StatusText();
    void UpdateStatusText();
    // The document's title follows the place name at the map centre.
    void UpdateDocumentTitle();
    // The map moved or zoomed while shown: the address text, the last position and the title follow.
    void OnLocationChanged();

    // The base's display settings, then the view's own: the defaults of new spots, the label font,
    // the map library's default text font and the print setup.
    void LoadSettings() override;
    void SaveSettings() override;

    // The framework's print steps go to the map printer.
    bool OnPreparePrinting(docview::PrintInfo& info) override { return printer_.OnPreparePrinting(info); }
    void OnBeginPrinting(QPainter& painter, docview::PrintInfo& info) override {
        printer_.OnBeginPrinting(painter, info);
    }
    void OnPrint(QPainter& painter, docview::PrintInfo& info) override { printer_.OnPrint(painter, info); }
    void OnEndPrinting(QPainter& painter, docview::PrintInfo& info) override { printer_.OnEndPrinting(painter, info); }

protected:
    bool OnCreate(const docview::CreateContext& context) override;
    void OnMapDrawBegin() override;
    void OnMapDrawComplete() override;
    void OnMapScaleChanged(int32_t scale) override;
    void OnMapCenterPosition(const std::string& longitude, const std::string& latitude) override;

private:
    void setUpControl(com::IDispatch* map);
    void restoreLastPosition();

    std::unique_ptr<CRouteBar> routeBar_;
    MapPrinter printer_{*this};
    std::array<com::Ptr<com::IFontDisp>, kLabelFontCount> labelFonts_;
    int32_t labelFontIndex_ = 2;
    bool drawing_ = false;
    bool created_ = false;
};

}  // namespace torvek
