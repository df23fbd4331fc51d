#pragma once
// The desktop bar's two dispatch wrappers: CSdsList for the spot list control that shows search
// results, and SpotObjectDriver for reading a spot object. Both call by dispatch id; a failing
// call throws the runtime's exception (com::OleException, or com::DispatchException with the
// callee's text) to the caller, which catches it around the user's action.
#include "platform/com/control/control_site.h"

#include <cstdint>
#include <memory>
#include <string>

class QWidget;

namespace glance {

class CSdsList : public control::ControlWrapper {
public:
    CSdsList();
    ~CSdsList();
    CSdsList(const CSdsList&) = delete;
    CSdsList& operator=(const CSdsList&) = delete;

    // Creates the list control as a child of parent; throws com::OleException (with its text)
    // when the control cannot be made.
    void Create(QWidget* parent, const QRect& rect, int id);
    QWidget* Widget() const;

    void SetHoverSelect(bool on);
    void SetShowSelAlways(bool on);
    void SetCurrentContainer(com::IUnknown* container);
    void SetHotTracking(bool on);
    // A one-dimensional safe array of the selected spot objects (dispatch pointers).
    com::Variant GetSelectedItems() const;
    int32_t GetSelectedItemCount() const;

    control::ControlSite* Site() const { return site_.get(); }

private:
    std::unique_ptr<control::ControlSite> site_;
};

class SpotObjectDriver : public control::ControlWrapper {
public:
    SpotObjectDriver() = default;
    explicit SpotObjectDriver(com::Ptr<com::IDispatch> spot) : control::ControlWrapper(std::move(spot)) {}

    int32_t GetLongitude() const;  // 1/256 arc-second
    int32_t GetLatitude() const;
    std::string GetText() const;
    std::string GetLabel() const;
    std::string GetLabelPronounce() const;
    std::string GetZipCode() const;
    std::string GetAddress() const;
    std::string GetTel() const;
    std::string GetFax() const;
    std::string GetURL() const;
    std::string GetMail() const;
    std::string GetGenreCode() const;
    std::string GetAddressPronounce() const;

private:
    std::string text(com::DISPID id) const;
};

}  // namespace glance
