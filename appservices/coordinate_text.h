/*
 * Provides two macros that stamp out a family of thin forwarding functions over the coordtext
 * core. One expands to the prototypes and the other to the bodies, so a library uses both in the
 * same namespace, and a changed signature must be changed in both. Each body only fixes an axis
 * and a fraction unit, then calls formatCoordinate or convertCoordinate; it keeps no state and
 * checks nothing itself. A text must be read back with the unit it was written in: half a second
 * is .5 in tenths but .128 in 256ths.
 */
#pragma once
// The twelve coordinate-text functions by their suite-wide names. Every deliverable that offers
// them declares and defines them in its own namespace, so that same-named copies in different
// libraries never resolve to each other:
//
//     // linkopen/coordinate_text.h
//     namespace linkopen { TORVEK_COORDINATE_TEXT_DECLARATIONS(LINKOPEN_EXPORT) }
//     // linkopen/coordinate_text.cpp
//     namespace linkopen { TORVEK_COORDINATE_TEXT_DEFINITIONS(coordtext::FractionUnit::Tenths) }
//
// and links the static library CoordinateText. The functions without a suffix carry tenths of a
// second, except in the one deliverable that passes FractionUnit::Units256 as their unit.
// Texts are UTF-8; a formatting function answers a new text, a conversion function reads a
// zero-terminated text (null allowed) and answers the position in 1/256 arc-second.
#include "appservices/coordinate_text_core.h"

#include <cstdint>
#include <string>

// EXPORT is pasted in front of each prototype, so it can carry an export attribute, or be left
// empty for functions used only inside one library. The expansion already ends each prototype with
// a semicolon. The formatting functions return std::string by value, so a caller in another
// library must be built with a compatible C++ runtime. When editing, keep the backslash as the
// last character of each continued line, and put no // comment inside: lines are joined before
// comments are removed, so it would swallow the rest of the macro.
#define TORVEK_COORDINATE_TEXT_DECLARATIONS(EXPORT)                 \
    EXPORT std::string InternalFormatLongitude(int32_t longitude);   \
    EXPORT std::string InternalFormatLongitude10(int32_t longitude); \
    EXPORT std::string InternalFormatLongitude256(int32_t longitude);\
    EXPORT std::string InternalFormatLatitude(int32_t latitude);     \
    EXPORT std::string InternalFormatLatitude10(int32_t latitude);   \
    EXPORT std::string InternalFormatLatitude256(int32_t latitude);  \
    EXPORT int32_t InternalConvertLongitude(const char* text);       \
    EXPORT int32_t InternalConvertLongitude10(const char* text);     \
    EXPORT int32_t InternalConvertLongitude256(const char* text);    \
    EXPORT int32_t InternalConvertLatitude(const char* text);        \
    EXPORT int32_t InternalConvertLatitude10(const char* text);      \
    EXPORT int32_t InternalConvertLatitude256(const char* text);

#define TORVEK_COORDINATE_TEXT_DEFINITIONS(PLAIN_UNIT)                                                           \
    std::string InternalFormatLongitude(int32_t v) {                                                            \
        return ::coordtext::formatCoordinate(v, ::coordtext::Axis::Longitude, PLAIN_UNIT);                      \
    }                                                                                                           \
    std::string InternalFormatLongitude10(int32_t v) {                                                          \
        return ::coordtext::formatCoordinate(v, ::coordtext::Axis::Longitude, ::coordtext::FractionUnit::Tenths); \
    }                                                                                                           \
    std::string InternalFormatLongitude256(int32_t v) {                                                         \
        return ::coordtext::formatCoordinate(v, ::coordtext::Axis::Longitude,                                   \
                                             ::coordtext::FractionUnit::Units256);                              \
    }                                                                                                           \
    std::string InternalFormatLatitude(int32_t v) {                                                             \
        return ::coordtext::formatCoordinate(v, ::coordtext::Axis::Latitude, PLAIN_UNIT);                       \
    }                                                                                                           \
    std::string InternalFormatLatitude10(int32_t v) {                                                           \
        return ::coordtext::formatCoordinate(v, ::coordtext::Axis::Latitude, ::coordtext::FractionUnit::Tenths);  \
    }                                                                                                           \
    std::string InternalFormatLatitude256(int32_t v) {                                                          \
        return ::coordtext::formatCoordinate(v, ::coordtext::Axis::Latitude, ::coordtext::FractionUnit::Units256); \
    }                                                                                                           \
    int32_t InternalConvertLongitude(const char* t) {                                                           \
        return ::coordtext::convertCoordinate(t, ::coordtext::Axis::Longitude, PLAIN_UNIT);                     \
    }                                                                                                           \
    int32_t InternalConvertLongitude10(const char* t) {                                                         \
        return ::coordtext::convertCoordinate(t, ::coordtext::Axis::Longitude, ::coordtext::FractionUnit::Tenths); \
    }                                                                                                           \
    int32_t InternalConvertLongitude256(const char* t) {                                                        \
        return ::coordtext::convertCoordinate(t, ::coordtext::Axis::Longitude,                                  \
                                              ::coordtext::FractionUnit::Units256);                             \
    }                                                                                                           \
    int32_t InternalConvertLatitude(const char* t) {                                                            \
        return ::coordtext::convertCoordinate(t, ::coordtext::Axis::Latitude, PLAIN_UNIT);                      \
    }                                                                                                           \
    int32_t InternalConvertLatitude10(const char* t) {                                                          \
        return ::coordtext::convertCoordinate(t, ::coordtext::Axis::Latitude, ::coordtext::FractionUnit::Tenths); \
    }                                                                                                           \
    int32_t InternalConvertLatitude256(const char* t) {                                                         \
        return ::coordtext::convertCoordinate(t, ::coordtext::Axis::Latitude,                                   \
                                              ::coordtext::FractionUnit::Units256);                             \
    }
