#include "platform/ipc/frame.h"

namespace ipc {
namespace {

void putU32(std::string& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

uint32_t getU32(const unsigned char* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// The smallest and largest body of each kind.
bool bodyFitsKind(uint8_t kind, uint32_t body) {
    switch (static_cast<MessageKind>(kind)) {
    case MessageKind::ShowNormal: return body == 1;
    case MessageKind::CopyData: return body >= 5 && body <= 5 + kMaxPayload;
    case MessageKind::Execute: return body >= 1 && body <= 1 + kMaxPayload;
    }
    return false;
}

}  // namespace

std::string encodeFrame(const Message& message) {
    if (message.bytes.size() > kMaxPayload) return {};
    std::string out;
    const bool withData = message.kind == MessageKind::CopyData;
    const bool withBytes = message.kind != MessageKind::ShowNormal;
    const size_t body = 1 + (withData ? 4 : 0) + (withBytes ? message.bytes.size() : 0);
    out.reserve(kLengthSize + body);
    putU32(out, static_cast<uint32_t>(body));
    out += static_cast<char>(message.kind);
    if (withData) putU32(out, message.data);
    if (withBytes) out += message.bytes;
    return out;
}

FrameStatus decodeFrame(const unsigned char* data, size_t size, Message& message, size_t& consumed) {
    if (size < kLengthSize) return FrameStatus::Incomplete;
    const uint32_t body = getU32(data);
    if (body > kMaxBody) return FrameStatus::TooLarge;
    if (body == 0) return FrameStatus::Malformed;
    if (size < kLengthSize + 1) return FrameStatus::Incomplete;
    const uint8_t kind = data[kLengthSize];
    if (!bodyFitsKind(kind, body)) return FrameStatus::Malformed;
    if (size - kLengthSize < body) return FrameStatus::Incomplete;
    const unsigned char* p = data + kLengthSize + 1;
    size_t rest = body - 1;
    message = Message{};
    message.kind = static_cast<MessageKind>(kind);
    if (message.kind == MessageKind::CopyData) {
        message.data = getU32(p);
        p += 4;
        rest -= 4;
    }
    message.bytes.assign(reinterpret_cast<const char*>(p), rest);
    consumed = kLengthSize + body;
    return FrameStatus::Complete;
}

std::string encodeAnswer(uint32_t answer) {
    std::string out;
    putU32(out, answer);
    return out;
}

uint32_t decodeAnswer(const unsigned char* data) { return getU32(data); }

}  // namespace ipc
