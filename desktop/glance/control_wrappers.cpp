/*
 * Turns typed calls into property reads and writes by dispatch id, for a hosted list control and
 * for a spot object. The list wrapper also owns the site that hosts its control, so Create() has
 * to come before its properties are used. A spot wrapper works on the dispatch pointer it was
 * given and hosts nothing.
 */
#include "desktop/glance/control_wrappers.h"

#include "chartview/chartview_ids.h"
#include "uicontrols/spotpick/spotpick_ids.h"

namespace glance {

namespace list = spotpick::sds_list;
namespace spot = chartview::spot;

CSdsList::CSdsList() = default;
CSdsList::~CSdsList() {
    // The attached pointer came from the site, so it is let go first. Left to the base class
    // destructor, that would happen only after site_, a member of this class, was gone.
    detach();
    site_.reset();
}

void CSdsList::Create(QWidget* parent, const QRect& rect, int id) {
    // If creation throws, the assignment does not take place and nothing is attached.
    site_ = control::ControlSite::create(spotpick::kSdsListProgId, parent, {.id = id, .rect = rect});
    attach(site_->dispatch());
}

QWidget* CSdsList::Widget() const { return site_ ? site_->widget() : nullptr; }

void CSdsList::SetHoverSelect(bool on) { set(list::HoverSelect, on); }
void CSdsList::SetShowSelAlways(bool on) { set(list::ShowSelAlways, on); }
void CSdsList::SetCurrentContainer(com::IUnknown* container) { set(list::CurrentContainer, container); }
void CSdsList::SetHotTracking(bool on) { set(list::HotTracking, on); }
com::Variant CSdsList::GetSelectedItems() const { return get(list::SelectedItems); }
int32_t CSdsList::GetSelectedItemCount() const { return get(list::SelectedItemCount).toInt32(); }

std::string SpotObjectDriver::text(com::DISPID id) const { return get(id).toString(); }

// One degree is 3600 * 256 = 921,600 units, so 180 degrees is 165,888,000 and fits an int32_t.
int32_t SpotObjectDriver::GetLongitude() const { return get(spot::Longitude).toInt32(); }
int32_t SpotObjectDriver::GetLatitude() const { return get(spot::Latitude).toInt32(); }
std::string SpotObjectDriver::GetText() const { return text(spot::Text); }
std::string SpotObjectDriver::GetLabel() const { return text(spot::Label); }
std::string SpotObjectDriver::GetLabelPronounce() const { return text(spot::LabelPronounce); }
std::string SpotObjectDriver::GetZipCode() const { return text(spot::ZipCode); }
std::string SpotObjectDriver::GetAddress() const { return text(spot::Address); }
std::string SpotObjectDriver::GetTel() const { return text(spot::Tel); }
std::string SpotObjectDriver::GetFax() const { return text(spot::Fax); }
std::string SpotObjectDriver::GetURL() const { return text(spot::URL); }
std::string SpotObjectDriver::GetMail() const { return text(spot::Mail); }
std::string SpotObjectDriver::GetGenreCode() const { return text(spot::GenreCode); }
std::string SpotObjectDriver::GetAddressPronounce() const { return text(spot::AddressPronounce); }

}  // namespace glance
