#pragma once
// Collections built in code from CoreBag's objects, a collection that fails on demand and pictures,
// for the ListPanel tests; the host window, sited controls and dispatch helpers are the control
// tests' own (testing/sited_control.h).
#include "corebag/corebag_interfaces.h"
#include "platform/com/com.h"
#include "platform/com/control/control.h"
#include "testing/sited_control.h"

#include <QImage>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace lp_testing {

using torvek_testing::drainEvents;
using torvek_testing::Host;
using torvek_testing::MemoryBag;
using torvek_testing::putResult;
using torvek_testing::runUntil;
using torvek_testing::WithApp;

using com::Ptr;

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

}  // namespace lp_testing
