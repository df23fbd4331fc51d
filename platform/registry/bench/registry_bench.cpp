// Cost of the registry store's calls on a store of a realistic size (a machine store with a few
// hundred registered classes): a read that finds the file unchanged, a single write (whole file
// rewritten and synced), and a batch of writes in one transaction.
#include "platform/registry/registry.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

using namespace registry;

namespace {

// A private data root with n class-like keys of three values each.
void prepareStore(int n) {
    static std::string root;
    if (root.empty()) {
        std::string tmpl = (std::filesystem::temp_directory_path() / "torvek-bench-XXXXXX").string();
        root = mkdtemp(tmpl.data());
        setenv("TORVEK_HOME", root.c_str(), 1);
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(root, ec);
        });
    }
    Key classes;
    createKey(HKEY_CLASSES_ROOT, "CLSID", KEY_ALL_ACCESS, classes);
    uint32_t have = 0;
    classes.queryInfo(&have, nullptr);
    if (static_cast<int>(have) >= n) return;
    transact(HKEY_CLASSES_ROOT, [&] {
        for (int i = static_cast<int>(have); i < n; ++i) {
            Key k;
            createKey(classes, "{" + std::to_string(100000 + i) + "-0000-0000-0000-000000000000}\\InprocServer32",
                      KEY_ALL_ACCESS, k);
            k.setString("", "/usr/lib/torvek/libServer" + std::to_string(i) + ".so");
            k.setString("ThreadingModel", "Apartment");
            k.setDword("Index", static_cast<uint32_t>(i));
        }
        return ERROR_SUCCESS;
    });
}

void BM_ReadUnchangedStore(benchmark::State& state) {
    prepareStore(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        Key k;
        std::string path;
        openKey(HKEY_CLASSES_ROOT, "CLSID\\{100007-0000-0000-0000-000000000000}\\InprocServer32", KEY_READ, k);
        k.getString("", path);
        benchmark::DoNotOptimize(path);
    }
}
BENCHMARK(BM_ReadUnchangedStore)->Arg(100)->Arg(1000);

void BM_WriteOneValue(benchmark::State& state) {
    prepareStore(static_cast<int>(state.range(0)));
    Key k;
    createKey(HKEY_CURRENT_USER, "Software\\Bench", KEY_ALL_ACCESS, k);
    Key machine;
    openKey(HKEY_CLASSES_ROOT, "CLSID\\{100007-0000-0000-0000-000000000000}\\InprocServer32", KEY_ALL_ACCESS,
            machine);
    uint32_t i = 0;
    for (auto _ : state) machine.setDword("Index", ++i);
}
BENCHMARK(BM_WriteOneValue)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

void BM_TransactionOf100Writes(benchmark::State& state) {
    prepareStore(static_cast<int>(state.range(0)));
    Key k;
    createKey(HKEY_LOCAL_MACHINE, "Software\\Bench", KEY_ALL_ACCESS, k);
    uint32_t round = 0;
    for (auto _ : state) {
        ++round;
        transact(HKEY_LOCAL_MACHINE, [&] {
            for (uint32_t i = 0; i < 100; ++i) k.setDword("v" + std::to_string(i), round);
            return ERROR_SUCCESS;
        });
    }
}
BENCHMARK(BM_TransactionOf100Writes)->Arg(1000)->Unit(benchmark::kMicrosecond);

}  // namespace
