/*
 * Pins down the archive's byte format and its behaviour on damaged input. Small test classes are
 * written to a memory stream and compared with literal bytes, then the same bytes are loaded and
 * the objects compared, so a change made alike to writer and reader still shows up. Other tests
 * feed hand-made or shortened bytes and check the cause carried by the exception. The class
 * factories add to one shared counter, which a test must set to 0 before it counts the objects a
 * load makes.
 */
#include "platform/framework/archive.h"

#include "testing/data_root.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace {

using framework::Archive;
using framework::ArchiveError;
using framework::ArchiveException;
using framework::ClassInfo;
using framework::ClassRegistry;
using framework::Serializable;

// Appends byte by byte, so zero bytes are kept where building from a C string would stop at the
// first one.
std::string bytes(std::initializer_list<int> list) {
    std::string s;
    for (int b : list) s.push_back(static_cast<char>(b));
    return s;
}

// Test classes; `created` counts every object made by the registry's factories.
int created = 0;

// Its fields are eight bytes, x before y, and both directions must keep that order.
struct Point : Serializable {
    static const ClassInfo info;
    int32_t x = 0, y = 0;
    const ClassInfo& runtimeClass() const override { return info; }
    void serialize(Archive& ar) override {
        if (ar.isStoring()) ar << x << y;
        else ar >> x >> y;
    }
};
const ClassInfo Point::info{"CTestPoint", 1, 1, [] { ++created; return std::make_shared<Point>(); }};

// Links to another object through a raw pointer, so nodes can form chains and loops without owning
// each other. Reading `next` reads the whole object behind it when that one is new, which makes
// loading a chain recursive.
struct Node : Serializable {
    static const ClassInfo info;
    std::string name;
    Serializable* next = nullptr;  // the archive's table owns what it refers to
    uint16_t schemaSeen = 0;
    const ClassInfo& runtimeClass() const override { return info; }
    void serialize(Archive& ar) override {
        if (ar.isStoring()) {
            ar.writeString(name);
            ar.writeObject(next);
        } else {
            schemaSeen = ar.loadedSchema();
            name = ar.readString();
            // The shared pointer returned here is dropped at once; the raw pointer stays good only
            // while the table that owns the object lives.
            next = ar.readObject().get();
        }
    }
};
// Schema 3 is written; 2 and 3 are read.
const ClassInfo Node::info{"CTestNode", 3, 2, [] { ++created; return std::make_shared<Node>(); }};

// Has no fields, so once its class has been written an instance takes just a two-byte tag. That
// keeps a test with tens of thousands of objects small.
struct Empty : Serializable {
    static const ClassInfo info;
    const ClassInfo& runtimeClass() const override { return info; }
    void serialize(Archive&) override {}
};
const ClassInfo Empty::info{"E", 0, 0, [] { ++created; return std::make_shared<Empty>(); }};

// A second class without fields, needed where a class has to be registered late, after many
// objects of another one.
struct Other : Serializable {
    static const ClassInfo info;
    const ClassInfo& runtimeClass() const override { return info; }
    void serialize(Archive&) override {}
};
const ClassInfo Other::info{"F", 0, 0, [] { ++created; return std::make_shared<Other>(); }};

// The table keeps pointers to the ClassInfo objects; those are static and outlive it. It is
// separate from the global registry, which knows none of these classes.
const ClassRegistry& testClasses() {
    static const ClassRegistry registry{&Point::info, &Node::info, &Empty::info, &Other::info};
    return registry;
}

// Runs `store` on a fresh storing archive and answers the bytes written.
template <class F> std::string stored(F&& store) {
    framework::MemoryStream stream;
    Archive ar(stream, Archive::Mode::Store, &testClasses());
    store(ar);
    // The bytes are taken while the archive is still open and without a flush, so the callers'
    // comparisons rest on writes having reached the memory stream by now.
    auto span = stream.bytes();
    return std::string(reinterpret_cast<const char*>(span.data()), span.size());
}

// Runs `load` on a loading archive over `data`.
template <class F> void loaded(const std::string& data, F&& load) {
    framework::ByteViewStream stream(data);
    Archive ar(stream, Archive::Mode::Load, &testClasses());
    load(ar);
}

