#include "desktop/glance/band_collection.h"

#include "desktop/glance/directory_bar.h"
#include "desktop/glance/quick_launch_bar.h"
#include "platform/profile/app_profile.h"

#include <QHBoxLayout>
#include <QPainter>

#include <algorithm>

namespace glance {

CBandCollection::CBandCollection() : rebar_(new ui::ReBar(this)) {
    settings_.SetName("Settings");
    setObjectName(QString::number(kBandCollectionId));
}

CBandCollection::~CBandCollection() {
    // The bands go before the collection's own widgets.
    for (auto& band : bands_) band.reset();
}

std::unique_ptr<CBandObject> CBandCollection::MakeQuickLaunchBand() {
    return std::make_unique<CQuickLaunchBar>();
}

std::unique_ptr<CBandObject> CBandCollection::MakeQuickSearchBand() { return std::make_unique<CDirectoryBar>(); }

bool CBandCollection::Create(QWidget* parent, const QRect& rect) {
    setParent(parent);
    setGeometry(rect);
    show();
    const QRect bandRect = this->rect();
    const bool showLaunch = profile::GetProfileInt("Settings", kShowQuickLaunchEntry, 1) != 0;
    if (!AddBand(MakeQuickLaunchBand(), bandRect, kQuickLaunchBandId, showLaunch))
        return false;
    const bool showSearch = profile::GetProfileInt("Settings", kShowQuickSearchEntry, 1) != 0;
    return AddBand(MakeQuickSearchBand(), bandRect, kQuickSearchBandId, showSearch);
}

bool CBandCollection::AddBand(std::unique_ptr<CBandObject> band, const QRect& rect, int id, bool visible) {
    if (!band || !band->CreateBand(rebar_, rect, id))
        return false;  // the band goes with the pointer
    QSize natural;
    band->GetBandSize(natural);
    // The bands fill the bar's height; each asks for its content's width.
    const int index = rebar_->AddBand(band.get(), ui::kBandGripperAlways, band->GetMinChildWidth(),
                                      std::max(0, height() - 4), 0);
    rebar_->SetChildWidth(index, natural.width());
    rebar_->ShowBand(index, visible);
    bands_.push_back(std::move(band));
    return true;
}

CBandObject* CBandCollection::FindBand(std::string_view name) const {
    for (const auto& band : bands_)
        if (band->GetBandName() == name)
            return band.get();
    return nullptr;
}

CBandObject* CBandCollection::FindBandById(int id) const {
    for (const auto& band : bands_)
        if (band->Id() == id)
            return band.get();
    return nullptr;
}

int CBandCollection::indexOf(int id) const { return rebar_->FindBand(FindBandById(id)); }

bool CBandCollection::IsBandVisible(int id) const { return rebar_->IsBandVisible(indexOf(id)); }

void CBandCollection::ShowBand(int id, bool show) {
    if (indexOf(id) < 0)
        return;
    rebar_->ShowBand(indexOf(id), show);
    update();
}

bool CBandCollection::OnCmdMsg(int id) {
    for (const auto& band : bands_)
        if (band->OnCmdMsg(id))
            return true;
    return false;
}

bool CBandCollection::OnUpdateCmdUI(CCmdUI& ui) {
    for (const auto& band : bands_)
        if (band->OnUpdateCmdUI(ui))
            return true;
    return false;
}

void CBandCollection::BandSettings::Save() {
    profile::WriteProfileInt(Name(), kShowQuickLaunchEntry, owner_.IsBandVisible(kQuickLaunchBandId) ? 1 : 0);
    profile::WriteProfileInt(Name(), kShowQuickSearchEntry, owner_.IsBandVisible(kQuickSearchBandId) ? 1 : 0);
}

void CBandCollection::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    rebar_->setGeometry(rect());
    for (int i = 0; i < rebar_->BandCount(); ++i)
        rebar_->SetMinChildSize(i, QSize(rebar_->MinChildSize(i).width(), std::max(0, height() - 4)));
}

void CBandCollection::paintEvent(QPaintEvent* event) {
    QWidget::paintEvent(event);
    if (!IsBandVisible(kQuickLaunchBandId) && !IsBandVisible(kQuickSearchBandId)) {
        QPainter p(this);
        p.fillRect(rect(), palette().color(QPalette::Button));
    }
}

}  // namespace glance
