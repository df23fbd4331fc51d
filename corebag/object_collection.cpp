/*
 * Handles the operations in which an object list and its named values change or travel together:
 * emptying, loading and saving. The lock refuses the first two, while saving ignores it.
 */
#include "corebag/object_collection.h"

#include "corebag/bag_xml.h"

namespace corebag {

com::HRESULT ObjectCollection::RemoveAll() {
    if (locked()) return com::E_FAIL;
    store().clear();
    clearItems();
    return com::S_OK;
}

com::HRESULT ObjectCollection::GetClassID(com::CLSID* out) {
    if (!out) return com::E_FAIL;
    *out = CLSID_ObjectCollection;
    return com::S_OK;
}

com::HRESULT ObjectCollection::LoadXMLElement(IUnknown* element) {
    if (!isElement(element)) return com::E_INVALIDARG;
    if (locked()) return com::E_FAIL;
    store().clear();
    clearItems();
    // The old contents are already gone here, so a failing read does not bring them back.
    com::HRESULT hr = readBag(identity(), element);
    if (com::SUCCEEDED(hr)) hr = readItems(identity(), element);
    return hr;
}

com::HRESULT ObjectCollection::SaveXMLElement(IUnknown* element) {
    if (!isElement(element)) return com::E_INVALIDARG;
    com::HRESULT hr = writeBag(identity(), element);
    if (com::SUCCEEDED(hr)) hr = writeItems(identity(), element);
    return hr;
}

}  // namespace corebag
