// Writes the form-file fuzz seed corpus into the folder named on the command line: a form file
// with two items (a compound file), its "Contents" stream alone (a flat archive), cuts of both, and
// an item list holding a null entry.
//   build: cmake --build build --target card_form_fuzz_corpus
//   run:   build/cardkit/tests/card_form_fuzz_corpus cardkit/tests/fuzz/corpus
#include "cardkit/card_doc.h"
#include "cardkit/item_obj.h"
#include "platform/storage/compound_file.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

void put(const fs::path& folder, const std::string& name, const std::vector<uint8_t>& bytes) {
    std::ofstream out(folder / name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    const fs::path folder = argv[1];
    fs::create_directories(folder);
    cardkit::CTKCardDoc doc;
    doc.SetSpotType(cardkit::kCardSpot);
    doc.SetFormName("標準");
    auto label = cardkit::CTKItemObj::CreateNew(cardkit::kItemRect, cardkit::CRect(100, 100, 300, 140));
    label->GetProperty().caption = "名称";
    label->SetBindField("name");
    doc.Add(label, false);
    doc.Add(cardkit::CTKItemObj::CreateNew(cardkit::kItemRect, cardkit::CRect(100, 200, 300, 240)), false);
    storage::CompoundFile file;
    doc.SaveToStorage(file);
    const std::vector<uint8_t> compound = file.write();
    const std::vector<uint8_t> flat = file.stream(cardkit::kContentsStream);
    put(folder, "form-compound", compound);
    put(folder, "form-flat", flat);
    put(folder, "form-compound-cut", {compound.begin(), compound.begin() + 1100});
    put(folder, "form-flat-cut", {flat.begin(), flat.begin() + static_cast<long>(flat.size() / 2)});
    // An item list of one null entry: the document without items, its count 0 made 1 and a null
    // object after it.
    cardkit::CTKCardDoc empty;
    storage::CompoundFile emptyFile;
    empty.SaveToStorage(emptyFile);
    std::vector<uint8_t> nullItem = emptyFile.stream(cardkit::kContentsStream);
    nullItem.resize(nullItem.size() - 2);
    nullItem.insert(nullItem.end(), {0x01, 0x00, 0x00, 0x00});
    put(folder, "form-flat-null-item", nullItem);
    return 0;
}
