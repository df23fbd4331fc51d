#pragma once
// Collections built in code from CoreBag's objects, a collection that fails on demand, the
// offscreen application and host window, and small dispatch helpers for the ListPanel tests.
#include "corebag/corebag_interfaces.h"
#include "platform/com/com.h"
#include "platform/com/control/control.h"

#include <QImage>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace lp_testing {

using com::Ptr;

void app();

// The application, made before any widget of the test.
struct WithApp {
    WithApp() { app(); }
};

// A shown top-level host window for sited controls.
struct Host : WithApp {
    Host();
    QWidget window;
};

// A property bag object with "Name" (left out when empty) and "Icon" (left out when empty).
Ptr<com::IUnknown> bagItem(const com::Variant& name, const com::Variant& icon = com::Variant());
// An object collection of the given items, with its own "Name".
Ptr<com::IUnknown> collectionOf(const std::vector<Ptr<com::IUnknown>>& items, const std::string& name = "");
// A picture object of one colour.
Ptr<com::IDispatch> solidPicture(QRgb colour, QSize size = QSize(16, 16));
// An object with neither a property bag nor a collection.
Ptr<com::IUnknown> plainObject();

// A collection of `count` items named "item 1", "item 2", ... whose Item fails at one position
// (0: none) with a given result, and that counts its Item calls. With a name it has a property bag
// of its own holding it; without one it has none.
Ptr<com::IUnknown> failingCollection(int32_t count, int32_t failAt, com::HRESULT failure, int* itemCalls = nullptr,
                                     const std::string& name = "");

// The items of a collection (any IUnknown that answers IObjectCollection), in order.
std::vector<Ptr<com::IUnknown>> itemsOf(com::IUnknown* collection);

// What a property write answered: S_OK, or the error it failed with.
com::HRESULT putResult(com::IDispatch* control, com::DISPID id, const com::Variant& value);

// A property bag in memory that remembers the order of the first writes.
class MemoryBag : public com::Object<MemoryBag, control::IPropertyBag> {
public:
    static constexpr com::ClassInfo classInfo{.clsid = com::guid("{4F8B2D61-0C3A-4E75-9B12-6A7D5E3C1F10}"),
                                              .name = "MemoryBag"};
    std::map<std::string, com::Variant> values;
    std::vector<std::string> order;
    com::HRESULT Read(const char* name, com::VARIANT* value, control::IErrorLog*) override;
    com::HRESULT Write(const char* name, com::VARIANT* value) override;
};

// Runs events until the condition holds (at most about two seconds); true when it did.
bool runUntil(const std::function<bool()>& done);
void drainEvents();

}  // namespace lp_testing
