#include "installers/chartsetupce/app/automation.h"

#include "installers/chartsetupce/app/chartsetce_doc.h"
#include "installers/chartsetupce/app/chartsetce_ids.h"
#include "installers/chartsetupce/app/main_frame.h"
#include "installers/chartsetupce/range_rules.h"
#include "platform/com/exceptions.h"
#include "platform/ui/message_box.h"

#include <QCoreApplication>

#include <filesystem>

namespace chartsetupce {
namespace {

namespace fs = std::filesystem;

[[noreturn]] void gone() { throw com::OleException(com::E_FAIL); }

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
void CChartSetCEAppObject::setVisible(bool on) { frame().setVisible(on); }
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
    if (on)
        activate();
    else
        frame_->HideDocument(&document());
}

int32_t CEMapDocumentObject::longitude() { return document().CenterLongitude(); }
int32_t CEMapDocumentObject::latitude() { return document().CenterLatitude(); }
void CEMapDocumentObject::setLongitude(int32_t value) { setCenter(value, document().CenterLatitude()); }
void CEMapDocumentObject::setLatitude(int32_t value) { setCenter(document().CenterLongitude(), value); }
int32_t CEMapDocumentObject::realScale() { return document().RealScale(); }

void CEMapDocumentObject::setRealScale(int32_t value) {
    if (document().SetRealScale(value)) document().UpdateAllViews(nullptr, kHintLevel);
}

bool CEMapDocumentObject::setCenter(int32_t longitude, int32_t latitude) {
    if (document().SetCenter(longitude, latitude)) document().UpdateAllViews(nullptr, kHintCenter);
    return true;
}

bool CEMapDocumentObject::getCenter(int32_t& longitude, int32_t& latitude) {
    longitude = document().CenterLongitude();
    latitude = document().CenterLatitude();
    return true;
}

void CEMapDocumentObject::activate() { frame_->ActivateDocument(&document()); }

void CEMapDocumentObject::close(const com::Variant&, const com::Variant&) {
    document();
    ui::messageBox("ICEMapDocument::Close() not implement!");
}

void CEMapDocumentObject::save() {
    document();
    ui::messageBox("ICEMapDocument::Save() not implement!");
}

void CEMapDocumentObject::saveAs(const com::Variant&) {
    document();
    ui::messageBox("ICEMapDocument::SaveAs() not implement!");
}

}  // namespace chartsetupce