// Turns the outcome of a load into a value to compare: the cause of the archive exception, or None
// when the load ran through. Another kind of exception, such as std::bad_alloc, is not caught and
// fails the test.
ArchiveError loadError(const std::string& data, const std::function<void(Archive&)>& load) {
    try {
        loaded(data, load);
    } catch (const ArchiveException& e) {
        return e.cause();
    }
    return ArchiveError::None;
}

// The values are picked for their sign and edge bits: negative numbers of each width, the smallest
// int64_t, a negative zero and an infinity.
TEST(Archive, NumbersRoundTripLittleEndian) {
    const std::string data = stored([](Archive& ar) {
        ar << uint8_t(0x12) << int8_t(-2) << uint16_t(0x3456) << int16_t(-3) << uint32_t(0x789ABCDE)
           << int32_t(-4) << uint64_t(0x0102030405060708ull) << int64_t(std::numeric_limits<int64_t>::min())
           << 1.5f << -0.0 << std::numeric_limits<double>::infinity();
    });
    // Low byte first throughout: 0x3456 becomes 56 34, and 1.5f, whose bits are 0x3FC00000,
    // becomes 00 00 C0 3F. The smallest int64_t and -0.0 both have only their top bit set, so each
    // ends in 0x80 after seven zeros.
    EXPECT_EQ(data, bytes({0x12, 0xFE, 0x56, 0x34, 0xFD, 0xFF, 0xDE, 0xBC, 0x9A, 0x78, 0xFC, 0xFF, 0xFF, 0xFF,
                           8, 7, 6, 5, 4, 3, 2, 1, 0, 0, 0, 0, 0, 0, 0, 0x80, 0, 0, 0xC0, 0x3F,
                           0, 0, 0, 0, 0, 0, 0, 0x80, 0, 0, 0, 0, 0, 0, 0xF0, 0x7F}));
    loaded(data, [](Archive& ar) {
        uint8_t a; int8_t b; uint16_t c; int16_t d; uint32_t e; int32_t f; uint64_t g; int64_t h;
        float i; double j, k;
        ar >> a >> b >> c >> d >> e >> f >> g >> h >> i >> j >> k;
        EXPECT_EQ(a, 0x12); EXPECT_EQ(b, -2); EXPECT_EQ(c, 0x3456); EXPECT_EQ(d, -3);
        EXPECT_EQ(e, 0x789ABCDEu); EXPECT_EQ(f, -4); EXPECT_EQ(g, 0x0102030405060708ull);
        EXPECT_EQ(h, std::numeric_limits<int64_t>::min()); EXPECT_EQ(i, 1.5f);
        // -0.0 compares equal to 0.0, so the sign bit has to be looked at separately.
        EXPECT_TRUE(j == 0.0 && std::signbit(j)); EXPECT_TRUE(std::isinf(k));
    });
}

// Checks each side of the points where the length prefix grows. One byte serves up to 254; 0xFF
// then announces 16 bits, which serve up to 0xFFFD. From 0xFFFE on, 0xFF 0xFFFF announces 32 bits,
// because 0xFFFE in the 16-bit place already marks a string of 16-bit units. So 255 is stored as
// FF FF 00.
TEST(Archive, StringLengthPrefixes) {
    struct Case { std::size_t length; std::string prefix; };
    const Case cases[] = {
        {0, bytes({0})},
        {254, bytes({0xFE})},
        {255, bytes({0xFF, 0xFF, 0x00})},
        {0xFFFD, bytes({0xFF, 0xFD, 0xFF})},
        {0xFFFE, bytes({0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0x00, 0x00})},
        {0x10000, bytes({0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x01, 0x00})},
    };
    for (const auto& c : cases) {
        const std::string text(c.length, 'x');
        const std::string data = stored([&](Archive& ar) { ar.writeString(text); });
        EXPECT_EQ(data.substr(0, c.prefix.size()), c.prefix) << c.length;
        EXPECT_EQ(data.size(), c.prefix.size() + c.length);
        loaded(data, [&](Archive& ar) { EXPECT_EQ(ar.readString(), text) << c.length; });
    }
}

