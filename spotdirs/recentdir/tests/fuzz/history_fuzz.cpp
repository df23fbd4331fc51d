// Fuzz entry for the search history's files: the bytes are one .spx file. The file is listed as a
// history directory lists it; Count and EnumObjectPath must agree, every entry must be a spot whose
// ID is a kind-3 ID, and the spot text an ID carries must read again as one <spot> element (a host
// opens the spot from that text alone). Anything else aborts the run. The corpus holds the tests'
// small history files and a few hand-made ones.
#include "platform/com/bstr.h"
#include "platform/text/utf.h"
#include "spotdirs/common/object_path.h"
#include "spotdirs/recentdir/recent_directory.h"
#include "testing/fuzz/fuzz_support.h"
#include "xmldom/document.h"
#include "xmldom/input_source.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

// The spot text reads back as a document whose only element child is <spot>.
bool readsAsOneSpot(const std::string& xml) {
    std::unique_ptr<uDOX::Document> doc(uDOX::DOMImplementation().CreateDocument());
    doc->GetOptions().validate = 0;
    doc->GetOptions().loadExternal = 0;
    uDOX::MemoryInputSource source(xml);
    if (!doc->Load(source)) return false;
    int elements = 0;
    bool spot = false;
    uDOX::ForEachChildElement(doc.get(), [&](uDOX::Node* child) {
        ++elements;
        spot = child->GetNodeName() == u"spot";
    });
    return elements == 1 && spot;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::filesystem::path file = torvek_fuzz::scratchFolder() / "history.spx";
    torvek_fuzz::writeFile(file, data, size);

    auto dir = com::make<recentdir::RecentDirectory>();
    spotdir::OBJECTPATH* own = spotdirs::newObjectPath(
        spotdir::kObjectPathContainer, "history", 1, spotdirs::pathFolderId(recentdir::kRecentProgId, file.string()));
    FUZZ_CHECK(dir->LinkParent(nullptr, own) == com::S_OK);
    com::SysFreeString(own->Name);
    com::VariantClear(&own->ID);
    com::CoTaskMemFree(own);

    int32_t count = -1;
    FUZZ_CHECK(dir->get_Count(&count) == com::S_OK);
    spotdir::OBJECTPATH** entries = nullptr;
    int32_t listed = -1;
    FUZZ_CHECK(dir->EnumObjectPath(&entries, &listed) == com::S_OK);
    FUZZ_CHECK(listed == count);
    const std::string prefix = recentdir::spotId("");
    for (int32_t i = 0; i < listed; ++i) {
        FUZZ_CHECK(entries[i]->Attribute == spotdir::kObjectPathSpot);
        const std::string id = spotdirs::objectPathKey(*entries[i]);
        FUZZ_CHECK(id.compare(0, prefix.size(), prefix) == 0);
        FUZZ_CHECK(readsAsOneSpot(id.substr(prefix.size())));
    }
    spotdirs::freeObjectPathArray(entries, listed);
    return 0;
}
