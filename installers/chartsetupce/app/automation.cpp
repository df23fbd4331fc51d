#include "installers/chartsetupce/app/automation.h"

#include "installers/chartsetupce/app/chartsetce_doc.h"
#include "installers/chartsetupce/app/chartsetce_ids.h"
#include "installers/chartsetupce/app/main_frame.h"
#include "installers/chartsetupce/range_rules.h"
#include "platform/com/exceptions.h"

#include <QCoreApplication>

#include <filesystem>

namespace chartsetupce {
namespace {

namespace fs = std::filesystem;

[[noreturn]] void gone() { throw com::OleException(com::E_FAIL); }

void checkScale(int32_t realScale) {
    if (realScale <= 0) throw com::OleException(com::E_INVALIDARG);
    if (realScale < kFinestRealScale || realScale > kCoarsestRealScale) throw com::OleException(com::DISP_E_OVERFLOW);
}

void checkPosition(int32_t longitude, int32_t latitude) {
    if (longitude < kWestLongitude || longitude > kEastLongitude || latitude < kSouthLatitude || latitude > kNorthLatitude)
        throw com::OleException(com::DISP_E_OVERFLOW);
}

}  // namespace

CMainFrame& CChartSetCEAppObject::frame() {
    if (!frame_) gone();
    return *frame_;
}

com::Ptr<com::IDispatch> CChartSetCEAppObject::application() { return frame().ApplicationObject(); }

com::Ptr<com::IDispatch> CChartSetCEAppObject::activeDocument() {
    CChartSetCEDoc* doc = frame().ActiveDocument();
    return doc ? frame().DocumentObject(doc) : com::Ptr<com::IDispatch>();
}

std::string CChartSetCEAppObject::caption() { return frame().Caption().toStdString(); }
void CChartSetCEAppObject::setCaption(std::string text) { frame().SetCaption(QString::fromStdString(text)); }
std::string CChartSetCEAppObject::fullName() { return QCoreApplication::applicationFilePath().toStdString(); }
std::string CChartSetCEAppObject::path() { return QCoreApplication::applicationDirPath().toStdString(); }
std::string CChartSetCEAppObject::name() { return kProgramName; }
bool CChartSetCEAppObject::visible() { return frame().isVisible(); }
void CChartSetCEAppObject::setVisible(bool on) {
    CMainFrame& f = frame();
    f.setVisible(on);
    if (!on) f.ScriptHidWindows();
}
// Accepted: the program ends when its user closes it.
void CChartSetCEAppObject::quit() {}

CChartSetCEDoc& CEMapDocumentObject::document() {
    if (!document_ || !frame_) gone();
    return *document_;
}

com::Ptr<com::IDispatch> CEMapDocumentObject::application() {
    document();
    return frame_->ApplicationObject();
}

std::string CEMapDocumentObject::fullName() { return document().GetPathName(); }
std::string CEMapDocumentObject::name() { return document().GetTitle(); }
std::string CEMapDocumentObject::path() { return fs::path(document().GetPathName()).parent_path().string(); }
bool CEMapDocumentObject::saved() { return !document().IsModified(); }
bool CEMapDocumentObject::visible() { return frame_ && frame_->DocumentVisible(&document()); }

void CEMapDocumentObject::setVisible(bool on) {
    if (on) {
        activate();
        return;
    }
    CChartSetCEDoc& doc = document();
    frame_->HideDocument(&doc);
}

int32_t CEMapDocumentObject::longitude() { return document().CenterLongitude(); }
int32_t CEMapDocumentObject::latitude() { return document().CenterLatitude(); }
void CEMapDocumentObject::setLongitude(int32_t value) {
    CChartSetCEDoc& doc = document();
    checkPosition(value, kSouthLatitude);
    if (doc.SetCenter(value, doc.CenterLatitude())) doc.UpdateAllViews(nullptr, kHintCenter);
}

void CEMapDocumentObject::setLatitude(int32_t value) {
    CChartSetCEDoc& doc = document();
    checkPosition(kWestLongitude, value);
    if (doc.SetCenter(doc.CenterLongitude(), value)) doc.UpdateAllViews(nullptr, kHintCenter);
}
int32_t CEMapDocumentObject::realScale() { return document().RealScale(); }

void CEMapDocumentObject::setRealScale(int32_t value) {
    CChartSetCEDoc& doc = document();
    checkScale(value);
    if (doc.SetRealScale(value)) doc.UpdateAllViews(nullptr, kHintLevel);
}

bool CEMapDocumentObject::setCenter(int32_t longitude, int32_t latitude) {
    CChartSetCEDoc& doc = document();
    checkPosition(longitude, latitude);
    if (doc.SetCenter(longitude, latitude)) doc.UpdateAllViews(nullptr, kHintCenter);
    return true;
}

bool CEMapDocumentObject::getCenter(int32_t& longitude, int32_t& latitude) {
    longitude = document().CenterLongitude();
    latitude = document().CenterLatitude();
    return true;
}

// Hands the program to its user: it stays when the scripts let go, and the document is locked
// for the user once.
void CEMapDocumentObject::activate() {
    CChartSetCEDoc& doc = document();
    frame_->ActivateDocument(&doc);
    frame_->HandToUser();
    frame_->LockDocument(&doc);
}

// Not provided: the script gets E_NOTIMPL at once; the program's user, when there is one on the
// screen, reads why after the call has returned.
void CEMapDocumentObject::close(const com::Variant&, const com::Variant&) {
    document();
    frame_->ShowMessageLater("ICEMapDocument::Close() not implement!");
    throw com::OleException(com::E_NOTIMPL);
}

void CEMapDocumentObject::save() {
    document();
    frame_->ShowMessageLater("ICEMapDocument::Save() not implement!");
    throw com::OleException(com::E_NOTIMPL);
}

void CEMapDocumentObject::saveAs(const com::Variant&) {
    document();
    frame_->ShowMessageLater("ICEMapDocument::SaveAs() not implement!");
    throw com::OleException(com::E_NOTIMPL);
}

}  // namespace chartsetupce