// The text calls convert between UTF-8 in memory and Shift-JIS in the archive, while readString
// hands back the stored bytes unconverted. The length prefix counts bytes: two kanji give 4.
TEST(Archive, TextIsStoredAsShiftJis) {
    const std::string data = stored([](Archive& ar) {
        ar.writeText("東京");
        ar.writeText("caf\xC3\xA9");  // é has no code
    });
    EXPECT_EQ(data, bytes({4, 0x93, 0x8C, 0x8B, 0x9E, 4, 'c', 'a', 'f', '?'}));
    loaded(data, [](Archive& ar) {
        EXPECT_EQ(ar.readText(), "東京");
        EXPECT_EQ(ar.readText(), "caf?");
    });
    // A string stored in 16-bit units (0xFF 0xFFFE, then the length in units) reads as Shift-JIS.
    loaded(bytes({0xFF, 0xFE, 0xFF, 2, 0x71, 0x67, 0x41, 0x00}), [](Archive& ar) {
        EXPECT_EQ(ar.readString(), bytes({0x93, 0x8C, 'A'}));
    });
    // Undefined codes read as U+FFFD, never as NUL.
    loaded(bytes({2, 0x85, 0x40}), [](Archive& ar) { EXPECT_EQ(ar.readText(), "\xEF\xBF\xBD"); });
}

// A count takes 16 bits up to 0xFFFE. The value 0xFFFF is the mark for a 32-bit count that
// follows, so 0xFFFF itself already needs the long form, FF FF FF FF 00 00.
TEST(Archive, Counts) {
    struct Case { uint32_t count; std::string data; };
    const Case cases[] = {
        {0, bytes({0, 0})},
        {0xFFFE, bytes({0xFE, 0xFF})},
        {0xFFFF, bytes({0xFF, 0xFF, 0xFF, 0xFF, 0, 0})},
        {0x12345678, bytes({0xFF, 0xFF, 0x78, 0x56, 0x34, 0x12})},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(stored([&](Archive& ar) { ar.writeCount(c.count); }), c.data) << c.count;
        loaded(c.data, [&](Archive& ar) { EXPECT_EQ(ar.readCount(), c.count); });
    }
}

// Point p1, point p2, p1 again, a null object, then a node: two classes, each written once in full.
const std::string kGolden = bytes({
    0xFF, 0xFF, 0x01, 0x00, 0x0A, 0x00, 'C', 'T', 'e', 's', 't', 'P', 'o', 'i', 'n', 't',  // class 1
    0x01, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00,                                      // p1 = object 2
    0x01, 0x80,                                                                          // class 1 again
    0xFD, 0xFF, 0xFF, 0xFF, 0x04, 0x00, 0x00, 0x00,                                      // p2 = object 3
    0x02, 0x00,                                                                          // p1 again
    0x00, 0x00,                                                                          // null
    0xFF, 0xFF, 0x03, 0x00, 0x09, 0x00, 'C', 'T', 'e', 's', 't', 'N', 'o', 'd', 'e',     // class 4
    0x01, 'n',                                                                           // node = object 5
    0x03, 0x00,                                                                          // node.next = p2
});

// Classes and objects draw their indices from one sequence that starts at 1, in the order they are
// first written: class 1, p1 2, p2 3, the node's class 4, the node 5. A tag with the top bit set
// names a class and a new object of it follows; without that bit it names an object already
// stored, and 0 is null.
TEST(Archive, ObjectsGoldenBytes) {
    auto p1 = std::make_shared<Point>();
    p1->x = 1; p1->y = 2;
    auto p2 = std::make_shared<Point>();
    p2->x = -3; p2->y = 4;
    auto node = std::make_shared<Node>();
    node->name = "n";
    // Given as a raw pointer, yet written as 03 00: the archive recognises p2 by its address,
    // however it is handed over.
    node->next = p2.get();
    const std::string data = stored([&](Archive& ar) {
        ar.writeObject(p1);
        ar.writeObject(p2);
        ar.writeObject(p1);
        ar.writeObject(nullptr);
        ar.writeObject(node);
    });
    EXPECT_EQ(data, kGolden);

    // The counter is shared by all tests, so loads made earlier must not be counted here.
    created = 0;
    loaded(data, [](Archive& ar) {
        auto a = ar.readObjectAs<Point>();
        auto b = ar.readObjectAs<Point>();
        auto c = ar.readObjectAs<Point>();
        EXPECT_EQ(ar.readObject(), nullptr);
        auto n = ar.readObjectAs<Node>();
        ASSERT_TRUE(a && b && n);
        EXPECT_EQ(a, c);  // the same object, not a copy
        EXPECT_EQ(a->x, 1); EXPECT_EQ(a->y, 2); EXPECT_EQ(b->x, -3); EXPECT_EQ(b->y, 4);
        EXPECT_EQ(n->name, "n");
        EXPECT_EQ(n->next, b.get());
        EXPECT_EQ(n->schemaSeen, 3);
    });
    // p1, p2 and the node; the second mention of p1 and the null make no object.
    EXPECT_EQ(created, 3);
}

