// Opening, creating and closing a whole database file: the container, then the record store,
// the icon list, the attribute table, the file flags and the index trees, in that order.
#include "poiengine/sd_file.h"

#include "poiengine/attrib_table.h"
#include "poiengine/record_store.h"
#include "poiengine/text_tree.h"
#include "poiengine/tree_members.h"

namespace poiengine {

// Holds every component of one database file. Members are constructed in declaration order, so the
// attribute table and the record-id tree exist before the trees that receive pointers to them;
// keep that order when adding members.
struct CSDFile::Parts {
    explicit Parts(CSDFile* f)
        : store(f), attribs(f), icons(f), flags(f), recordIds(f, &attribs), attribTree(f, &attribs),
          positions(f, &attribs), name1(kName1Layout, f, &attribs, &recordIds),
          reading1(kReading1Layout, f, &attribs, &recordIds), keyword1(kKeyword1Layout, f, &attribs, &recordIds),
          boxes(f, &attribs), name2(kName2Layout, f, &attribs, &recordIds),
          reading2(kReading2Layout, f, &attribs, &recordIds), keyword2(kKeyword2Layout, f, &attribs, &recordIds) {}

    CSDRecordStore store;
    CSDAttribTable attribs;
    CSDIconTable icons;
    CSDFileFlags flags;
    RecordIdTree recordIds;  // "IDX0"
    AttribTree attribTree;   // "IDX1"
    PositionTree positions;  // "IDX2"
    TextTree name1;          // "IDX3"
    TextTree reading1;       // "IDX4"
    TextTree keyword1;       // "IDX5"
    BoxTree boxes;           // "IDX6"
    TextTree name2;          // "IDX7"
    TextTree reading2;       // "IDX8"
    TextTree keyword2;       // "IDX9"

