/*
 * Checks the clipboard payload for spots: a block of fixed size that stands for an array of
 * objects and gives the same objects back in the process that wrote it. The tests write a payload,
 * then vary the process, the bytes, the length and the number of later writes to see when reading
 * gives an empty variant. Payloads live in a table shared by the whole process, so each write can
 * push out an older one.
 */
#include "chartview/shared/spot_clipboard.h"
#include "platform/com/class_registry.h"
#include "platform/com/dispatch.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace chartview;
using com::Ptr;
using com::Variant;

Ptr<com::IDispatch> newSpot(const char* label) {
    auto spot = com::createInstance<com::IDispatch>("lumvix.SpotObject");
    com::putProperty(spot.get(), com::dispidOf(spot.get(), "Label"), label);
    return spot;
}

Variant arrayOf(const std::vector<Ptr<com::IDispatch>>& spots) {
    com::SafeArray array(com::VT_DISPATCH, static_cast<uint32_t>(spots.size()));
    for (uint32_t i = 0; i < spots.size(); ++i) array.set(static_cast<int32_t>(i), Variant(spots[i]));
    return Variant(std::move(array));
}

TEST(SpotClipboard, ReadBackInTheWritingProcessGivesTheSameSpots) {
    auto a = newSpot("駅"), b = newSpot("港");
    std::vector<uint8_t> bytes = WriteSpotPayload(arrayOf({a, b}));
    ASSERT_EQ(bytes.size(), kSpotPayloadBytes);
    EXPECT_EQ(SpotPayloadProcess(bytes.data(), bytes.size()), static_cast<uint64_t>(getpid()));

    // The payload holds its own references: the writer's array may be gone.
    for (int round = 0; round < 2; ++round) {
        // Read twice, because reading must not use the payload up.
        Variant read = ReadSpotPayload(bytes.data(), bytes.size());
        ASSERT_EQ(read.type(), com::VT_ARRAY | com::VT_DISPATCH);
        com::SafeArray array = com::SafeArray::copyOf(read.parray);
        ASSERT_EQ(array.size(), 2u);
        // Compares pointers, not content: the read has to give back the very objects a and b.
        EXPECT_EQ(array.at(0).toDispatch().get(), a.get());
        EXPECT_EQ(array.at(1).toDispatch().get(), b.get());
        EXPECT_EQ(com::getProperty(array.at(1).toDispatch().get(), com::dispidOf(b.get(), "Label")).toString(), "港");
    }
}

TEST(SpotClipboard, AnotherProcessIgnoresThePayload) {
    auto bytes = WriteSpotPayload(arrayOf({newSpot("駅")}));
    ASSERT_EQ(bytes.size(), kSpotPayloadBytes);

    // A forked child has the same table and bytes but another process id.
    pid_t child = fork();
    // The child answers through its exit code, since a failed expectation in it would not show in
    // the parent's results. _exit skips the exit handlers it inherited.
    if (child == 0) {
        Variant read = ReadSpotPayload(bytes.data(), bytes.size());
        _exit(read.type() == com::VT_EMPTY ? 0 : 1);
    }
    ASSERT_GT(child, 0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);

    // The same with the process id in the bytes changed.
    auto foreign = bytes;
    // Byte 8 is the lowest of the process id, and XOR with a nonzero value changes it whatever the
    // id is.
    foreign[8] ^= 0x5A;
    EXPECT_EQ(ReadSpotPayload(foreign.data(), foreign.size()).type(), com::VT_EMPTY);
    // The untouched bytes still read, so the refusal above came from the id and not from a lost
    // payload.
    EXPECT_EQ(ReadSpotPayload(bytes.data(), bytes.size()).type(), com::VT_ARRAY | com::VT_DISPATCH);
}

TEST(SpotClipboard, OtherContentIsRefused) {
    EXPECT_TRUE(WriteSpotPayload(Variant(int32_t(3))).empty());
    com::SafeArray numbers(com::VT_I4, 2);
    EXPECT_TRUE(WriteSpotPayload(Variant(std::move(numbers))).empty());

    auto bytes = WriteSpotPayload(arrayOf({newSpot("駅")}));
    struct Case {
        const char* name;
        size_t at;
        uint8_t value;
    } cases[] = {{"magic", 0, 'X'}, {"variant type", 4, 0x08}, {"reserved", 6, 1}, {"entry", 16, 0xEE}};
    for (const Case& c : cases) {
        auto damaged = bytes;
        damaged[c.at] = c.value;
        EXPECT_EQ(ReadSpotPayload(damaged.data(), damaged.size()).type(), com::VT_EMPTY) << c.name;
    }
    EXPECT_EQ(ReadSpotPayload(bytes.data(), bytes.size() - 1).type(), com::VT_EMPTY);
    EXPECT_EQ(ReadSpotPayload(nullptr, kSpotPayloadBytes).type(), com::VT_EMPTY);
}

TEST(SpotClipboard, OldPayloadsLetGoOfTheirSpots) {
    auto first = WriteSpotPayload(arrayOf({newSpot("古い")}));
    // With the first, this makes one payload more than are kept, so the first is dropped and its
    // bytes no longer find an array.
    for (size_t i = 0; i < kSpotPayloadsKept; ++i) WriteSpotPayload(arrayOf({newSpot("新しい")}));
    EXPECT_EQ(ReadSpotPayload(first.data(), first.size()).type(), com::VT_EMPTY);
}

}  // namespace