// The node's `next` names the node itself while its fields are still being read, so loading works
// only if an object enters the table before its serialize() runs.
TEST(Archive, SelfReferenceAndObjectLists) {
    auto node = std::make_shared<Node>();
    node->name = "loop";
    node->next = node.get();
    auto p = std::make_shared<Point>();
    std::vector<std::shared_ptr<Serializable>> list{node, p, nullptr, p};
    const std::string data = stored([&](Archive& ar) { ar.writeObjectList(list); });
    // The list starts with its count, and the null and the repeated point are counted as well.
    EXPECT_EQ(data.substr(0, 2), bytes({4, 0}));
    loaded(data, [](Archive& ar) {
        auto objects = ar.readObjectList<Serializable>();
        ASSERT_EQ(objects.size(), 4u);
        auto n = std::dynamic_pointer_cast<Node>(objects[0]);
        ASSERT_TRUE(n);
        EXPECT_EQ(n->next, n.get());
        EXPECT_EQ(objects[2], nullptr);
        EXPECT_EQ(objects[1], objects[3]);
    });
    // A list of points that holds a node is damaged.
    EXPECT_EQ(loadError(data, [](Archive& ar) { ar.readObjectList<Point>(); }), ArchiveError::BadClass);
}

// Covers the step from 16-bit to 32-bit indices. The tag 0x7FFF is the escape mark, so object
// 0x7FFF is the first that cannot be named in 16 bits. After the mark come 32 bits whose top bit
// takes over the class flag: class 0x8000 is written as 0x80008000, in file order 00 80 00 80.
TEST(Archive, LargeIndicesUseTheEscape) {
    // Class E is index 1 and its objects 2..0x7FFF; class F then gets 0x8000, past the 16-bit tags.
    const int count = 0x7FFE;
    std::vector<std::shared_ptr<Empty>> es(count);
    for (auto& e : es) e = std::make_shared<Empty>();
    auto f1 = std::make_shared<Other>(), f2 = std::make_shared<Other>();
    const std::string data = stored([&](Archive& ar) {
        for (auto& e : es) ar.writeObject(e);
        ar.writeObject(f1);
        ar.writeObject(f2);
        // es[i] has index i + 2, since the class took 1: i = 0x7FFC gives 0x7FFE.
        ar.writeObject(es[count - 2]);  // index 0x7FFE: still 16 bits
        ar.writeObject(es[count - 1]);  // index 0x7FFF: escaped
        ar.writeObject(f2);             // index 0x8002
    });
    const std::string tail = bytes({
        0xFF, 0xFF, 0x00, 0x00, 0x01, 0x00, 'F',               // class F, index 0x8000; f1 = 0x8001
        0xFF, 0x7F, 0x00, 0x80, 0x00, 0x80,                    // f2: class 0x8000 through the escape
        0xFE, 0x7F,                                            // object 0x7FFE
        0xFF, 0x7F, 0xFF, 0x7F, 0x00, 0x00,                    // object 0x7FFF through the escape
        0xFF, 0x7F, 0x02, 0x80, 0x00, 0x00,                    // f2 again
    });
    // Without this check a short result would make the subtraction below wrap around.
    ASSERT_GE(data.size(), tail.size());
    EXPECT_EQ(data.substr(data.size() - tail.size()), tail);
    loaded(data, [&](Archive& ar) {
        std::vector<std::shared_ptr<Serializable>> back;
        // Reads the count objects of class E and then f1 and f2, which puts f2 at back[count + 1];
        // the three reads after the loop must find objects already in the table.
        for (int i = 0; i < count + 2; ++i) back.push_back(ar.readObject());
        EXPECT_EQ(ar.readObject(), back[count - 2]);
        EXPECT_EQ(ar.readObject(), back[count - 1]);
        EXPECT_EQ(ar.readObject(), back[count + 1]);
        EXPECT_TRUE(std::dynamic_pointer_cast<Other>(back[count + 1]));
    });
}

