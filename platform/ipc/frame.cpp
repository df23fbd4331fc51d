/*
 * Turns messages into length-prefixed byte strings and back, holding no state between calls. The
 * decoder is called again on a growing buffer: it rejects a bad header before the body has
 * arrived, and sets the message and consumed size only for a whole frame. The caller then erases
 * the consumed bytes and decodes what follows.
 */
#include "platform/ipc/frame.h"

#include "platform/framework/little_endian.h"

namespace ipc {
namespace {

// The smallest and largest body of each kind.
bool bodyFitsKind(uint8_t kind, uint32_t body) {
    // A kind byte outside the enum matches no case and falls through to false.
    switch (static_cast<MessageKind>(kind)) {
    case MessageKind::ShowNormal: return body == 1;
    case MessageKind::CopyData: return body >= 5 && body <= 5 + kMaxPayload;
    case MessageKind::Execute: return body >= 1 && body <= 1 + kMaxPayload;
    // At least 10: kind, wParam, lParam and one name byte, so an empty name is refused.
    case MessageKind::Registered: return body >= 10 && body <= 9 + kMaxMessageName;
    }
    return false;
}

}  // namespace

std::string encodeFrame(const Message& message) {
    if (message.bytes.size() > kMaxPayload) return {};
    const bool registered = message.kind == MessageKind::Registered;
    if (registered && (message.bytes.empty() || message.bytes.size() > kMaxMessageName)) return {};
    std::string out;
    const bool withData = message.kind == MessageKind::CopyData || registered;
    const bool withBytes = message.kind != MessageKind::ShowNormal;
    // A registered message with a 4-byte name gives 1 + 4 + 4 + 4 = 13, a frame of 17 bytes.
    const size_t body = 1 + (withData ? 4 : 0) + (registered ? 4 : 0) + (withBytes ? message.bytes.size() : 0);
    out.reserve(kLengthSize + body);
    framework::appendU32LE(out, static_cast<uint32_t>(body));
    out += static_cast<char>(message.kind);
    if (withData) framework::appendU32LE(out, message.data);
    if (registered) framework::appendU32LE(out, message.lParam);
    if (withBytes) out += message.bytes;
    return out;
}

FrameStatus decodeFrame(const unsigned char* data, size_t size, Message& message, size_t& consumed) {
    if (size < kLengthSize) return FrameStatus::Incomplete;
    const uint32_t body = framework::readU32LE(data);
    if (body > kMaxBody) return FrameStatus::TooLarge;
    if (body == 0) return FrameStatus::Malformed;
    if (size < kLengthSize + 1) return FrameStatus::Incomplete;
    const uint8_t kind = data[kLengthSize];
    // Must precede the field reads: the minimum lengths checked here keep the subtractions from
    // rest below from wrapping.
    if (!bodyFitsKind(kind, body)) return FrameStatus::Malformed;
    // Subtracting from size cannot wrap, as at least five bytes are present; body counts the kind
    // byte but not the length field.
    if (size - kLengthSize < body) return FrameStatus::Incomplete;
    const unsigned char* p = data + kLengthSize + 1;
    size_t rest = body - 1;
    message = Message{};
    message.kind = static_cast<MessageKind>(kind);
    if (message.kind == MessageKind::CopyData || message.kind == MessageKind::Registered) {
        message.data = framework::readU32LE(p);
        p += 4;
        rest -= 4;
    }
    if (message.kind == MessageKind::Registered) {
        message.lParam = framework::readU32LE(p);
        p += 4;
        rest -= 4;
    }
    // What remains may be empty, as for a copy-data body of 5.
    message.bytes.assign(reinterpret_cast<const char*>(p), rest);
    consumed = kLengthSize + body;
    return FrameStatus::Complete;
}

std::string encodeAnswer(uint32_t answer) {
    std::string out;
    framework::appendU32LE(out, answer);
    return out;
}

uint32_t decodeAnswer(const unsigned char* data) { return framework::readU32LE(data); }

}  // namespace ipc
