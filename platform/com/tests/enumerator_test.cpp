/*
 * Checks the enumerators built by the make functions against the COM rules for Next, Skip, Reset
 * and Clone. A table of scripts drives a variant enumerator step by step, comparing return codes
 * and items, and separate tests cover strings, GUIDs and object lifetime. The position inside the
 * enumerator carries over from one step to the next, so the order of steps in a script matters.
 */
#include "platform/com/com.h"

#include <gtest/gtest.h>

namespace {

using namespace com;

// One step of a script run against an enumerator over {10, 20, 30}.
struct Step {
    enum Op { Next, Skip, Reset, Clone } op;
    uint32_t count;
    HRESULT expected;
    std::vector<int32_t> items;  // what Next gives
};

struct Script {
    const char* name;
    std::vector<Step> steps;
};

// Each script runs as a test of its own with a fresh enumerator, so no position leaks from one
// script into another.
class EnumeratorContract : public ::testing::TestWithParam<Script> {};

TEST_P(EnumeratorContract, FollowsNextSkipResetClone) {
    Ptr<IEnumVARIANT> e = makeEnumVariant({Variant(int32_t(10)), Variant(int32_t(20)), Variant(int32_t(30))});
    for (const Step& s : GetParam().steps) {
        switch (s.op) {
        case Step::Next: {
            // One slot more than requested, so there is always an element after the last fetched
            // one to prove that Next wrote no further.
            std::vector<Variant> out(s.count + 1);
            uint32_t fetched = 99;
            EXPECT_EQ(e->Next(s.count, out.data(), &fetched), s.expected);
            ASSERT_EQ(fetched, s.items.size());
            for (std::size_t i = 0; i < s.items.size(); ++i) EXPECT_EQ(out[i].toInt32(), s.items[i]);
            EXPECT_TRUE(out[s.items.size()].isEmpty());
            break;
        }
        case Step::Skip: EXPECT_EQ(e->Skip(s.count), s.expected); break;
        case Step::Reset: EXPECT_EQ(e->Reset(), s.expected); break;
        case Step::Clone: {
            Ptr<IEnumVARIANT> c;
            EXPECT_EQ(e->Clone(c.put()), s.expected);
            // The clone continues from the same place; moving it leaves the original alone.
            Variant v;
            uint32_t f = 0;
            c->Next(1, &v, &f);
            c->Skip(5);
            // The script goes on with the clone, which the calls above moved to the end. Reset and
            // Skip bring it back to where it was taken: after 10 has been read the clone gives 20,
            // and 20 / 10 - 1 = 1 item is skipped. If it gave nothing, the position was the end
            // and all 3 are skipped.
            e = c;
            e->Reset();
            e->Skip(f ? uint32_t(v.toInt32() / 10 - 1) : 3);
            break;
        }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, EnumeratorContract,
    ::testing::Values(
        Script{"one at a time",
               {{Step::Next, 1, S_OK, {10}}, {Step::Next, 1, S_OK, {20}}, {Step::Next, 1, S_OK, {30}},
                {Step::Next, 1, S_FALSE, {}}, {Step::Reset, 0, S_OK, {}}, {Step::Next, 1, S_OK, {10}}}},
        Script{"more than left", {{Step::Next, 2, S_OK, {10, 20}}, {Step::Next, 2, S_FALSE, {30}}}},
        Script{"zero", {{Step::Next, 0, S_OK, {}}, {Step::Next, 1, S_OK, {10}}}},
        Script{"skip", {{Step::Skip, 2, S_OK, {}}, {Step::Next, 1, S_OK, {30}}, {Step::Skip, 1, S_FALSE, {}}}},
        Script{"skip to end exactly", {{Step::Skip, 3, S_OK, {}}, {Step::Next, 1, S_FALSE, {}}}},
        Script{"skip past end", {{Step::Skip, 4, S_FALSE, {}}, {Step::Reset, 0, S_OK, {}}, {Step::Next, 3, S_OK, {10, 20, 30}}}},
        Script{"clone keeps position",
               {{Step::Next, 1, S_OK, {10}}, {Step::Clone, 0, S_OK, {}}, {Step::Next, 1, S_OK, {20}}}}),
    [](const ::testing::TestParamInfo<Script>& info) {
        // Test names may hold only letters, digits and underscores, so "one at a time" becomes
        // "one_at_a_time".
        std::string n = info.param.name;
        for (char& c : n)
            if (!isalnum(static_cast<unsigned char>(c))) c = '_';
        return n;
    });

TEST(Enumerators, ContractDetails) {
    Ptr<IEnumVARIANT> e = makeEnumVariant({Variant("a"), Variant("b")});
    Variant out[2];
    // The refused call must not advance the position; the next call still gives "a".
    EXPECT_EQ(e->Next(2, out, nullptr), E_POINTER);  // more than one needs the fetched count
    EXPECT_EQ(e->Next(1, out, nullptr), S_OK);
    EXPECT_EQ(out[0].toString(), "a");
    Ptr<IEnumVARIANT> clone;
    e->Clone(clone.put());
    e->Reset();
    // The clone was taken after "a", and resetting the original does not move it, so it gives "b".
    EXPECT_EQ(clone->Next(1, &out[1], nullptr), S_OK);
    EXPECT_EQ(out[1].toString(), "b");

    Ptr<IEnumString> s = makeEnumString({"東京", ""});
    // Next fills these with strings the caller owns, which is why each is released with
    // CoTaskMemFree.
    char* texts[2] = {};
    uint32_t fetched = 0;
    EXPECT_EQ(s->Next(2, texts, &fetched), S_OK);
    EXPECT_STREQ(texts[0], "東京");
    EXPECT_STREQ(texts[1], "");
    CoTaskMemFree(texts[0]);
    CoTaskMemFree(texts[1]);

    const GUID g = guid("{7B2D0C11-2222-4D2B-9A50-0000000000C1}");
    Ptr<IEnumGUID> ids = makeEnumGuid({g});
    GUID got;
    EXPECT_EQ(ids->Next(1, &got, nullptr), S_OK);
    EXPECT_EQ(got, g);
}

struct IThing : IUnknown {
    static constexpr IID iid = guid("{7B2D0C11-2222-4D2B-9A50-0000000000C2}");
};
// Reports its lifetime through a flag outside the object, which must outlive it because the
// destructor writes there.
struct Thing : Object<Thing, IThing> {
    bool* alive;
    explicit Thing(bool* a) : alive(a) { *a = true; }
    ~Thing() override { *alive = false; }
};

TEST(Enumerators, KeepTheirOwnerAlive) {
    bool alive = false;
    Ptr<IEnumUnknown> e;
    {
        auto owner = make<Thing>(&alive);
        // The object is passed both as an item and as the owner. Once the block ends only the
        // enumerator can keep it alive, and releasing the enumerator must drop every reference it
        // took.
        e = makeEnumUnknown({Ptr<IUnknown>(owner->identity())}, Ptr<IUnknown>(owner->identity()));
    }
    EXPECT_TRUE(alive);
    e = nullptr;
    EXPECT_FALSE(alive);
}

}  // namespace
