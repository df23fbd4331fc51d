#pragma once
// What the SpotPick control tests share: containers built in code (counting their listings,
// handing out icon pictures, failing on demand), a stand-in spot object registered as
// "lumvix.SpotObject" with a Picture property, and pictures; the host window, sited controls and
// dispatch helpers are the control tests' own (testing/sited_control.h).
#include "appservices/spot_container.h"
#include "platform/com/com.h"
#include "platform/com/control/control.h"
#include "testing/sited_control.h"

#include <QImage>
#include <QWidget>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace sp_testing {

using torvek_testing::drainEvents;
using torvek_testing::Host;
using torvek_testing::MemoryBag;
using torvek_testing::putResult;
using torvek_testing::runUntil;
using torvek_testing::WithApp;

using com::Ptr;
using spotdir::ISpotContainer;

// An icon picture of one colour (Type 3), and a bitmap picture (Type 1).
Ptr<com::IDispatch> iconPicture(QRgb colour, QSize size = QSize(16, 16));
Ptr<com::IDispatch> bitmapPicture(QRgb colour, QSize size = QSize(16, 16));

// A spot object as the directories hand out: a property bag (its "Label" and whatever else is
// written) and Picture (dispid 26), null unless given.
Ptr<com::IUnknown> spotObject(const std::string& label, const Ptr<com::IDispatch>& picture = nullptr);
// Registers the stand-in spot object as "lumvix.SpotObject" in the current data root (the test
// directory makes its spots by that name); the picture of a spot is looked up by its label.
class SpotObjectClass {
public:
    SpotObjectClass();
    ~SpotObjectClass();
    static std::map<std::string, Ptr<com::IDispatch>>& pictures();

private:
    uint32_t cookie_ = 0;
};

// A container built in code. Entries are folders (their own MemoryContainer) or spots; every call
// can be made to fail, and the listings are counted.
struct MemoryEntry {
    std::string name;
    std::string id;
    int32_t order = 0;
    bool folder = false;
    Ptr<com::IUnknown> object;  // a folder's container or a spot object
    bool failGetObject = false;
};

struct ContainerCalls {
    int enumObjectPath = 0;
    int refresh = 0;
    int getObject = 0;
};

class MemoryContainer;
Ptr<MemoryContainer> memoryContainer(const std::string& name, const std::string& id = "");
ISpotContainer* asContainer(const Ptr<MemoryContainer>& c);
Ptr<com::IUnknown> asUnknown(const Ptr<MemoryContainer>& c);

class MemoryContainer : public com::Object<MemoryContainer, ISpotContainer> {
public:
    static constexpr com::ClassInfo classInfo{.clsid = com::guid("{8E0C7A51-3F2B-4D1E-9A64-2B7C5D8E1F01}"),
                                              .name = "MemoryContainer"};

    // Adds a folder (a new container, linked to this one) and answers it.
    Ptr<MemoryContainer> addFolder(const std::string& name, const std::string& id, int32_t order);
    void addSpot(const std::string& name, const std::string& id, int32_t order,
                 const Ptr<com::IDispatch>& picture = nullptr);
    MemoryEntry& entry(const std::string& id);

    std::string name;
    std::string id;
    int32_t order = 0;
    int32_t attribute = spotdir::kObjectPathContainer;
    std::vector<MemoryEntry> entries;
    Ptr<MemoryContainer> parent;  // kept by the test; the container holds no reference upward
    MemoryContainer* parentLink = nullptr;
    Ptr<com::IDispatch> icon;  // its "Icon", none when null
    ContainerCalls calls;
    bool failEnum = false;
    bool failOwnPath = false;
    bool failParent = false;

    com::HRESULT GetProperty(com::BSTR name, com::VARIANT* value) override;
    com::HRESULT SetProperty(com::BSTR, com::VARIANT*) override { return com::E_NOTIMPL; }
    com::HRESULT GetObjectPath(spotdir::OBJECTPATH** path) override;
    com::HRESULT get_Count(int32_t* count) override;
    com::HRESULT EnumObjectPath(spotdir::OBJECTPATH*** paths, int32_t* count) override;
    com::HRESULT GetObject(spotdir::OBJECTPATH* path, com::IUnknown** object) override;
    com::HRESULT GetParent(ISpotContainer** parent) override;
    com::HRESULT LinkParent(ISpotContainer*, spotdir::OBJECTPATH*) override { return com::E_NOTIMPL; }
    com::HRESULT Refresh() override {
        ++calls.refresh;
        return com::S_OK;
    }
};

// A dispatch object that is neither a container nor a spot.
Ptr<com::IUnknown> plainObject();

}  // namespace sp_testing
