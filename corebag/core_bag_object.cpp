/*
 * Reports the bag's class id and persists its values by handing its identity and the DOM element
 * to readBag and writeBag.
 */
#include "corebag/core_bag_object.h"

#include "corebag/bag_xml.h"

namespace corebag {

com::HRESULT CoreBagObject::GetClassID(com::CLSID* out) {
    if (!out) return com::E_FAIL;
    *out = CLSID_CoreBagObject;
    return com::S_OK;
}

com::HRESULT CoreBagObject::LoadXMLElement(IUnknown* element) {
    if (!isElement(element)) return com::E_INVALIDARG;
    if (locked()) return com::E_FAIL;
    // readBag removes no names, so the old ones go first.
    store().clear();
    return readBag(identity(), element);
}

com::HRESULT CoreBagObject::SaveXMLElement(IUnknown* element) {
    if (!isElement(element)) return com::E_INVALIDARG;
    return writeBag(identity(), element);
}

}  // namespace corebag
