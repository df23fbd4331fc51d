/*
 * Implements the packing, copying and archiving of road points and of the route nodes built on
 * them. Archive levels nest: a node stores or reads its own fields, hands over to the road level,
 * and that hands over to the 1/256 point. When loading, each level starts at its version word, so
 * whoever calls it must already have consumed its tag. Records in the older layout are unpacked
 * word by word through the setters, which put the values into the same packed fields that the
 * newer layout reads directly.
 */
#include "geostore/shapes/road_point.h"

#include "geostore/model/mom_tag.h"
#include "geostore/shapes/module_strings.h"
#include "platform/framework/little_endian.h"

using geostore::kMomVersion10;
using geostore::kMomVersion11;
using framework::tagLE;

namespace {
// Exists for its side effect: the initializer registers both tags during static initialization.
// The creators build default objects, so whatever a record does not supply keeps its member
// default, such as width 3000.
const bool roadPointRegistered = [] {
    CMomPoint::RegisterLoader(tagLE("PRFF"), []() -> CMomPoint* { return new CMomRoadPoint256(); });
    CMomPoint::RegisterLoader(tagLE("PRND"), []() -> CMomPoint* { return new CMomRouteNode(); });
    return true;
}();

// Returns the whole word as read; callers compare it with zero, so any nonzero value counts as
// true.
uint32_t readBool(framework::Archive& ar) {
    uint32_t v = 0;
    ar >> v;
    return v;
}
}  // namespace

GEOSTORE_IUNKNOWN_MEMBERS_IMPL(CMomRoadPoint256)
GEOSTORE_IUNKNOWN_MEMBERS_IMPL(CMomRouteNode)

geostore::shapes::LinkCode geostore::shapes::linkCodeOf(int32_t code) {
    // Codes outside the listed ranges, negative ones included, pass through unchanged and without
    // toll. Code 12 gives type 4 with toll.
    if (code >= 0 && code <= 7) return {code, false};
    if (code == 8 || code == 9 || code == 15) return {code, true};
    if (code >= 10 && code <= 14) return {code - 8, true};
    return {code, false};
}

// ---- CMomRoadPoint256 ---------------------------------------------------------------------------

CMomRoadPoint256::CMomRoadPoint256(int32_t longitude, int32_t latitude, int32_t, int32_t width, int32_t number,
                                   int32_t roadType, int toll, int signal, TrafficLink link, int crossing,
                                   int dashed)
    : number_(number), width_(width) {
    // The coordinates belong to a base class, so they cannot go in the initializer list. The
    // direction is not a parameter and stays 0, no restriction.
    x = longitude;
    y = latitude;
    SetRoadType(roadType);
    SetPaid(toll);
    SetHasSignal(signal);
    SetTrafficLink(link);
    SetIsCross(crossing);
    SetIsDashed(dashed);
}

// Fields are listed by hand here, in the assignment and in the archive code; a new one has to be
// added to each.
CMomRoadPoint256::CMomRoadPoint256(const CMomRoadPoint256& o)
    : Derive(o), flags_(o.flags_), number_(o.number_), width_(o.width_), typeTraffic_(o.typeTraffic_) {}

CMomRoadPoint256& CMomRoadPoint256::operator=(const CMomRoadPoint256& o) {
    CMomPoint256::operator=(o);
    flags_ = o.flags_;
    number_ = o.number_;
    width_ = o.width_;
    typeTraffic_ = o.typeTraffic_;
    return *this;
}

CMomPoint* CMomRoadPoint256::Clone() const { return new CMomRoadPoint256(*this); }
uint32_t CMomRoadPoint256::GetMomName() const { return tagLE("PRFF"); }

void CMomRoadPoint256::SetTrafficDirection(int32_t, int32_t direction) {
    // Replaces bits 16-23 only and keeps the low 8 bits of the direction: 0x05000004 with
    // direction 2 becomes 0x05020004.
    typeTraffic_ = (typeTraffic_ & 0xFF00FFFFu) | ((static_cast<uint32_t>(direction) & 0xFF) << 16);
}

void CMomRoadPoint256::SetTrafficLink(TrafficLink link) {
    typeTraffic_ = (typeTraffic_ & 0x00FFFFFFu) | ((static_cast<uint32_t>(link) & 0xFF) << 24);
}

void CMomRoadPoint256::serializeRoadLevel(framework::Archive& ar) {
    if (ar.isStoring()) {
        // The tag comes from a virtual call, so inside a node's record this level carries the
        // node's tag; the reader skips it without checking.
        ar << GetMomName() << kMomVersion11 << flags_ << number_ << width_ << typeTraffic_;
        CMomPoint256::Serialize(ar);
        return;
    }
    uint32_t version = 0;
    ar >> version;
    if (version == kMomVersion11) {
        ar >> flags_ >> number_ >> width_ >> typeTraffic_;
    } else if (version == kMomVersion10) {
        // Declarators in one declaration are evaluated left to right, so the words are taken in
        // record order. As arguments of a single call they would have no fixed order.
        const uint32_t crossing = readBool(ar), dashed = readBool(ar), signal = readBool(ar), toll = readBool(ar);
        int32_t type = 0, link = 0, direction = 0;
        ar >> number_ >> width_ >> type >> link >> direction;
        // Clears bits 4-15 too, which the four setters below never touch.
        flags_ = 0;
        SetIsCross(crossing != 0);
        SetIsDashed(dashed != 0);
        SetHasSignal(signal != 0);
        SetPaid(toll != 0);
        typeTraffic_ = 0;
        SetRoadType(type);
        SetTrafficLink(link);
        SetTrafficDirection(0, direction);
    }
    // The base level expects its tag to be consumed. After an unknown version nothing is skipped
    // here.
    if (version == kMomVersion10 || version == kMomVersion11) {
        uint32_t baseTag = 0;
        ar >> baseTag;
    }
    CMomPoint256::Serialize(ar);
}

