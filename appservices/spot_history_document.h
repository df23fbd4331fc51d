#pragma once
// The spot history document: every spot of a spot container as one "spot" element of the tree
//   [<?xml-stylesheet type="text/xsl" href="default.xsl"?>]
//   spotx > body > spotlist > spot*
//   spot > order, prefcode, highwaycode, attribute, name, namepronounce, address, addresspronounce,
//          zipcode, tel, fax, url, mail, description, genre, position > point > longitude, latitude
// read from the spot object by property get through IDispatch::Invoke with the dispatch ids below
// (numbers as "%d", texts as they stand, an empty text as an empty element). The search-history
// directory reads these files back by these element names.
#include "appservices/spot_container.h"
#include "platform/com/dispatch.h"
#include "platform/com/guid.h"
#include "platform/com/hresult.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace framework {
class ByteStream;
}
namespace uDOX {
class Document;
class Element;
}

namespace appservices {

// The suite's spot object as the history writer reads it: only through IDispatch, by these ids.
struct ISpotObjectDispatch : com::IDispatch {
    static constexpr com::IID iid = com::guid("{9F9D7FA4-E66C-11D0-B92C-008029E4B5DD}");
};

namespace spot_dispid {
inline constexpr com::DISPID Longitude = 0x13, Latitude = 0x14, Text = 0x15, Label = 0x1F, PrefCode = 0x21,
                             Attribute = 0x4F, Order = 0x50, LabelPronounce = 0x51, ZipCode = 0x52, Address = 0x53,
                             Tel = 0x54, Fax = 0x55, URL = 0x56, Mail = 0x57, HighwayCode = 0x58, GenreCode = 0x59,
                             AddressPronounce = 0x5A;
}  // namespace spot_dispid

inline constexpr const char* kHistoryStylesheetName = "default.xsl";

enum class HistoryBuild {
    Built,             // every spot written
    StoppedEarly,      // GetObject or the spot query failed: the spots before it are kept
    ContainerFailed,   // Count or EnumObjectPath failed: no document
    PropertyFailed,    // a spot property could not be read: no document
};

struct HistoryDocument {
    HistoryBuild result = HistoryBuild::ContainerFailed;
    std::unique_ptr<uDOX::Document> document;  // null unless Built or StoppedEarly
    int32_t spots = 0;                         // "spot" elements written
};

// Builds the document of the container's spots; with `withStylesheet` the document starts with the
// instruction that points at "default.xsl". The object path records are freed however it ends.
// XML library failures (uDOX exceptions) pass through.
HistoryDocument BuildSpotHistoryDocument(spotdir::ISpotContainer* container, bool withStylesheet);
// The same with the instruction's reference given: none for an empty one.
HistoryDocument BuildSpotHistoryDocument(spotdir::ISpotContainer* container, std::string_view stylesheet);

// A new "spot" element of the spot's properties, not yet in the document's tree: the caller
// appends it or deletes it (a node outside the tree is freed by no one else). Null when a property
// cannot be read.
uDOX::Element* MakeSpotHistoryElement(uDOX::Document& document, com::IDispatch* spot);

// Writes the document to `out` in Shift_JIS with the indented layout (CR LF, tabs), characters
// that Shift_JIS cannot hold as character references. XML library failures pass through, and
// the stream's own (framework::FileException for a file).
void WriteSpotHistoryFile(uDOX::Document& document, framework::ByteStream& out);

}  // namespace appservices
