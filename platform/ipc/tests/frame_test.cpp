// The frame format: round trips at the edges of the cap, and every way a frame can be short,
// too long or lie about its length.
#include "platform/ipc/frame.h"

#include <gtest/gtest.h>

namespace {

using ipc::FrameStatus;
using ipc::Message;
using ipc::MessageKind;

// Checks encodeFrame and decodeFrame against each other and against headers written by hand,
// without any socket. Good messages are encoded, decoded with a stray byte behind them and then
// decoded again from shortened copies, while bad headers must be refused before their body is
// there. The last test does the same round trip for the four-byte answers.
FrameStatus decode(const std::string& bytes, Message& m, size_t& consumed) {
    return ipc::decodeFrame(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), m, consumed);
}

// Writes the low byte first, so 6 becomes 06 00 00 00. A case can thus claim a length that
// encodeFrame would never write.
std::string frameLe32(uint32_t v) {
    std::string s;
    for (int i = 0; i < 4; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
    return s;
}

TEST(Frame, RoundTripsEveryKindWithItsExactBytes) {
    const Message cases[] = {
        {MessageKind::ShowNormal, 0, {}},
        {MessageKind::CopyData, 0, {}},
        {MessageKind::CopyData, 0xDEADBEEF, std::string("a\0b", 3)},
        {MessageKind::CopyData, 7, "tk://torvek/map/pos?longitude=139.45.0&latitude=35.40.0&realscale=25000"},
        {MessageKind::CopyData, 0, std::string(ipc::kMaxPayload, 'x')},
        {MessageKind::Execute, 0, "[open(\"/home/u/地図.dbm\")]"},
        {MessageKind::Execute, 0, {}},
    };
    for (const Message& in : cases) {
        const std::string frame = ipc::encodeFrame(in);
        ASSERT_FALSE(frame.empty());
        Message out;
        size_t consumed = 0;
        // A frame followed by the start of the next is read up to its own end.
        ASSERT_EQ(decode(frame + "\x05", out, consumed), FrameStatus::Complete);
        EXPECT_EQ(consumed, frame.size());
        EXPECT_EQ(out.kind, in.kind);
        EXPECT_EQ(out.data, in.data);
        EXPECT_EQ(out.bytes, in.bytes);
        // Every cut of it asks for more and reads nothing beyond the cut.
        for (size_t cut = 0; cut < frame.size(); cut += (cut < 16 ? 1 : 4099)) {
            // Cuts fall on each of the first 16 bytes, which covers the length, the kind and the
            // data, and then every 4099 bytes to keep the largest payload quick. The part is a
            // copy, so a read past the cut would leave its memory instead of finding the rest of
            // the frame.
            const std::string part = frame.substr(0, cut);
            EXPECT_EQ(decode(part, out, consumed), FrameStatus::Incomplete) << "cut at " << cut;
        }
    }
}

TEST(Frame, EncodingRefusesAPayloadAboveTheCap) {
    // An empty string is the refusal; it cannot be mistaken for a frame, which has at least a
    // length and a kind.
    EXPECT_TRUE(ipc::encodeFrame({MessageKind::CopyData, 0, std::string(ipc::kMaxPayload + 1, 'x')}).empty());
    EXPECT_TRUE(ipc::encodeFrame({MessageKind::Execute, 0, std::string(ipc::kMaxPayload + 1, 'x')}).empty());
}

TEST(Frame, BadLengthsAndKindsAreToldFromTheHeaderAlone) {
    // The whole length is held against kMaxBody first, giving TooLarge; what is wrong for one kind
    // gives Malformed. An execute length of kMaxPayload + 2 is the kind plus a payload one byte
    // too long, still within kMaxBody.
    const struct {
        const char* what;
        std::string bytes;
        FrameStatus expected;
    } cases[] = {
        {"length above the cap", frameLe32(ipc::kMaxBody + 1) + "\x02", FrameStatus::TooLarge},
        {"length at 4 GiB", frameLe32(0xFFFFFFFF), FrameStatus::TooLarge},
        {"zero length", frameLe32(0) + "\x01", FrameStatus::Malformed},
        {"copy data too short for dwData",
         frameLe32(3) + "\x02"
                        "abc",
         FrameStatus::Malformed},
        {"show with a body",
         frameLe32(6) + "\x01"
                        "abcde",
         FrameStatus::Malformed},
        {"unknown kind", frameLe32(1) + "\x09", FrameStatus::Malformed},
        {"kind zero", frameLe32(5) + std::string(5, '\0'), FrameStatus::Malformed},
        {"execute payload above the cap", frameLe32(ipc::kMaxPayload + 2) + "\x03", FrameStatus::Malformed},
    };
    for (const auto& c : cases) {
        Message m;
        size_t consumed = 0;
        EXPECT_EQ(decode(c.bytes, m, consumed), c.expected) << c.what;
    }
}

TEST(Frame, AnswersCarryAll32Bits) {
    for (uint32_t v : {0u, 1u, 0xA5000001u, 0xFFFFFFFFu}) {
        const std::string a = ipc::encodeAnswer(v);
        // decodeAnswer is given no size, so the length must be certain before it reads.
        ASSERT_EQ(a.size(), ipc::kAnswerSize);
        EXPECT_EQ(ipc::decodeAnswer(reinterpret_cast<const unsigned char*>(a.data())), v);
    }
}

}  // namespace