// A stream that hands out one byte per read, as a pipe or a foreign stream may.
struct TrickleStream : framework::ByteStream {
    framework::ByteViewStream inner;
    explicit TrickleStream(std::string_view bytes) : inner(bytes) {}
    // A request for 0 bytes stays 0; a longer one gets a single byte, so the archive has to ask
    // again until it has all it needs.
    std::size_t read(void* buffer, std::size_t n) override { return inner.read(buffer, n ? 1 : 0); }
    void write(const void*, std::size_t) override {}
};

// An archive that read ahead to fill a buffer would swallow part of "rest", and the read on the
// stream itself would come back short or start later.
TEST(Archive, ReadsExactlyTheObjectsBytesFromAnyStream) {
    // What follows the archive in the stream is left for whoever reads next.
    const std::string data = kGolden + "rest";
    framework::ByteViewStream view(data);
    TrickleStream trickle(data);
    for (framework::ByteStream* stream : {static_cast<framework::ByteStream*>(&view), static_cast<framework::ByteStream*>(&trickle)}) {
        Archive ar(*stream, Archive::Mode::Load, &testClasses());
        // Five reads match the five entries of the golden data, the null and the repeated p1
        // included.
        for (int i = 0; i < 5; ++i) ar.readObject();
        char rest[8];
        // The plain stream gives all 4 bytes that are left, the trickling one a single byte per
        // call.
        EXPECT_EQ(stream->read(rest, sizeof rest), stream == &view ? 4u : 1u);
        EXPECT_EQ(rest[0], 'r');
    }
}

// Five objects are asked for whatever the length, so even a cut between two entries is an error. A
// cut at 24 leaves p1 whole and fails on the tag of the second object.
TEST(Archive, TruncatedInputRaisesEndOfFileAtEveryCut) {
    auto readAll = [](Archive& ar) {
        for (int i = 0; i < 5; ++i) ar.readObject();
    };
    // Runs from empty input to one byte short of the full 57; the complete data is checked after
    // the loop to show that the reads themselves are right.
    for (std::size_t cut = 0; cut < kGolden.size(); ++cut)
        EXPECT_EQ(loadError(kGolden.substr(0, cut), readAll), ArchiveError::EndOfFile) << "cut at " << cut;
    EXPECT_EQ(loadError(kGolden, readAll), ArchiveError::None);
}

