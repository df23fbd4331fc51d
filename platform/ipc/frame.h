#pragma once
// The messages a program's endpoint takes and the bytes they travel as. The stand-ins for the
// window messages one program sends another: "show normally and come forward", WM_COPYDATA and
// the shell's DDE execute.
//
// Request frame (all numbers little-endian):
//   offset  size  field
//   0       4     body length N: the bytes after this field; 1 <= N <= kMaxBody
//   4       1     kind: 1 show normally and come forward, 2 copy data, 3 execute, 4 registered
//   5       ...   the kind's fields:
//                   show       nothing (N = 1)
//                   copy data  4 bytes: the 32-bit dwData; then N - 5 bytes of data
//                   execute    N - 1 bytes: the command text, e.g. [open("/path/file.dbm")]
//                   registered 4 bytes wParam, 4 bytes lParam; then N - 9 bytes (1 to
//                              kMaxMessageName): the message's registered name
// Data and command text are at most kMaxPayload bytes, carried as they are (UTF-8 text on
// Linux; no terminating zero is added or needed).
//
// Answer frame: 4 bytes, the receiver's 32-bit answer to the request before it. A receiver that
// refuses a request closes the connection instead of answering.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace ipc {

// No link, command or path of the suite comes near it.
inline constexpr size_t kMaxPayload = 64 * 1024;
inline constexpr size_t kLengthSize = 4;
inline constexpr size_t kAnswerSize = 4;
// Kind byte, dwData and the payload.
inline constexpr size_t kMaxBody = 1 + 4 + kMaxPayload;
// A registered message's name, as long as a window message's may be.
inline constexpr size_t kMaxMessageName = 255;

enum class MessageKind : uint8_t { ShowNormal = 1, CopyData = 2, Execute = 3, Registered = 4 };

struct Message {
    MessageKind kind = MessageKind::ShowNormal;
    uint32_t data = 0;    // dwData of a copy-data message, wParam of a registered one
    std::string bytes;    // the copied data, the command text or the registered name
    uint32_t lParam = 0;  // lParam of a registered message
};

// The frame of `message`; empty when its bytes exceed kMaxPayload.
std::string encodeFrame(const Message& message);

enum class FrameStatus {
    Complete,    // a whole frame was read into the message
    Incomplete,  // more bytes are needed (never read beyond `size`)
    TooLarge,    // the length field exceeds kMaxBody
    Malformed,   // an unknown kind, or a length that does not fit its kind
};

// Reads the frame at the start of [data, data + size): on Complete fills `message` and
// `consumed` (the frame's whole size); a TooLarge or Malformed frame is told as soon as its
// first five bytes are there.
FrameStatus decodeFrame(const unsigned char* data, size_t size, Message& message, size_t& consumed);

std::string encodeAnswer(uint32_t answer);
uint32_t decodeAnswer(const unsigned char* data);

}  // namespace ipc
