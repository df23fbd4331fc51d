#pragma once
// Points that know the road they lie on, and route nodes: road points that also mark a node of a
// route (fixed or computed, to be recalculated, to be matched to a crossing), the links entering
// and leaving it, the angles there, a guidance sound, a name and a facility.
//
// Road attributes live packed as the route search reads them: flags (bit 0 crossing, 1 dashed,
// 2 signal, 3 toll) and one 32-bit word with the road type in bits 0-15, the traffic direction in
// bits 16-23 (1 traffic only in the order of the road's points, 2 only against it, 3 none) and the
// traffic link in bits 24-31. Road widths are stored as given (default 3000); the drawing context
// scales them.
//
// Archive records (little-endian; every level reads past its base level's tag):
//   road point, written as 1.1:  "PRFF", 0x00010001, u16 flags, i32 number, i32 width, u32 type and
//                                traffic, then the 1/256 point record ("PTFF" ...)
//   road point, read as 1.0:     "PRFF", 0x00010000, four 32-bit booleans (crossing, dashed, signal,
//                                toll), number, width, road type (low 16 bits), traffic link,
//                                traffic direction, then the 1/256 point record
//   route node, written as 1.1:  "PRND", 0x00010001, u16 node flags, sound code, incoming link code,
//                                outgoing angle, incoming angle, facility, name (framework string,
//                                empty for none), then the road point record
//   route node, read as 1.0:     "PRND", 0x00010000, five booleans (node, fixed, modified, to be
//                                calculated, to be matched), sound code, incoming link code,
//                                incoming toll, has outgoing angle, outgoing angle, has incoming
//                                angle, incoming angle, facility, name, then the road point record
// A record of another version reads nothing of its own and goes on with its base.
#include "geostore/geometry/mom_point.h"
#include "geostore_export.h"

#include <cstdint>
#include <optional>
#include <string>

constexpr com::CLSID CLSID_MomRoadPoint = com::guid("{0B72DCA4-8D1D-11D1-8540-444553540000}");
constexpr com::IID DIID_IMomRoadPoint = com::guid("{0B72DCA2-8D1D-11D1-8540-444553540000}");
constexpr com::CLSID CLSID_MomRouteNode = com::guid("{0B72DCA8-8D1D-11D1-8540-444553540000}");
constexpr com::IID DIID_IMomRouteNode = com::guid("{0B72DCA6-8D1D-11D1-8540-444553540000}");

class GEOSTORE_EXPORT CMomRoadPoint256 : public com::Derive<CMomRoadPoint256, CMomPoint256> {
    GEOSTORE_IUNKNOWN_MEMBERS
public:
    enum RoadTypes : int32_t {
        unknown = 0, dummy = 1, nationalRoad = 2, majorLocalRoad = 3, prefecturalRoad = 4, cityRoad = 5,
        generalRoad = 6, street = 7, expressway = 8, urbanExpressway = 9, ferry = 15, privateRoad = 16,
    };
    enum TrafficDirection : int32_t { noRestriction = 0, forwardOnly = 1, backwardOnly = 2, noEntry = 3 };
    using TrafficLink = int32_t;

    static constexpr com::ClassInfo classInfo{.clsid = CLSID_MomRoadPoint,
                                              .name = "MomRoadPoint",
                                              .interfaceName = "IMomRoadPoint",
                                              .progId = "lumvix.Mom.RoadPoint",
                                              .versionIndependentProgId = "lumvix.Mom.RoadPoint",
                                              .description = "MomRoadPoint"};

    CMomRoadPoint256() = default;
    // The height is not kept; the four flags are set when nonzero.
    CMomRoadPoint256(int32_t longitude, int32_t latitude, int32_t height, int32_t width, int32_t number,
                     int32_t roadType, int toll, int signal, TrafficLink link, int crossing, int dashed);
    CMomRoadPoint256(const CMomRoadPoint256& o);
    CMomRoadPoint256& operator=(const CMomRoadPoint256& o);

    const com::IID& GetDispatchIID() const override { return DIID_IMomRoadPoint; }
    int32_t GetBytes() const override { return static_cast<int32_t>(sizeof(*this)); }
    CMomPoint* Clone() const override;
    bool IsRoad() const override { return true; }
    uint32_t GetMomName() const override;
    void Serialize(framework::Archive& ar) override;

    virtual int IsCross() const { return flags_ & 1; }
    virtual void SetIsCross(int on) { setFlag(1, on); }
    virtual int IsDashed() const { return (flags_ >> 1) & 1; }
    virtual void SetIsDashed(int on) { setFlag(2, on); }
    virtual int HasSignal() const { return (flags_ >> 2) & 1; }
    virtual void SetHasSignal(int on) { setFlag(4, on); }
    virtual int IsPaid() const { return (flags_ >> 3) & 1; }
    virtual void SetPaid(int on) { setFlag(8, on); }
    virtual int32_t GetRoadNumber() const { return number_; }
    virtual void SetRoadNumber(int32_t number) { number_ = number; }
    virtual int32_t GetRoadType() const { return static_cast<int32_t>(typeTraffic_ & 0xFFFF); }
    virtual void SetRoadType(int32_t type) { typeTraffic_ = (typeTraffic_ & 0xFFFF0000u) | (static_cast<uint32_t>(type) & 0xFFFF); }
    virtual int32_t GetRoadWidth() const { return width_; }
    virtual void SetRoadWidth(int32_t width) { width_ = width; }