void CMomRoadPoint256::Serialize(framework::Archive& ar) { serializeRoadLevel(ar); }

// ---- CMomRouteNode --------------------------------------------------------------------------------

CMomRouteNode::CMomRouteNode(const CMomRouteNode& o)
    : Derive(o),
      nodeFlags_(o.nodeFlags_),
      sound_(o.sound_),
      inLink_(o.inLink_),
      outAngle_(o.outAngle_),
      inAngle_(o.inAngle_),
      name_(o.name_),
      facility_(o.facility_) {}

CMomRouteNode& CMomRouteNode::operator=(const CMomRouteNode& o) {
    CMomRoadPoint256::operator=(o);
    nodeFlags_ = o.nodeFlags_;
    sound_ = o.sound_;
    inLink_ = o.inLink_;
    outAngle_ = o.outAngle_;
    inAngle_ = o.inAngle_;
    name_ = o.name_;
    facility_ = o.facility_;
    return *this;
}

CMomPoint* CMomRouteNode::Clone() const { return new CMomRouteNode(*this); }
uint32_t CMomRouteNode::GetMomName() const { return tagLE("PRND"); }

void CMomRouteNode::Offset(int32_t s, const CMomSize* delta) {
    // Both marks are set before the move and whatever the delta, even a zero one.
    SetModified(1);
    SetIsFixed(1);
    CMomPoint256::Offset(s, delta);
}

std::string CMomRouteNode::GetSoundCodeString(SoundCodes code) const {
    // Codes 2 to 5 map to string ids 257 to 260; the default code -1 yields an empty string.
    if (code < 2 || code > 5) return {};
    return std::string(geostore::LoadModuleString(static_cast<uint32_t>(255 + code)));
}

void CMomRouteNode::SetOutLinkCode(int32_t code) {
    // The outgoing link has no field of its own: it shares the road type and toll flag of the road
    // point. Setting 12 therefore reads back as 4, with the toll in IsPaid.
    const auto link = geostore::shapes::linkCodeOf(code);
    SetRoadType(link.roadType);
    SetPaid(link.toll);
}

void CMomRouteNode::SetInLinkCode(int32_t code) {
    const auto link = geostore::shapes::linkCodeOf(code);
    inLink_ = link.roadType;
    SetInLinkPaid(link.toll);
}

void CMomRouteNode::SetName(const char* name) {
    // An empty but non-null name is kept as a name here, yet comes back as none after a trip
    // through the archive.
    if (name)
        name_ = std::string(name);
    else
        name_.reset();
}

void CMomRouteNode::Serialize(framework::Archive& ar) {
    if (ar.isStoring()) {
        ar << GetMomName() << kMomVersion11 << nodeFlags_ << sound_ << inLink_ << outAngle_ << inAngle_ << facility_;
        ar.writeText(name_ ? *name_ : std::string());
        serializeRoadLevel(ar);
        return;
    }
    uint32_t version = 0;
    ar >> version;
    if (version == kMomVersion11) {
        ar >> nodeFlags_ >> sound_ >> inLink_ >> outAngle_ >> inAngle_ >> facility_;
        std::string name = ar.readText();
        SetName(name.empty() ? nullptr : name.c_str());
    } else if (version == kMomVersion10) {
        const uint32_t node = readBool(ar), fixed = readBool(ar), modified = readBool(ar), calc = readBool(ar),
                       match = readBool(ar);
        // These setters and the three below cover bits 0-7, so the default of 15 does not leak
        // into them.
        SetIsNode(node != 0);
        SetIsFixed(fixed != 0);
        SetModified(modified != 0);
        SetToBeCalcToNextNode(calc != 0);
        SetToBeMatchTheCross(match != 0);
        ar >> sound_ >> inLink_;
        // The toll and angle flags sit between other fields in this layout, so each is read at its
        // place in the sequence.
        SetInLinkPaid(readBool(ar) != 0);
        SetHasOutAngle(readBool(ar) != 0);
        ar >> outAngle_;
        SetHasInAngle(readBool(ar) != 0);
        ar >> inAngle_ >> facility_;
        std::string name = ar.readText();
        SetName(name.empty() ? nullptr : name.c_str());
    }
    if (version == kMomVersion10 || version == kMomVersion11) {
        uint32_t baseTag = 0;
        ar >> baseTag;
    }
    serializeRoadLevel(ar);
}