// Each case breaks one rule of the format and names the cause expected for it. The huge lengths
// and counts promise far more than the few bytes present, and must end as EndOfFile rather than as
// a failed allocation, which loadError would let through.
TEST(Archive, DamagedInputRaisesTheArchiveExceptionAndCreatesNothing) {
    auto readOne = [](Archive& ar) { ar.readObject(); };
    // Needed where the first object is intact and the fault lies in the tag of the second.
    auto readTwo = [](Archive& ar) { ar.readObject(); ar.readObject(); };
    const std::string point = kGolden.substr(0, 24);  // class 1 and p1 = object 2
    struct Case { const char* what; std::string data; std::function<void(Archive&)> load; ArchiveError error; };
    const Case cases[] = {
        {"unknown class name", bytes({0xFF, 0xFF, 0, 0, 4, 0, 'N', 'o', 'p', 'e', 0, 0, 0, 0}), readOne,
         ArchiveError::BadClass},
        {"one-letter unknown class", bytes({0xFF, 0xFF, 0, 0, 1, 0, 'G'}), readOne, ArchiveError::BadClass},
        {"schema newer than the class", bytes({0xFF, 0xFF, 2, 0, 10, 0}) + "CTestPoint", readOne,
         ArchiveError::BadSchema},
        {"schema older than the class reads", bytes({0xFF, 0xFF, 1, 0, 9, 0}) + "CTestNode", readOne,
         ArchiveError::BadSchema},
        {"object index that names nothing", bytes({5, 0}), readOne, ArchiveError::BadIndex},
        {"class index that names nothing", bytes({0x05, 0x80}), readOne, ArchiveError::BadIndex},
        {"escaped index that names nothing", bytes({0xFF, 0x7F, 0x10, 0, 0, 0}), readOne, ArchiveError::BadIndex},
        {"escaped class index that names nothing", bytes({0xFF, 0x7F, 0x10, 0, 0, 0x80}), readOne,
         ArchiveError::BadIndex},
        {"class index 0", bytes({0x00, 0x80}), readOne, ArchiveError::BadIndex},
        {"object index naming a class", point + bytes({1, 0}), readTwo, ArchiveError::BadIndex},
        {"class index naming an object", point + bytes({2, 0x80}), readTwo, ArchiveError::BadIndex},
        {"escape cut short", bytes({0xFF, 0x7F, 1}), readOne, ArchiveError::EndOfFile},
        {"class name cut short", bytes({0xFF, 0xFF, 1, 0, 10, 0, 'C', 'T'}), readOne, ArchiveError::EndOfFile},
        {"huge string length", bytes({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 'a', 'b'}),
         [](Archive& ar) { ar.readString(); }, ArchiveError::EndOfFile},
        {"huge wide string length", bytes({0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 'a', 0}),
         [](Archive& ar) { ar.readString(); }, ArchiveError::EndOfFile},
        {"huge list count", bytes({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0}),
         [](Archive& ar) { ar.readObjectList<Serializable>(); }, ArchiveError::EndOfFile},
    };
    for (const auto& c : cases) {
        created = 0;
        EXPECT_EQ(loadError(c.data, c.load), c.error) << c.what;
        // Cases with these two causes may rightly have made an object before the fault, as those
        // that begin with a whole point do. A wrong class or schema is found in the class header,
        // before the factory is called.
        if (c.error != ArchiveError::BadIndex && c.error != ArchiveError::EndOfFile) {
            EXPECT_EQ(created, 0) << c.what;
        }
    }
}

// The data is well formed down to the closing null, so neither a bad tag nor the end of the input
// can stop the load. Only a limit on nesting can, and it has to act before the recursion through
// Node::serialize uses up the stack.
TEST(Archive, DeepNestingIsAnErrorNotACrash) {
    // Node, whose next is a new node, whose next is a new node... 100,000 deep.
    std::string data = bytes({0xFF, 0xFF, 3, 0, 9, 0}) + "CTestNode" + bytes({0});
    // Each turn adds the `next` of the node before it: the tag for class 1, then an empty name.
    for (int i = 0; i < 100000; ++i) data += bytes({0x01, 0x80, 0});
    data += bytes({0, 0});
    EXPECT_EQ(loadError(data, [](Archive& ar) { ar.readObject(); }), ArchiveError::Generic);
}

TEST(Archive, OnlyTheArchivesRegistryCreates) {
    // The global registry does not list the test classes; an archive using it refuses them.
    framework::ByteViewStream stream(kGolden);
    Archive ar(stream, Archive::Mode::Load);
    try {
        ar.readObject();
        // This records a failure without throwing, so it is reached only when readObject()
        // returned.
        ADD_FAILURE() << "created an unregistered class";
    } catch (const ArchiveException& e) {
        EXPECT_EQ(e.cause(), ArchiveError::BadClass);
    }
}

// The cause describes the archive, not the attempted call: reading from a storing archive gives
// WriteOnly, writing to a loading one gives ReadOnly.
TEST(Archive, WrongDirection) {
    framework::MemoryStream stream;
    Archive store(stream, Archive::Mode::Store);
    uint32_t v = 0;
    try { store >> v; ADD_FAILURE(); } catch (const ArchiveException& e) { EXPECT_EQ(e.cause(), ArchiveError::WriteOnly); }
    Archive load(stream, Archive::Mode::Load);
    try { load << v; ADD_FAILURE(); } catch (const ArchiveException& e) { EXPECT_EQ(e.cause(), ArchiveError::ReadOnly); }
}

