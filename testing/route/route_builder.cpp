/*
 * Builds a route from text, one line at a time. Each line is cut at its " :" into a head, whose
 * fields become named values of a new section, and a tail, whose pairs become that section's
 * nodes. The section joins the route only once its nodes are in, so a malformed line throws before
 * its section is added.
 */
#include "testing/route/route_builder.h"

#include "corebag/corebag_interfaces.h"
#include "platform/com/class_registry.h"
#include "platform/com/exceptions.h"
#include "platform/com/variant.h"
#include "tripobj/tripobj_interfaces.h"

#include <sstream>
#include <stdexcept>
#include <string>

namespace torvek_testing {

namespace {

void write(com::IUnknown* object, const char* name, com::Variant value) {
    auto bag = com::Ptr<com::IUnknown>(object).query<corebag::ICoreBag>();
    if (!bag) throw std::invalid_argument("a route object without named values");
    com::check(bag->Write(name, &value));
}

// "-" returns before the conversion, so the name stays out of the bag, which differs from writing
// 0.
void writeNumber(com::IUnknown* section, const char* name, const std::string& word) {
    if (word == "-") return;
    write(section, name, com::Variant(static_cast<int32_t>(std::stol(word))));
}

}  // namespace

com::Ptr<com::IUnknown> BuildRoute(std::string_view text) {
    auto route = com::createInstance<corebag::IObjectCollection2>("qRC.Cartix.Route.TripObject.5");
    std::istringstream lines{std::string(text)};
    std::string line;
    while (std::getline(lines, line)) {
        const auto first = line.find_first_not_of(" \t");
        if (first == std::string::npos || line[first] == '#') continue;
        // " :" ends the head, followed by the nodes or by nothing (a section without nodes).
        auto colon = line.find(" :");
        while (colon != std::string::npos && colon + 2 < line.size() && line[colon + 2] != ' ') colon = line.find(" :", colon + 1);
        // A " :" directly followed by a non-blank was passed over above, so 0 0 8 "a :b" : 1,2 is
        // cut at the second one and the quoted name stays whole.
        if (colon == std::string::npos) throw std::invalid_argument("no \" :\" in: " + line);
        std::istringstream head(line.substr(0, colon));
        std::string fixed, in, out;
        if (!(head >> fixed >> in >> out)) throw std::invalid_argument("IsFixed, InAngle, OutAngle in: " + line);
        std::string name;
        // peek does not skip blanks itself, so they go first, or a quoted name would be read as a
        // bare word. A head of only three fields leaves the name empty, which counts as "-".
        head >> std::ws;
        if (head.peek() == '"') {
            head.get();
            std::getline(head, name, '"');
        } else {
            head >> name;
        }
        auto section = com::createInstance<com::IUnknown>("qRC.Cartix.Route.RouteSection.5");
        writeNumber(section.get(), "IsFixed", fixed);
        writeNumber(section.get(), "InAngle", in);
        writeNumber(section.get(), "OutAngle", out);
        if (!name.empty() && name != "-") write(section.get(), "Name", com::Variant(name));
        auto nodes = section.query<tripobj::INodeCollection2>();
        std::istringstream points(line.substr(colon + 2));
        std::string point;
        while (points >> point) {
            const auto comma = point.find(',');
            if (comma == std::string::npos) throw std::invalid_argument("x,y expected: " + point);
            tripobj::ROUTENODE node;
            // The first number is the longitude: "300,100" gives Longitude 300 and Latitude 100.
            node.Longitude = static_cast<int32_t>(std::stol(point.substr(0, comma)));
            node.Latitude = static_cast<int32_t>(std::stol(point.substr(comma + 1)));
            com::check(nodes->Add(node));
        }
        com::check(route->AddTail(section.get()));
    }
    return route.query<com::IUnknown>();
}

}  // namespace torvek_testing