    // The position equals the digit in the tree's tag, so index 6 is the "IDX6" box tree.
    // CSDFile::tree relies on this and checks no range: only 0 to 9 are valid. The pointers lead
    // into this same object, so it must not be copied.
    IndexTree* trees[10] = {&recordIds, &attribTree, &positions, &name1, &reading1,
                            &keyword1,  &boxes,      &name2,     &reading2, &keyword2};
};

CSDFile::CSDFile() : parts_(std::make_unique<Parts>(this)) {}

// A failure while closing is lost here; call closeDatabase directly to see its result.
CSDFile::~CSDFile() {
    if (isOpen()) closeDatabase();
}

CSDRecordStore& CSDFile::records() { return parts_->store; }
CSDAttribTable& CSDFile::attribs() { return parts_->attribs; }
CSDIconTable& CSDFile::icons() { return parts_->icons; }
CSDFileFlags& CSDFile::fileFlags() { return parts_->flags; }
RecordIdTree& CSDFile::recordIdTree() { return parts_->recordIds; }
AttribTree& CSDFile::attribTree() { return parts_->attribTree; }
PositionTree& CSDFile::positionTree() { return parts_->positions; }
BoxTree& CSDFile::boxTree() { return parts_->boxes; }
// Version 1 files use the first set of text trees and any other version the second, so callers
// need not know which is in use.
TextTree& CSDFile::nameTree() { return version() == kVersion1 ? parts_->name1 : parts_->name2; }
TextTree& CSDFile::readingTree() { return version() == kVersion1 ? parts_->reading1 : parts_->reading2; }
TextTree& CSDFile::keywordTree() { return version() == kVersion1 ? parts_->keyword1 : parts_->keyword2; }
IndexTree& CSDFile::tree(int index) { return *parts_->trees[index]; }

// Writes an empty container, reopens it through a temporary CSDFile and creates each component in
// it. The first error is returned.
Result CSDFile::makeDatabase(const std::string& path, int32_t indexMode, uint32_t version) {
    if (Result r = writeEmptyContainer(path, version); r != kOk) return r;
    CSDFile file;
    Result r = file.openContainer(path, 0);
    if (r != kOk) return r;
    Parts& p = *file.parts_;
    r = p.store.create();
    if (r == kOk) r = p.icons.create();
    if (r == kOk) r = p.attribs.create();
    if (r == kOk) r = p.flags.create(kNewFileFlags);
    // Trees in the order files are opened with them.
    std::vector<IndexTree*> trees{&p.recordIds};
    // Mode 1 makes the record-id tree alone, mode 2 adds the attribute tree, and mode 0 makes the
    // full set: six trees for version 1, seven otherwise, because only the later layout gets the
    // box tree.
    if (indexMode != 1) trees.push_back(&p.attribTree);
    if (indexMode == 0) {
        trees.push_back(&p.positions);
        if (version == kVersion1) {
            trees.insert(trees.end(), {&p.name1, &p.reading1, &p.keyword1});
        } else {
            trees.insert(trees.end(), {&p.name2, &p.reading2, &p.keyword2, &p.boxes});
        }
    }
    for (IndexTree* t : trees) {
        // Tested before each Create, so an earlier failure in the stores also prevents any tree
        // from being made.
        if (r != kOk) break;
        r = t->Create();
    }
    p.attribs.release();
    p.icons.release();
    p.flags.release();
    // The container is closed even after an error, and before the unfinished file is removed. A
    // close error counts only if nothing failed earlier.
    Result c = file.closeContainer();
    if (r == kOk) r = c;
    if (r != kOk) PageFile::remove(path);
    return r;
}

// Two outcomes are tracked: r holds errors that end the opening, result holds warnings. A return
// value other than kOk can therefore still mean an open file.
Result CSDFile::openDatabase(const std::string& path, uint32_t fileId, int32_t indexMode, uint32_t openFlags,
                             CSDFile* systemFile) {
    if (isOpen()) closeDatabase();
    fileId_ = fileId;
    // A file that is its own system file stores null instead of a pointer to itself.
    systemFile_ = systemFile == this ? nullptr : systemFile;
    indexMode_ = indexMode;
    Result r = openContainer(path, openFlags);
    if (r != kOk) return r;
    Parts& p = *parts_;
    const bool tolerate = (openFlags & kOpenTolerateWarnings) != 0;
    const Result fewer = version() == kVersion2 ? kFewerTreesVersion2 : kFewerTreesVersion1;

    Result remembered = kOk;
    r = p.store.open();
    // With the tolerate flag both record-number conditions are dropped. Without it, a high number
    // is remembered as a warning, while an exhausted one stays in r and fails the opening.
    if (r == kRecordNumberHigh || r == kRecordNumberExhausted) {
        if (tolerate) {
            r = kOk;
        } else if (r == kRecordNumberHigh) {
            remembered = r;
            r = kOk;
        }
    }
    if (r == kOk) r = p.icons.open();
    if (r == kOk) r = p.attribs.open();
    if (r == kOk) r = p.flags.open();
    if (r == kOk) r = p.recordIds.Open(version());

    Result result = remembered;
    bool done = r != kOk;
    if (!done && p.attribTree.Open(version()) != kOk) {
        // The file stays usable without its attribute tree if the caller tolerates that or asked
        // for mode 1; the mode is then lowered to 1 and the remaining trees are skipped.
        if (tolerate || indexMode_ == 1) {
            indexMode_ = 1;
            result = fewer;
        } else {
            r = kTreeOpenFailed;
        }
        done = true;
    }
    // Here only the index mode decides; the tolerate flag does not help.
    if (!done && p.positions.Open(version()) != kOk) {
        // A file made with the record-id and attribute trees only.
        if (indexMode_ == 2 || indexMode_ == 1) result = fewer;
        else r = kTreeOpenFailed;
        done = true;
    }
    if (!done) {
        if (version() == kVersion1) {
            for (IndexTree* t : {static_cast<IndexTree*>(&p.name1), static_cast<IndexTree*>(&p.reading1),
                                 static_cast<IndexTree*>(&p.keyword1)}) {
                if (r == kOk && t->Open(version()) != kOk) r = kTreeOpenFailed;
            }
            if (r == kOk) result = kOpenedVersion1;
        } else {
            for (IndexTree* t : {static_cast<IndexTree*>(&p.name2), static_cast<IndexTree*>(&p.reading2),
                                 static_cast<IndexTree*>(&p.keyword2), static_cast<IndexTree*>(&p.boxes)}) {
                if (r == kOk && t->Open(version()) != kOk) r = kTreeOpenFailed;
            }
            const uint64_t freePages = freePageCount();
            // Advises compaction above 256 free pages and above half of all pages. Of 1000 pages,
            // 600 free qualify (6000 > 5000) but 500 do not; 210 free of 400 fail the first test.
            if (r == kOk && freePages > 256 && freePages * 10 > (uint64_t(header().pageCount) * 10) / 2 && !tolerate)
                result = kCompactionAdvised;
        }
    }
    if (r != kOk) {
        closeParts();
        closeContainer();
        return r;
    }
    openResult_ = result;
    return result;
}

// Cleans up after a failed opening: nothing is saved, and the trees' close results are ignored.
void CSDFile::closeParts() {
    Parts& p = *parts_;
    for (IndexTree* t : p.trees) t->Close();
    p.attribs.release();
    p.icons.release();
    p.flags.release();
}

// Runs every closing step even after one fails and returns the first error. A read-only handle
// skips closing the store and saving the flags. The container goes last, after the components that
// use it.
Result CSDFile::closeDatabase() {
    if (!isOpen()) return kOk;
    Parts& p = *parts_;
    Result first = isReadOnlyHandle() ? kOk : p.store.close();
    // The argument is evaluated before the call, so each step runs whatever first already holds.
    auto keep = [&first](Result r) {
        if (first == kOk) first = r;
    };
    p.attribs.release();
    p.icons.release();
    if (!isReadOnlyHandle()) keep(p.flags.save());
    p.flags.release();
    for (IndexTree* t : p.trees) keep(t->Close());
    keep(closeContainer());
    return first;
}

}  // namespace poiengine
