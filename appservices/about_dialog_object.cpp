/*
 * Shows the About box for a module id and reports whether it was closed with OK. Both entry points
 * refuse id 0 and then share showFor, which turns the id into a path, obtains a bag of that file's
 * facts, adds the owner and pack levels, and runs the dialog on it. All bag entries must be
 * written before InitDialog, which reads them once.
 */
#include "appservices/about_dialog_object.h"

#include "appservices/about_dialog.h"
#include "platform/com/bstr.h"
#include "platform/com/class_registry.h"
#include "platform/com/exceptions.h"
#include "platform/com/module_ids.h"
#include "platform/com/property_bag.h"
#include "platform/ui/runners.h"

#include <QApplication>

namespace appservices {
namespace {

// Gives null both for an unknown name and for a failed creation, so the caller decides what that
// means: showFor throws without application info but merely skips the product entries.
template <class I>
com::Ptr<I> create(const char* progId) {
    com::CLSID clsid;
    com::Ptr<I> p;
    if (com::FAILED(com::CLSIDFromProgIDOrString(progId, &clsid)) ||
        com::FAILED(com::CoCreateInstance(clsid, nullptr, com::CLSCTX_ALL, I::iid, p.putVoid())))
        return nullptr;
    return p;
}

// Steps 3 to 7 of showing the box, for a module id known to be non-zero.
bool showFor(uint32_t hModule) {
    const auto path = com::modulePathOfId(hModule);
    if (!path) throw com::OleException(com::E_FAIL);
    auto info = create<IApplicationInfo>(kApplicationInfoProgId);
    if (!info) throw com::OleException(com::E_FAIL);
    com::Bstr file(*path);
    com::Ptr<com::IUnknown> result;
    com::check(info->GetAppInfo(file.get(), result.put()));
    com::Ptr<com::IPropertyBag> bag = result.query<com::IPropertyBag>();
    if (!bag) throw com::OleException(com::E_FAIL);

    if (auto product = create<IProductInfo>("qRC.Torvek.ProductInfoObject.5")) {
        com::Bstr owner, organisation;
        com::check(product->get_RegisteredOwner(owner.put()));
        com::check(product->get_RegisteredOrganization(organisation.put()));
        com::Variant o(owner), g(organisation);
        bag->Write("RegisteredOwner", &o);
        bag->Write("RegisteredOrganization", &g);
        // A product object without the second interface still supplies owner and organisation;
        // only the pack levels are left out.
        if (auto product2 = product.query<IProductInfo2>()) {
            int32_t servicePack = 0, optionPack = 0;
            com::check(product2->get_ServicePack(&servicePack));
            com::check(product2->get_OptionPack(&optionPack));
            // A level of 0 stays out of the bag. InitDialog then reads -1, and the version line
            // omits that part.
            if (servicePack > 0) {
                com::Variant v(servicePack);
                bag->Write("Service Pack", &v);
            }
            if (optionPack > 0) {
                com::Variant v(optionPack);
                bag->Write("Option Pack", &v);
            }
        }
    }

    // A box needs the GUI; a process without one cannot show it.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) throw com::OleException(com::E_FAIL);
    AboutDialog dialog(nullptr);  // the caller's window is not used: the default owner applies
    dialog.AttachBag(bag.get());
    dialog.InitDialog();
    return ui::runDialog(dialog) == QDialog::Accepted;
}

}  // namespace

bool AboutDialogObject::show(int32_t, int32_t hModule) {
    if (hModule == 0) throw com::OleException(com::E_INVALIDARG);
    return showFor(static_cast<uint32_t>(hModule));
}

// The result is written only after the box has closed normally. Every exception from showFor,
// whatever code it carries, becomes E_FAIL here, while show lets it through.
com::HRESULT AboutDialogObject::Show(uint32_t, uint32_t hModule, com::VARIANT_BOOL* out) {
    if (!out) return com::E_POINTER;
    if (hModule == 0) return com::E_INVALIDARG;
    try {
        *out = showFor(hModule) ? com::VARIANT_TRUE : com::VARIANT_FALSE;
        return com::S_OK;
    } catch (...) {
        return com::E_FAIL;
    }
}

}  // namespace appservices
