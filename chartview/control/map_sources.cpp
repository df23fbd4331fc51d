#include "chartview/control/map_sources.h"

#include "platform/registry/registry.h"

#include <atomic>

namespace chartview {
namespace {

// The Referer the internet map-image sources send: a setting of the control, "ChartView32" unless
// the machine's settings name another.
std::string refererSetting() {
    registry::Key key;
    std::string text;
    if (registry::openKey(registry::HKEY_LOCAL_MACHINE, kControlOptionsKey, registry::KEY_READ, key) ==
            registry::ERROR_SUCCESS &&
        key.getString(kRefererValue, text) == registry::ERROR_SUCCESS && !text.empty())
        return text;
    return "ChartView32";
}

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
        // Internet sources work only once a Referer is set.
        CMomIOWrap::SetReferer(refererSetting().c_str());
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
