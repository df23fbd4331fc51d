#pragma once
// The bytes of a call into another process's objects, carried in the frames of
// platform/ipc/call_channel.h. The reader owns this table; the caller's and the server's side
// both write through it.
//
// Request (numbers little-endian; the first byte is the operation):
//   op  name     fields                                        reply
//   1   names    u32 object, text name                         i32 hr, i32 dispid
//   2   invoke   u32 object, i32 dispid, u16 flags,            i32 hr, u32 argErr, variant result,
//                u64 deadline, u8 count (<= kMaxArguments),    u8 count, count × variant (the
//                count × (u8 by-reference 0/1, variant), left  by-reference arguments' values, left to
//                to right                                      right), text source, text description,
//                                                               i32 scode, u16 code (the exception's:
//                                                               "", "", 0, 0 unless hr is
//                                                               DISP_E_EXCEPTION); RPC_E_TIMEOUT, the
//                                                               call not made, once the deadline passed
// deadline: when the caller stops waiting for the reply, in microseconds of the machine's monotonic
// clock (CLOCK_MONOTONIC, the same in every process).
//   3   release  u32 object                                    i32 hr
//   4   active   text class id "{...}"                         i32 hr, u32 object
//   5   list     nothing                                       u32 count (<= kMaxListed), count ×
//                                                               (text class id, u32 references other
//                                                               processes hold and external locks),
//                                                               in registration order
// text: u32 length (<= kMaxText), then that many bytes of UTF-8.
// variant: u16 vt, then by vt:
//   EMPTY, NULL        nothing
//   I1, UI1            1 byte
//   I2, UI2, BOOL      2 bytes
//   I4, UI4, INT, UINT, R4, ERROR   4 bytes (R4 as its IEEE bits)
//   I8, UI8, R8, CY, DATE           8 bytes (R8 and DATE as their IEEE bits)
//   BSTR               u8 1 for a null BSTR, else u8 0 and a text
//   DISPATCH, UNKNOWN  u32 object (0: none)
// Other types (arrays, records, by-reference forms) are not carried: DISP_E_BADVARTYPE.
//
// An object number is the server's, on one connection: 0 is none; the server gives one to each
// object a reply hands out (the same object the same number, counted once per hand-out), and
// forgets it when the caller released every hand-out or its connection ended.
#include "platform/com/dispatch.h"
#include "platform/com/variant.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace com::remote {

enum class Op : uint8_t { Names = 1, Invoke = 2, Release = 3, Active = 4, List = 5 };

inline constexpr size_t kMaxArguments = 32;
inline constexpr size_t kMaxText = 64 * 1024;
inline constexpr size_t kMaxListed = 4096;

class Writer {
public:
    void u8(uint8_t v) { out_ += static_cast<char>(v); }
    void u16(uint16_t v);
    void u32(uint32_t v);
    void i32(int32_t v) { u32(static_cast<uint32_t>(v)); }
    void u64(uint64_t v);
    // False (nothing written) when the text is above kMaxText.
    bool text(std::string_view s);
    // Bytes another writer made.
    void raw(std::string_view bytes) { out_ += bytes; }
    std::string take() { return std::move(out_); }

private:
    std::string out_;
};

// Reads fields off a body; any read past its end or above a field's cap leaves it failed, and
// every later read answers zero or empty.
class Reader {
public:
    explicit Reader(std::string_view body) : data_(body) {}
    uint8_t u8();
    uint16_t u16();
    uint32_t u32();
    int32_t i32() { return static_cast<int32_t>(u32()); }
    uint64_t u64();
    std::string text();
    bool ok() const { return ok_; }
    bool atEnd() const { return ok_ && pos_ == data_.size(); }

private:
    bool take(size_t n);
    std::string_view data_;
    size_t pos_ = 0;
    bool ok_ = true;
};

// The number an object travels as (0 for none); nothing when the object cannot travel.
using ObjectToWire = std::function<std::optional<uint32_t>(IUnknown* object)>;
// The object a number stands for on this side; null for 0 or a number that stands for nothing.
using ObjectFromWire = std::function<Ptr<IUnknown>(uint32_t number, bool asDispatch)>;

// S_OK, or DISP_E_BADVARTYPE for a type that is not carried (nothing is written then), or
// DISP_E_TYPEMISMATCH for an object that cannot travel.
HRESULT writeVariant(Writer& out, const VARIANT& value, const ObjectToWire& objects);
// False for a type that is not carried or a body cut short.
bool readVariant(Reader& in, Variant& out, const ObjectFromWire& objects);

}  // namespace com::remote
