#pragma once
// Objectstore XML: how named values and items of a collection are written into and read from the
// children of a DOM element (the element and its document belong to the caller).
//
//   <property name="..." vtype="3" value="..."/>   one named value; vtype is the VARTYPE in
//                                                   decimal; without vtype the value is text
//   <corebag>...</corebag>                         an item that is a bag (read also as "propertybag")
//   <objectcollection>...</objectcollection>       an item that is a collection
//   <object>...</object>                           any other item that persists itself (never read)
//
// Element names are written in lower case and matched without regard to case. Each routine takes
// the object and the element as IUnknown and answers E_INVALIDARG when either lacks the interface
// it needs (ICoreBag / IObjectCollection2, and IXMLDOMElement).
#include "corebag/corebag_interfaces.h"
#include "platform/com/class_registry.h"

#include <string_view>

namespace corebag {

// Adds one named value per "property" child. A value whose vtype or text does not convert, and a
// property without a name, are skipped. Write's result is not examined: a locked bag keeps its
// values and the reading goes on.
com::HRESULT readBag(IUnknown* bag, IUnknown* element);
// Appends one "property" per named value, in key order. A value without a text form (an object, an
// array) fails the call before anything is appended.
com::HRESULT writeBag(IUnknown* bag, IUnknown* element);
// Creates an ObjectCollection for every "objectcollection" child and a CoreBagObject for every
// "corebag" or "propertybag" child, lets it load itself and appends it with AddTail. Children of
// other names, and objects that cannot be created, are skipped; a child that fails to load fails
// the call.
com::HRESULT readItems(IUnknown* collection, IUnknown* element);
// Appends one child per item that persists itself ("objectcollection", "corebag" or "object").
// A collection that holds itself, directly or further down, answers E_UNEXPECTED.
com::HRESULT writeItems(IUnknown* collection, IUnknown* element);

// Marks an object as being saved on this thread for as long as it lives: an object that holds
// itself (directly or through its items) would otherwise be written without end.
class SaveGuard {
public:
    explicit SaveGuard(IUnknown* object);
    ~SaveGuard();
    SaveGuard(const SaveGuard&) = delete;
    SaveGuard& operator=(const SaveGuard&) = delete;
    // False when the object is already being saved further up.
    bool entered() const { return entered_; }

private:
    IUnknown* identity_ = nullptr;
    bool entered_ = false;
};

// Helpers for the classes that persist themselves this way.
bool isElement(IUnknown* element);
// Creates a class of this suite by class id (only the ids the caller names), as IPersistMSXMLDOMElement.
com::HRESULT createPersistable(const com::CLSID& clsid, IPersistMSXMLDOMElement** out);

}  // namespace corebag
