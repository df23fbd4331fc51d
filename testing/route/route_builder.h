#pragma once
// Routes for tests, written as a short text and made of the route objects clients create
// (TripObject and RouteSection, by ProgID). One section per line:
//
//   <IsFixed> <InAngle> <OutAngle> <Name> : <x>,<y> <x>,<y> ...
//
// IsFixed, InAngle and OutAngle are written as 32-bit integers, "-" leaves one unwritten; the name
// is a word or a text in double quotes ("-" for none). Empty lines and lines from "#" are skipped.
// Example, a start of three nodes and a junction turning right:
//   1 - - start : 0,0 100,0 200,0
//   0 0 8 "a crossing" : 300,0 300,100
#include "platform/com/unknown.h"

#include <string_view>

namespace torvek_testing {

// The route as its collection's IUnknown; throws std::invalid_argument on a malformed line and
// com::OleException when an object cannot be made.
com::Ptr<com::IUnknown> BuildRoute(std::string_view text);

}  // namespace torvek_testing
