#include "chartview/control/map_sources.h"

#include <atomic>

namespace chartview {
namespace {

class InstalledSources : public MapSources {
public:
    CMomIOWrap* wrap() override {
        ensure();
        return wrap_.get();
    }
    bool isOpen() override {
        ensure();
        return open_;
    }
    bool reset() override {
        wrap_.reset();
        made_ = false;
        ensure();
        return open_;
    }
    uint64_t generation() const override { return generation_.load(); }

private:
    void ensure() {
        if (made_) return;
        made_ = true;
        wrap_ = std::make_unique<CMomIOWrap>();
        open_ = wrap_->Init();
        generation_.fetch_add(1);
    }

    std::unique_ptr<CMomIOWrap> wrap_;
    bool made_ = false;
    bool open_ = false;
    std::atomic<uint64_t> generation_{0};
};

}  // namespace

MapSources& processMapSources() {
    // Made on first use and kept to the end of the process: controls of any thread share it.
    static MapSources* sources = new InstalledSources;
    return *sources;
}

std::unique_ptr<MapSources> makeInstalledSources() { return std::make_unique<InstalledSources>(); }

}  // namespace chartview
