// Fuzz entry for the registry store's text form: the bytes are the user store file. A store that
// reads is walked key by key (names, values, typed reads), then written once; the file written
// must read again and give back the value set. A damaged store must answer ERROR_BADDB and stay
// as it was. Anything else aborts the run. The tests replay the checked-in corpus
// (make_corpus.py writes it).
#include "platform/registry/registry.h"
#include "testing/fuzz/fuzz_support.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using namespace registry;

std::string fileText(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Every key of the user store, depth first. Each call finds its key by its path from the root, so
// a key costs as many name lookups as it is deep: the walk's bound is on lookups, or one deep chain
// would cost the square of its depth.
void walk() {
    struct Pending {
        Key key;
        size_t depth;
    };
    std::vector<Pending> pending;
    pending.push_back({Key(HKEY_CURRENT_USER), 0});
    size_t lookups = 0;
    while (!pending.empty() && lookups < 65536) {
        Pending next = std::move(pending.back());
        pending.pop_back();
        Key& key = next.key;
        lookups += next.depth + 1;
        std::vector<std::string> values;
        FUZZ_CHECK(key.valueNames(values) == ERROR_SUCCESS);
        for (const auto& name : values) {
            uint32_t type = 0;
            std::vector<uint8_t> data;
            FUZZ_CHECK(key.queryValue(name, &type, &data) == ERROR_SUCCESS);
            std::string text;
            uint32_t dword = 0;
            std::vector<std::string> texts;
            key.getString(name, text);
            key.getDword(name, dword);
            key.getMultiString(name, texts);
        }
        std::vector<std::string> children;
        FUZZ_CHECK(key.subKeyNames(children) == ERROR_SUCCESS);
        for (const auto& name : children) {
            // A hand-edited file may escape a backslash into a name, which no path can reach.
            if (name.find('\\') != std::string::npos) continue;
            Key child;
            FUZZ_CHECK(openKey(key, name, KEY_READ, child) == ERROR_SUCCESS);
            pending.push_back({std::move(child), next.depth + 1});
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    torvek_fuzz::scratchFolder();
    const std::filesystem::path store = storePath(HKEY_CURRENT_USER);
    std::filesystem::create_directories(store.parent_path());
    torvek_fuzz::writeFile(store, data, size);
    const std::string given(reinterpret_cast<const char*>(data), size);
    const Status read = verifyStore(HKEY_CURRENT_USER, nullptr);
    if (read != ERROR_SUCCESS) {
        FUZZ_CHECK(read == ERROR_BADDB);
        Key root(HKEY_CURRENT_USER);
        FUZZ_CHECK(root.setDword("fuzz", 1) == ERROR_BADDB);
        FUZZ_CHECK(fileText(store) == given);
        return 0;
    }
    // One transaction: the store read above serves the whole walk and the write, instead of each
    // call looking at the file again.
    FUZZ_CHECK(transact(HKEY_CURRENT_USER, [] {
                   walk();
                   return Key(HKEY_CURRENT_USER).setDword("fuzz written", 0x2A);
               }) == ERROR_SUCCESS);
    FUZZ_CHECK(verifyStore(HKEY_CURRENT_USER, nullptr) == ERROR_SUCCESS);
    uint32_t back = 0;
    FUZZ_CHECK(Key(HKEY_CURRENT_USER).getDword("fuzz written", back) == ERROR_SUCCESS && back == 0x2A);
    return 0;
}
