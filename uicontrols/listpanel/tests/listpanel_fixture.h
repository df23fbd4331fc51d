#pragma once
// Collections built in code from CoreBag's objects, a collection that fails on demand, the
// offscreen application and host window, and small dispatch helpers for the ListPanel tests.
#include "corebag/corebag_interfaces.h"
#include "platform/com/com.h"
#include "platform/com/control/control.h"

#include <QImage>
#include <QWidget>

#include <functional>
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

// A collection of `count` named items whose Item fails at one position with a given result, and
// that counts its Item calls.
Ptr<com::IUnknown> failingCollection(int32_t count, int32_t failAt, com::HRESULT failure, int* itemCalls = nullptr);

// The items of a collection (any IUnknown that answers IObjectCollection), in order.
std::vector<Ptr<com::IUnknown>> itemsOf(com::IUnknown* collection);

// What a property write answered: S_OK, or the error it failed with.
com::HRESULT putResult(com::IDispatch* control, com::DISPID id, const com::Variant& value);

// Runs events until the condition holds (at most about two seconds); true when it did.
bool runUntil(const std::function<bool()>& done);
void drainEvents();

}  // namespace lp_testing
