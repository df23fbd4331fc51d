#pragma once
// MapAdrs "SITRIX32.Sitrix32Ctrl.4" (class CMapaddrCtrl): the address search button. A host writes
// an address, its reading or a postal code; the control searches the address directory for
// entries beginning with that text, keeps the hits and shows the first one's address, reading,
// postal code, position (as numbers and as text) and depth in its properties. Writing IndexNumber
// steps to another hit. On screen it is a small push button with a picture of two houses that
// fires Click.
//
// Nothing is reported to the host: a search that fails or finds nothing leaves Number at 0, and a
// hit that cannot be read leaves the properties as they were. Searches run synchronously on the
// host's thread under the wait cursor.
#include "appservices/spot_directory.h"
#include "uicontrols/common/object_safety_ctl.h"
#include "uicontrols/placepick/placepick_ids.h"

#include <cstdint>
#include <string>

namespace placepick {

struct DMapAdrs : com::IDispatch {
    static constexpr com::IID iid = DIID__DMapAdrs;
};
struct DMapAdrsEvents : com::IDispatch {
    static constexpr com::IID iid = DIID__DMapAdrsEvents;
};

class CMapaddrCtrl : public uicontrols::CObjectSafetyCtl<CMapaddrCtrl, DMapAdrs, DMapAdrsEvents> {
public:
    // Creates the address directory; without one every search finds nothing.
    CMapaddrCtrl();
    ~CMapaddrCtrl() override;

    static constexpr com::ClassInfo classInfo{.clsid = CLSID_MapAdrs,
                                              .name = "MapAdrs",
                                              .interfaceName = "_DMapAdrs",
                                              .eventInterface = DIID__DMapAdrsEvents,
                                              .eventInterfaceName = "_DMapAdrsEvents",
                                              .progId = kMapAdrsProgId,
                                              .description = kMapAdrsTypeName,
                                              .threadingModel = nullptr,
                                              .typeLib = LIBID_MAPADRSLib,
                                              .version = kTypeLibVersion};
    static const control::ControlInfo controlInfo;

    // ---- members
    std::string address() const { return address_; }
    void setAddress(const std::string& text);
    std::string yomi() const { return yomi_; }
    void setYomi(const std::string& text);
    std::string zipCode() const { return zipCode_; }
    void setZipCode(const std::string& text);
    int32_t longitude() const { return longitude_; }
    int32_t latitude() const { return latitude_; }
    std::string szLongitude() const { return szLongitude_; }
    std::string szLatitude() const { return szLatitude_; }
    int32_t level() const { return level_; }
    int32_t number() const { return number_; }
    int32_t indexNumber() const { return indexNumber_; }
    // Selects hit n (1-based) of the last search, outside design mode.
    void SetIndexNumber(int32_t n);
    template <int N>
    bool db() const {
        return db_[N - 1];
    }
    template <int N>
    void setDb(bool value) {
        db_[N - 1] = value;
        setModified();
    }
    // What a write of a read-only member answers.
    void refuseWrite(const com::Variant&);
    void aboutBox() override;

    static auto members() {
        namespace M = mapadrs;
        using C = CMapaddrCtrl;
        return com::members(
            com::property(M::Address, "Address", &C::address, &C::setAddress),
            com::property(M::Longitude, "Longitude", &C::longitude, &C::refuseWrite),
            com::property(M::Latitude, "Latitude", &C::latitude, &C::refuseWrite),
            com::property(M::szLatitude, "szLatitude", &C::szLatitude, &C::refuseWrite),
            com::property(M::szLongitude, "szLongitude", &C::szLongitude, &C::refuseWrite),
            com::property(M::db1, "db1", &C::db<1>, &C::setDb<1>),
            com::property(M::db1 + 1, "db2", &C::db<2>, &C::setDb<2>),
            com::property(M::db1 + 2, "db3", &C::db<3>, &C::setDb<3>),
            com::property(M::db1 + 3, "db4", &C::db<4>, &C::setDb<4>),
            com::property(M::db1 + 4, "db5", &C::db<5>, &C::setDb<5>),
            com::property(M::db1 + 5, "db6", &C::db<6>, &C::setDb<6>),
            com::property(M::db1 + 6, "db7", &C::db<7>, &C::setDb<7>),
            com::property(M::db1 + 7, "db8", &C::db<8>, &C::setDb<8>),
            com::property(M::db1 + 8, "db9", &C::db<9>, &C::setDb<9>),
            com::property(M::db1 + 9, "db10", &C::db<10>, &C::setDb<10>),
            com::property(M::db11, "db11", &C::db<11>, &C::setDb<11>),
            com::property(M::Level, "Level", &C::level, &C::refuseWrite),
            com::property(M::ZipCode, "ZipCode", &C::zipCode, &C::setZipCode),
            com::property(M::Number, "Number", &C::number, &C::refuseWrite),
            com::property(M::IndexNumber, "IndexNumber", &C::indexNumber, &C::SetIndexNumber),
            com::property(M::Yomi, "Yomi", &C::yomi, &C::setYomi),
            control::stockAboutBox());
    }

    // Registration: the control's entries, then the two safety categories with this module's
    // descriptions and the control in both. SELFREG_E_CLASS on any failure.
    static com::HRESULT updateRegistry(bool registering, const std::string& modulePath);

protected:
    QWidget* createWidget(QWidget* parent) override;
    void draw(QPainter& painter, const QRect& bounds, const control::ContinueDraw& more) override;
    void exchangeProperties(control::PropertyExchange& px) override;

private:
    friend class AddressButton;
    void putText(std::string& property, const char* directoryProperty, const std::string& text);
    void Search(const char* propertyName, const std::string& text);
    void ClearResults();

    com::Ptr<spotdir::ISpotSearch> directory_;
    com::Ptr<spotdir::ISpotContainer> result_;
    spotdir::OBJECTPATH** entries_ = nullptr;  // task memory, as the result container handed it out
    int32_t entryCount_ = 0;

    std::string address_;
    std::string yomi_;
    std::string zipCode_;
    int32_t longitude_ = 0;
    int32_t latitude_ = 0;
    std::string szLongitude_;
    std::string szLatitude_;
    int32_t level_ = mapadrsDepthNONE;
    int32_t number_ = 0;
    int32_t indexNumber_ = 0;
    bool db_[11] = {true, true, true, true, true, true, true, true, true, true, true};
};

}  // namespace placepick
