#pragma once
// The program's automation objects, reached by member name through IDispatch: the application
// "Torvek3CE.Application" and one document object per open document. Other processes reach the
// same objects and tables through the user's running object table (platform/com/remote), where
// the main frame registers them. An object whose frame or document has gone answers E_FAIL.
//
// Every member answers at once: none waits on the program's user. Values are checked before they
// change anything: a scale of 0 or below is E_INVALIDARG; a scale or position the document cannot
// show is DISP_E_OVERFLOW; the document stays as it was. Save, SaveAs and Close are not provided
// (E_NOTIMPL); their message is shown after the call has returned, and only when the program's
// window is on the screen.
#include "geostore/coord_unit.h"
#include "platform/com/guid.h"
#include "platform/com/members.h"
#include "platform/com/object.h"

#include <cstdint>
#include <string>

namespace chartsetupce {

class CMainFrame;
class CChartSetCEDoc;

inline constexpr com::CLSID CLSID_ChartSetCEApplication = com::guid("{41AD2146-61F5-11D1-8A1A-0020AF6ED932}");
inline constexpr const char* kApplicationProgId = "Torvek3CE.Application";
inline constexpr com::CLSID CLSID_CEMapDocument = com::guid("{41AD2112-61F5-11D1-8A1A-0020AF6ED932}");
inline constexpr const char* kDocumentProgId = "Torvek3CE.Document";

// What a document shows: the scales of its levels, 1:3,125 to 1:6,400,000, and positions on the
// map data's regional grid of Japan, 122 to 154 degrees east and 20 to 46 degrees north (1/256
// arc-second).
inline constexpr int32_t kFinestRealScale = 3125;
inline constexpr int32_t kCoarsestRealScale = 6400000;
inline constexpr int32_t kWestLongitude = 122 * geostore::kUnitsPerDegree;
inline constexpr int32_t kEastLongitude = 154 * geostore::kUnitsPerDegree;
inline constexpr int32_t kSouthLatitude = 20 * geostore::kUnitsPerDegree;
inline constexpr int32_t kNorthLatitude = 46 * geostore::kUnitsPerDegree;

class CChartSetCEAppObject : public com::Object<CChartSetCEAppObject, com::IDispatch> {
public:
    explicit CChartSetCEAppObject(CMainFrame* frame) : frame_(frame) {}
    void Detach() { frame_ = nullptr; }

    com::Ptr<com::IDispatch> application();
    com::Ptr<com::IDispatch> activeDocument();
    std::string caption();
    void setCaption(std::string text);
    std::string fullName();
    std::string path();
    std::string name();
    bool visible();
    void setVisible(bool on);
    void quit();

    static constexpr auto members = com::members(
        com::property(1, "Application", &CChartSetCEAppObject::application),
        com::property(2, "ActiveDocument", &CChartSetCEAppObject::activeDocument),
        com::property(3, "Caption", &CChartSetCEAppObject::caption, &CChartSetCEAppObject::setCaption),
        com::property(4, "FullName", &CChartSetCEAppObject::fullName),
        com::property(5, "Path", &CChartSetCEAppObject::path),
        com::property(6, "Name", &CChartSetCEAppObject::name),
        com::property(7, "Visible", &CChartSetCEAppObject::visible, &CChartSetCEAppObject::setVisible),
        com::method(8, "Quit", &CChartSetCEAppObject::quit));

private:
    CMainFrame& frame();
    CMainFrame* frame_;
};

// ICEMapDocument.
class CEMapDocumentObject : public com::Object<CEMapDocumentObject, com::IDispatch> {
public:
    CEMapDocumentObject(CMainFrame* frame, CChartSetCEDoc* document) : frame_(frame), document_(document) {}
    void Detach() {
        frame_ = nullptr;
        document_ = nullptr;
    }

    com::Ptr<com::IDispatch> application();
    std::string fullName();
    std::string name();
    std::string path();
    bool saved();
    bool visible();
    void setVisible(bool on);
    int32_t longitude();
    void setLongitude(int32_t value);
    int32_t latitude();
    void setLatitude(int32_t value);
    int32_t realScale();
    void setRealScale(int32_t value);
    bool setCenter(int32_t longitude, int32_t latitude);
    bool getCenter(int32_t& longitude, int32_t& latitude);
    void activate();
    void close(const com::Variant& saveChanges, const com::Variant& fileName);
    void save();
    void saveAs(const com::Variant& fileName);

    static constexpr auto members = com::members(
        com::property(1, "Application", &CEMapDocumentObject::application),
        com::property(2, "Parent", &CEMapDocumentObject::application),
        com::property(3, "FullName", &CEMapDocumentObject::fullName),
        com::property(4, "Name", &CEMapDocumentObject::name),
        com::property(5, "Path", &CEMapDocumentObject::path),
        com::property(6, "Saved", &CEMapDocumentObject::saved),
        com::property(7, "Visible", &CEMapDocumentObject::visible, &CEMapDocumentObject::setVisible),
        com::property(8, "Longitude", &CEMapDocumentObject::longitude, &CEMapDocumentObject::setLongitude),
        com::property(9, "Latitude", &CEMapDocumentObject::latitude, &CEMapDocumentObject::setLatitude),
        com::property(10, "RealScale", &CEMapDocumentObject::realScale, &CEMapDocumentObject::setRealScale),
        com::method(11, "SetCenter", &CEMapDocumentObject::setCenter),
        com::method(12, "GetCenter", &CEMapDocumentObject::getCenter),
        com::method(13, "Activate", &CEMapDocumentObject::activate),
        com::method(14, "Close", &CEMapDocumentObject::close),
        com::method(15, "Save", &CEMapDocumentObject::save),
        com::method(16, "SaveAs", &CEMapDocumentObject::saveAs));

private:
    CChartSetCEDoc& document();
    CMainFrame* frame_;
    CChartSetCEDoc* document_;
};

}  // namespace chartsetupce
