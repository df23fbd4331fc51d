#pragma once
// The "lumvix.SpotObject" clipboard and drag format: an array of spot objects that only the
// writing process may take. The objects themselves never leave the process: the payload names a
// process-local entry that holds counted references to them, together with the writer's process
// id, so another process (or a stale entry) reads as nothing. The table of entries lives in one
// shared library (ChartViewClipboard), so a payload any module of the process wrote (the map
// control, a record list) reads the same in every other module.
#include "chartviewclipboard_export.h"
#include "platform/com/dispatch.h"
#include "platform/com/variant.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace chartview {

inline constexpr const char* kSpotObjectFormat = "lumvix.SpotObject";
// Offered beside other data that the map control must not take (presence only).
inline constexpr const char* kIgnoreFormat = "lumvix.Ignore";

inline constexpr size_t kSpotPayloadBytes = 24;
// Entries kept at once: clipboard contents and drags outlive their writer's call, so each
// payload's references are held until this many newer payloads have been written.
inline constexpr size_t kSpotPayloadsKept = 16;

// The payload of a VT_ARRAY | VT_DISPATCH variant (a one-dimensional array of spot objects; null
// elements are skipped). Empty for any other variant.
CHARTVIEWCLIPBOARD_EXPORT std::vector<uint8_t> WriteSpotPayload(const com::Variant& spots);

// The spots of a payload this process wrote, as a new VT_ARRAY | VT_DISPATCH variant (lower bound
// 0) that the caller owns; VT_EMPTY for a payload of another process, an entry no longer kept,
// another variant type, or bytes of another size.
CHARTVIEWCLIPBOARD_EXPORT com::Variant ReadSpotPayload(const void* data, size_t bytes);

// The process id carried by a payload; 0 for bytes that are no payload.
CHARTVIEWCLIPBOARD_EXPORT uint64_t SpotPayloadProcess(const void* data, size_t bytes);

}  // namespace chartview
