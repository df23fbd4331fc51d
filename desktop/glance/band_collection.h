#pragma once
// The bar's band area right of the START button: a rebar whose bands stand each behind a gripper,
// the last one taking the room that is left, dragged by their grippers to another place and sized
// by them; a band narrower than its content scrolls it (the band's pager). Commands the bar routes
// here are offered to each band in order.
#include "desktop/glance/band_object.h"
#include "desktop/glance/settings_section.h"
#include "platform/ui/rebar.h"

#include <QWidget>

#include <memory>
#include <string_view>
#include <vector>

namespace glance {

inline constexpr int kQuickLaunchBandId = 201;
inline constexpr int kBandCollectionId = 59396;
inline constexpr int kGripperWidth = ui::ReBar::kGripperWidth;
inline constexpr const char* kShowQuickLaunchEntry = "ShowQuickLaunch";
inline constexpr const char* kShowQuickSearchEntry = "ShowQuickSearch";

class CBandCollection : public QWidget {
public:
    CBandCollection();
    ~CBandCollection() override;

    // Makes the collection in the rectangle of the parent and adds the quick launch band (201)
    // and the quick search band (202), shown as the settings say. False when a band cannot be
    // made; the bands made before it stay.
    bool Create(QWidget* parent, const QRect& rect);

    bool AddBand(std::unique_ptr<CBandObject> band, const QRect& rect, int id, bool visible);
    CBandObject* FindBand(std::string_view name) const;
    CBandObject* FindBandById(int id) const;
    bool IsBandVisible(int id) const;
    void ShowBand(int id, bool show);
    int BandCount() const { return static_cast<int>(bands_.size()); }

    // The rebar that holds the bands, in their current order.
    ui::ReBar& Rebar() const { return *rebar_; }

    // Offers the command, or the update request, to each band in insertion order; true when one
    // took it (the first that answers an update request decides the item's state).
    bool OnCmdMsg(int id);
    bool OnUpdateCmdUI(CCmdUI& ui);

    // "Settings": nothing to load; saves whether each band shows.
    SettingsSection& Settings() { return settings_; }

protected:
    // The two bands; a test makes one of them fail.
    virtual std::unique_ptr<CBandObject> MakeQuickLaunchBand();
    virtual std::unique_ptr<CBandObject> MakeQuickSearchBand();

    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    class BandSettings : public SettingsSection {
    public:
        explicit BandSettings(CBandCollection& owner) : owner_(owner) {}
        void Save() override;

    private:
        CBandCollection& owner_;
    };
    // The rebar's place of a band, -1 for an id without one.
    int indexOf(int id) const;

    BandSettings settings_{*this};
    ui::ReBar* rebar_ = nullptr;
    std::vector<std::unique_ptr<CBandObject>> bands_;  // in insertion order
};

}  // namespace glance