    // The vehicle type is not used.
    void SetTrafficDirection(int32_t vehicle, int32_t direction);
    int32_t GetTrafficDirection(int32_t vehicle = 0) const { return static_cast<int32_t>((typeTraffic_ >> 16) & 0xFF); }
    void SetTrafficLink(TrafficLink link);
    TrafficLink GetTrafficLink() const { return static_cast<int32_t>(typeTraffic_ >> 24); }

protected:
    // The road point level and then the 1/256 point's.
    void serializeRoadLevel(framework::Archive& ar);

private:
    void setFlag(uint16_t bit, int on) { flags_ = static_cast<uint16_t>(on ? flags_ | bit : flags_ & ~bit); }

    uint16_t flags_ = 0;
    int32_t number_ = 0;
    int32_t width_ = 3000;
    uint32_t typeTraffic_ = 0;
};

class GEOSTORE_EXPORT CMomRouteNode : public com::Derive<CMomRouteNode, CMomRoadPoint256> {
    GEOSTORE_IUNKNOWN_MEMBERS
public:
    using SoundCodes = int32_t;
    static constexpr com::ClassInfo classInfo{.clsid = CLSID_MomRouteNode,
                                              .name = "MomRouteNode",
                                              .interfaceName = "IMomRouteNode",
                                              .progId = "lumvix.Mom.RouteNode",
                                              .versionIndependentProgId = "lumvix.Mom.RouteNode",
                                              .description = "MomRouteNode"};

    CMomRouteNode() = default;
    CMomRouteNode(int32_t longitude, int32_t latitude, int32_t height, int32_t width, int32_t number,
                  int32_t roadType, int toll, int signal, TrafficLink link, int crossing, int dashed)
        : Derive(longitude, latitude, height, width, number, roadType, toll, signal, link, crossing, dashed) {}
    CMomRouteNode(const CMomRouteNode& o);
    CMomRouteNode& operator=(const CMomRouteNode& o);

    const com::IID& GetDispatchIID() const override { return DIID_IMomRouteNode; }
    int32_t GetBytes() const override { return static_cast<int32_t>(sizeof(*this)); }
    CMomPoint* Clone() const override;
    bool IsRoute() const override { return true; }
    bool IsNode() const override { return nodeFlags_ & 1; }
    bool IsRoad() const override { return true; }
    // Marks the node moved by hand: modified and fixed.
    void Offset(int32_t realScale, const CMomSize* delta) override;
    uint32_t GetMomName() const override;
    void Serialize(framework::Archive& ar) override;

    virtual void SetIsNode(int on) { setNodeFlag(1, on); }
    // Fixed and modified count only on a node.
    virtual int IsFixed() const { return (nodeFlags_ & 3) == 3; }
    virtual void SetIsFixed(int on) { setNodeFlag(2, on); }
    // The node's own modified mark stands in for the persistence flag of the base chain.
    bool IsModified() const override { return (nodeFlags_ & 5) == 5; }
    void SetModified(bool on = true) override { setNodeFlag(4, on); }
    virtual int IsToBeCalcToNextNode() const { return (nodeFlags_ >> 3) & 1; }
    virtual void SetToBeCalcToNextNode(int on) { setNodeFlag(8, on); }
    virtual int IsToBeMatchTheCross() const { return (nodeFlags_ >> 4) & 1; }
    virtual void SetToBeMatchTheCross(int on) { setNodeFlag(16, on); }
    virtual SoundCodes GetSoundCode() const { return sound_; }
    virtual void SetSoundCode(SoundCodes code) { sound_ = code; }
    // The guidance text of a sound code; empty for codes without one.
    virtual std::string GetSoundCodeString(SoundCodes code) const;
    virtual int32_t GetOutLinkCode() const { return GetRoadType(); }
    virtual void SetOutLinkCode(int32_t code);
    virtual int32_t GetInLinkCode() const { return inLink_; }
    virtual void SetInLinkCode(int32_t code);
    virtual int GetInLinkPaid() const { return (nodeFlags_ >> 5) & 1; }
    virtual void SetInLinkPaid(int on) { setNodeFlag(32, on); }
    virtual int HasOutAngle() const { return (nodeFlags_ >> 6) & 1; }
    virtual void SetHasOutAngle(int on) { setNodeFlag(64, on); }
    virtual int32_t GetOutAngle() const { return outAngle_; }
    virtual void SetOutAngle(int32_t angle) { outAngle_ = angle; }
    virtual int HasInAngle() const { return (nodeFlags_ >> 7) & 1; }
    virtual void SetHasInAngle(int on) { setNodeFlag(128, on); }
    virtual int32_t GetInAngle() const { return inAngle_; }
    virtual void SetInAngle(int32_t angle) { inAngle_ = angle; }
    // UTF-8; null without a name.
    virtual const char* GetName() const { return name_ ? name_->c_str() : nullptr; }
    virtual void SetName(const char* name);
    virtual int32_t GetFacil() const { return facility_; }
    virtual void SetFacil(int32_t facility) { facility_ = facility; }

    uint16_t GetNodeFlags() const { return nodeFlags_; }

private:
    void setNodeFlag(uint16_t bit, int on) {
        nodeFlags_ = static_cast<uint16_t>(on ? nodeFlags_ | bit : nodeFlags_ & ~bit);
    }

    uint16_t nodeFlags_ = 15;
    SoundCodes sound_ = -1;
    int32_t inLink_ = 0;
    int32_t outAngle_ = 0;
    int32_t inAngle_ = 0;
    std::optional<std::string> name_;
    int32_t facility_ = 0;
};

namespace geostore::shapes {
// A link code as a road type and a toll flag: 8, 9 and 15 are toll roads, 10-14 the toll forms of
// types 2-6.
struct LinkCode {
    int32_t roadType;
    bool toll;
};
GEOSTORE_EXPORT LinkCode linkCodeOf(int32_t code);
}  // namespace geostore::shapes
