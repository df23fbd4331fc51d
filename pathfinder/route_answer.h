#pragma once
// The answer of a search: a new route object (made by its ProgID) holding the question's five
// route conditions and one section per fixed or node point of the computed route. A section's
// values, in the order written: "Name" (text), "Longitude", "Latitude", "FacilCode",
// "SoundCode", "InLinkCode", "OutLinkCode", "InAngle", "OutAngle", "GetInLinkPaid", "IsNode",
// "IsFixed", "Calc" (32-bit integers). Every point is a node of the section it belongs to, with
// MatchTheCross when it is to be matched to the crossing.
#include "corebag/corebag_interfaces.h"

#include <string>

class CMomRoute;

namespace pathfinder {

// A route node's name as an answer gives it: UTF-8 as it stands, bytes that are not UTF-8 read
// as Shift-JIS (the map data's text); null gives "".
std::string answerName(const char* name);

// The answer for a computed route. A condition the question lacks is copied as empty (and the
// question, whose bag was read, then holds it empty too). Throws com::OleException when an
// object cannot be made or written, and when the route's first point begins no section.
com::Ptr<com::IUnknown> MakeTripObject(com::IUnknown* question, const CMomRoute& result);

}  // namespace pathfinder
