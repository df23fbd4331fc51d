// Fuzz entry for the framework archive and the variant reader over arbitrary bytes. The first
// byte chooses what is read until the input ends or is refused: objects of the test classes below
// (points, named nodes that refer to any object, groups holding an object list and a variant),
// variants, strings, texts, counts, or a mix chosen byte by byte. Objects loaded are stored again
// and what was stored must load back; the sanitizers see every object freed with its archive
// even when the fields form cycles. Anything else aborts the run. The tests replay the checked-in
// corpus (make_corpus.py writes it).
#include "platform/com/persist.h"
#include "platform/framework/archive.h"
#include "platform/framework/byte_stream.h"
#include "platform/framework/exceptions.h"
#include "testing/fuzz/fuzz_support.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace {

using framework::Archive;
using framework::ClassInfo;
using framework::Serializable;

struct Point : Serializable {
    static const ClassInfo info;
    int32_t x = 0, y = 0;
    const ClassInfo& runtimeClass() const override { return info; }
    void serialize(Archive& ar) override {
        if (ar.isStoring()) ar << x << y;
        else ar >> x >> y;
    }
};
const ClassInfo Point::info{"CTestPoint", 1, 1, [] { return std::make_shared<Point>(); }};

// Refers to any object, itself included; the archive's table owns what it refers to.
struct Node : Serializable {
    static const ClassInfo info;
    std::string name;
    Serializable* next = nullptr;
    const ClassInfo& runtimeClass() const override { return info; }
    void serialize(Archive& ar) override {
        if (ar.isStoring()) {
            ar.writeString(name);
            ar.writeObject(next);
        } else {
            name = ar.readString();
            next = ar.readObject().get();
        }
    }
};
const ClassInfo Node::info{"CTestNode", 3, 2, [] { return std::make_shared<Node>(); }};

struct Group : Serializable {
    static const ClassInfo info;
    std::vector<Serializable*> members;
    com::Variant tag;
    const ClassInfo& runtimeClass() const override { return info; }
    void serialize(Archive& ar) override {
        if (ar.isStoring()) {
            ar.writeObjectList(members);
            com::writeVariant(ar, tag);
        } else {
            for (const auto& member : ar.readObjectList<Serializable>()) members.push_back(member.get());
            tag = com::readVariant(ar);
        }
    }
};
const ClassInfo Group::info{"CTestGroup", 1, 1, [] { return std::make_shared<Group>(); }};

const framework::ClassRegistry& classes() {
    static const framework::ClassRegistry registry{&Point::info, &Node::info, &Group::info};
    return registry;
}

enum Mode : uint8_t { Objects, Variants, Strings, Texts, Counts, Mixed, kModes };

// Reads one item; objects read are kept in roots.
void readItem(Archive& ar, uint8_t kind, std::vector<std::shared_ptr<Serializable>>& roots) {
    switch (kind % (kModes - 1)) {
    case Objects: roots.push_back(ar.readObject()); break;
    case Variants: com::readVariant(ar); break;
    case Strings: ar.readString(); break;
    case Texts: ar.readText(); break;
    case Counts: ar.readCount(); break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const uint8_t mode = data[0] % kModes;
    std::vector<std::shared_ptr<Serializable>> roots;
    framework::ByteViewStream stream(std::span<const uint8_t>(data + 1, size - 1));
    Archive ar(stream, Archive::Mode::Load, &classes());
    try {
        for (int items = 0; items < 10000; ++items) {
            uint8_t kind = mode;
            if (mode == Mixed) ar >> kind;
            readItem(ar, kind, roots);
        }
    } catch (const framework::Exception&) {
        // damaged or ended input: what was read before stays usable
    }
    if (roots.empty()) return 0;

    // What was loaded stores, and what was stored loads back.
    framework::MemoryStream out;
    try {
        Archive store(out, Archive::Mode::Store, &classes());
        for (const auto& root : roots) store.writeObject(root);
    } catch (const framework::Exception&) {
        return 0;  // nested deeper than a store takes
    }
    const auto written = out.bytes();
    framework::ByteViewStream again(written);
    Archive load(again, Archive::Mode::Load, &classes());
    try {
        for (size_t i = 0; i < roots.size(); ++i) {
            auto back = load.readObject();
            FUZZ_CHECK((back == nullptr) == (roots[i] == nullptr));
            if (back) FUZZ_CHECK(&back->runtimeClass() == &roots[i]->runtimeClass());
        }
    } catch (const framework::Exception&) {
        FUZZ_CHECK(false);
    }
    return 0;
}
