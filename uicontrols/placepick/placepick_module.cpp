// The PlacePick module: the address search control MapAdrs and its one property page, with the
// type library MAPADRSLib 4.0. Registering first removes a registration of the library at 1.0
// left by an older module; unregistering removes both.
#include "platform/com/control/property_sheet.h"
#include "platform/com/server.h"
#include "uicontrols/placepick/mapaddr_ctrl.h"

#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

namespace placepick {
namespace {

constexpr com::TypeLibInfo kTypeLib{.libid = LIBID_MAPADRSLib, .name = kTypeLibName, .version = kTypeLibVersion};
constexpr com::TypeLibInfo kOldTypeLib{.libid = LIBID_MAPADRSLib, .name = kTypeLibName, .version = kOldTypeLibVersion};

// The page has nothing to set: it only says so.
class CMapaddrPropPage : public control::PropertyPage<CMapaddrPropPage> {
public:
    static constexpr com::ClassInfo classInfo{.clsid = CLSID_MapaddrPropPage,
                                              .name = "CMapaddrPropPage",
                                              .progId = kMapaddrPropPageProgId,
                                              .description = kMapaddrPropPageTypeName,
                                              .typeLib = LIBID_MAPADRSLib,
                                              .version = kTypeLibVersion};

protected:
    QWidget* createPage(QWidget* parent) override {
        auto* page = new QWidget(parent);
        auto* layout = new QVBoxLayout(page);
        auto* text = new QLabel(QString::fromUtf8(kMapaddrPropPageText), page);
        text->setWordWrap(true);
        layout->addWidget(text);
        layout->addStretch();
        return page;
    }
    void apply() override {}
    std::string title() const override { return kMapaddrPropPageCaption; }
};

const com::ServerDefinition& serverDefinition() {
    static const com::ServerDefinition definition = com::serverDefinition<CMapaddrCtrl, CMapaddrPropPage>(&kTypeLib);
    return definition;
}

// Taken from a function of internal linkage: every server exports the same entry point names.
std::string modulePath() { return com::modulePathOf(reinterpret_cast<const void*>(&serverDefinition)); }

}  // namespace
}  // namespace placepick

TORVEK_COM_EXPORT_C com::HRESULT DllGetClassObject(const com::CLSID& clsid, const com::IID& iid, void** out) {
    return com::serverGetClassObject(placepick::serverDefinition(), clsid, iid, out);
}

TORVEK_COM_EXPORT_C com::HRESULT DllCanUnloadNow() { return com::moduleLockCount() == 0 ? com::S_OK : com::S_FALSE; }

// SELFREG_E_TYPELIB when the library's record cannot be written, SELFREG_E_CLASS when a class,
// the control's entries or its categories cannot be.
TORVEK_COM_EXPORT_C com::HRESULT DllRegisterServer() {
    (void)com::unregisterTypeLib(placepick::kOldTypeLib);
    return com::serverRegister(placepick::serverDefinition(), placepick::modulePath());
}

// SELFREG_E_CLASS when a class cannot be removed, else SELFREG_E_TYPELIB when the 4.0 record
// cannot be.
TORVEK_COM_EXPORT_C com::HRESULT DllUnregisterServer() {
    (void)com::unregisterTypeLib(placepick::kOldTypeLib);
    return com::serverUnregister(placepick::serverDefinition());
}
