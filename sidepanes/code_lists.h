#pragma once
// The code lists the search page offers (search properties, radii, prefectures, the two genre
// tables): objectstore XML in Shift_JIS, compiled into the module as its "XML" resources and read
// from memory into object collections.
#include "corebag/corebag_interfaces.h"

#include <QByteArray>

namespace sidepanes {

inline constexpr const char* kSearchPropNameList = "SearchPropName.xml";
inline constexpr const char* kSearchRadiusList = "SearchRadius.xml";
inline constexpr const char* kPrefCodeList = "PrefCode.xml";
inline constexpr const char* kTK99GenreCodeList = "TK99GenreCode.xml";
inline constexpr const char* kTownPageGenreCodeList = "TownPageGenreCode.xml";

// The bytes of one of the module's "XML" resources; empty when there is none of that name.
QByteArray codeListResource(const char* name);

// A new collection loaded from the resource of that name: the collection that is the document
// element's first element child. Null when the resource is missing, not well-formed, holds no
// collection or the collection class cannot be made; nothing is reported.
com::Ptr<corebag::IObjectCollection> LoadCodeList(const char* resourceName);

}  // namespace sidepanes