// The first block closes the file before the second opens it. In both, the archive is declared
// after its file and so is destroyed first, while the file it refers to still exists.
TEST(Archive, RoundTripThroughAFile) {
    const auto path = torvek_testing::dataRoot() / "archive.bin";
    {
        framework::FileStream file(path, framework::FileStream::Mode::Write);
        Archive ar(file, Archive::Mode::Store, &testClasses());
        auto p = std::make_shared<Point>();
        p->x = 42;
        ar.writeText("地図");
        ar.writeObject(p);
        // Pushes the data out to the file while both the archive and the file are still open.
        ar.flush();
    }
    {
        framework::FileStream file(path, framework::FileStream::Mode::Read);
        Archive ar(file, Archive::Mode::Load, &testClasses());
        EXPECT_EQ(ar.readText(), "地図");
        EXPECT_EQ(ar.readObjectAs<Point>()->x, 42);
        uint8_t extra;
        // The data has been read to its end, so one more byte must fail, and the exception must
        // name the file it came from.
        try { ar >> extra; ADD_FAILURE(); } catch (const ArchiveException& e) {
            EXPECT_EQ(e.cause(), ArchiveError::EndOfFile);
            EXPECT_EQ(e.fileName(), path.string());
        }
    }
}

}  // namespace

// Objects whose fields refer back to themselves or to each other (the format allows it) live while
// any of them is held and are all freed when the last is let go, also when the load fails half-way
// (the sanitizer build's leak checker sees any that are not).
TEST(Archive, ReferenceCyclesAreFreedWithTheirLastHolder) {
    // The stored order gives class 1, self 2, a 3 and b 4. b is written inside a, as its `next`,
    // and the data ends with b's own `next`, the tag 03 00 that points back to a.
    auto self = std::make_shared<Node>();
    self->next = self.get();
    auto a = std::make_shared<Node>(), b = std::make_shared<Node>();
    a->name = "a";
    b->name = "b";
    a->next = b.get();
    b->next = a.get();
    const std::string data = stored([&](Archive& ar) {
        ar.writeObject(self);
        ar.writeObject(a);
    });

    // Weak pointers watch the objects without keeping them alive; `held` is declared out here so
    // that it outlasts the archive.
    std::weak_ptr<Serializable> watchSelf, watchA;
    std::shared_ptr<Node> held;
    loaded(data, [&](Archive& ar) {
        auto s = ar.readObjectAs<Node>();
        held = ar.readObjectAs<Node>();
        // A failed ASSERT leaves only the lambda, with watchA still empty; the check on watchA
        // after the load then stops the test before `held` is used.
        ASSERT_TRUE(s && held && held->next);
        EXPECT_EQ(s->next, s.get());
        watchSelf = s;
        watchA = held;
    });
    ASSERT_FALSE(watchA.expired());
    // Nobody holds b itself, only a, and a refers to it by a raw pointer. That b can still be read
    // after the archive is gone shows that holding a keeps b alive too.
    auto* bLoaded = static_cast<Node*>(held->next);
    EXPECT_EQ(bLoaded->name, "b");
    EXPECT_EQ(bLoaded->next, held.get());
    EXPECT_FALSE(watchSelf.expired());  // one table: a held object keeps its whole archive's objects
    // This was the last holder, so self, a and b all go; bLoaded points to freed memory from here
    // on.
    held.reset();
    EXPECT_TRUE(watchA.expired());
    EXPECT_TRUE(watchSelf.expired());

    // Cut short inside b: the loaded a, refering to b, is freed with the failed archive.
    created = 0;
    // One byte less splits the final tag, so the load fails while both a and b are partly read.
    EXPECT_EQ(loadError(data.substr(0, data.size() - 1),
                        [&](Archive& ar) {
                            watchSelf = ar.readObject();
                            ar.readObject();
                        }),
              ArchiveError::EndOfFile);
    // self, a and b had all been made before the failure, so there was something to free.
    EXPECT_EQ(created, 3);
    EXPECT_TRUE(watchSelf.expired());
}
