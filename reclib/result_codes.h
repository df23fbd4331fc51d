#pragma once
// Results of the record database library's operations. Callers test these numbers, so the values
// are fixed.
#include <cstdint>

namespace reclib {

using Result = int32_t;

inline constexpr Result kOk = 0;
// A data-access error was caught inside the operation (and its error discarded), or what the
// operation needed could not be read or written.
inline constexpr Result kDataAccessError = 1;
// A field could not be created: an unknown type, or a data-access error.
inline constexpr Result kFieldNotCreated = 0x100001;
// Results of the connection to a database file.
inline constexpr Result kFileNotOpenable = 0x10000001;
inline constexpr Result kDatabaseNotCreated = 0x10000002;
inline constexpr Result kReadOnlyFile = 0x10000003;
inline constexpr Result kFileInUse = 0x10000004;

// What every exported operation answers for anything thrown inside it: no exception leaves the
// library.
template <class F>
Result guarded(F&& body, Result onException = kDataAccessError) noexcept {
    try {
        return body();
    } catch (...) {
        // The operation's own failure code stands for whatever was thrown.
        return onException;
    }
}

}  // namespace reclib
