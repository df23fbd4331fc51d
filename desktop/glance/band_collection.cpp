#include "desktop/glance/band_collection.h"

#include "desktop/glance/directory_bar.h"
#include "desktop/glance/quick_launch_bar.h"
#include "platform/profile/app_profile.h"

#include <QHBoxLayout>
#include <QPainter>

#include <algorithm>

namespace glance {

namespace {

// The rebar's gripper: two etched lines.
class Gripper : public QWidget {
public:
    explicit Gripper(QWidget* parent) : QWidget(parent) { setFixedWidth(kGripperWidth); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const QColor light = palette().color(QPalette::Light);
        const QColor dark = palette().color(QPalette::Dark);
        for (int x : {2, 5}) {
            p.setPen(light);
            p.drawLine(x, 2, x, height() - 3);
            p.setPen(dark);
            p.drawLine(x + 1, 2, x + 1, height() - 3);
        }
    }
};

}  // namespace

CBandCollection::CBandCollection() {
    settings_.SetName("Settings");
    setObjectName(QString::number(kBandCollectionId));
}

CBandCollection::~CBandCollection() {
    // The bands go before the collection's own widgets.
    for (Entry& e : bands_) e.band.reset();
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
    if (!band || !band->CreateBand(this, rect, id))
        return false;  // the band goes with the pointer
    Entry e;
    e.gripper = new Gripper(this);
    e.visible = visible;
    e.band = std::move(band);
    bands_.push_back(std::move(e));
    relayout();
    return true;
}

CBandObject* CBandCollection::FindBand(std::string_view name) const {
    for (const Entry& e : bands_)
        if (e.band->GetBandName() == name)
            return e.band.get();
    return nullptr;
}

CBandObject* CBandCollection::FindBandById(int id) const {
    for (const Entry& e : bands_)
        if (e.band->Id() == id)
            return e.band.get();
    return nullptr;
}

bool CBandCollection::IsBandVisible(int id) const {
    for (const Entry& e : bands_)
        if (e.band->Id() == id)
            return e.visible;
    return false;
}

void CBandCollection::ShowBand(int id, bool show) {
    for (Entry& e : bands_)
        if (e.band->Id() == id) {
            e.visible = show;
            relayout();
            update();
            return;
        }
}

bool CBandCollection::OnCmdMsg(int id) {
    for (Entry& e : bands_)
        if (auto* search = dynamic_cast<CDirectoryBar*>(e.band.get()); search && search->OnCommand(id))
            return true;
    return false;
}

void CBandCollection::BandSettings::Save() {
    profile::WriteProfileInt(Name(), kShowQuickLaunchEntry, owner_.IsBandVisible(kQuickLaunchBandId) ? 1 : 0);
    profile::WriteProfileInt(Name(), kShowQuickSearchEntry, owner_.IsBandVisible(kQuickSearchBandId) ? 1 : 0);
}

void CBandCollection::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    relayout();
}

void CBandCollection::relayout() {
    std::vector<Entry*> shown;
    for (Entry& e : bands_) {
        e.band->setVisible(e.visible);
        e.gripper->setVisible(e.visible);
        if (e.visible)
            shown.push_back(&e);
    }
    int x = 0;
    for (size_t i = 0; i < shown.size(); ++i) {
        Entry& e = *shown[i];
        QSize natural;
        e.band->GetBandSize(natural);
        const int room = std::max(0, width() - x - kGripperWidth);
        int w = std::max(natural.width(), e.band->GetMinChildWidth());
        // The last band takes what is left; a band never takes room a later one needs for its minimum.
        int later = 0;
        for (size_t j = i + 1; j < shown.size(); ++j) later += kGripperWidth + shown[j]->band->GetMinChildWidth();
        w = i + 1 == shown.size() ? room : std::clamp(w, std::min(e.band->GetMinChildWidth(), room), std::max(0, room - later));
        e.gripper->setGeometry(x, 0, kGripperWidth, height());
        e.band->setGeometry(x + kGripperWidth, 0, w, height());
        x += kGripperWidth + w;
    }
}

void CBandCollection::paintEvent(QPaintEvent* event) {
    QWidget::paintEvent(event);
    if (!IsBandVisible(kQuickLaunchBandId) && !IsBandVisible(kQuickSearchBandId)) {
        QPainter p(this);
        p.fillRect(rect(), palette().color(QPalette::Button));
    }
}

}  // namespace glance
