/*
 * Builds the check-box tree for one import source and turns its ticks back into a selection. Fill
 * clears the old tree, hands over to the filler for the source kind, and on failure empties
 * everything again. The fillers add children under the spot root and record in positions_ which
 * source position each child stands for. GetSelection uses that record and positionCount_ to turn
 * child order into import numbering, so Fill has to run before it.
 */
#include "recgrid/wizards/import_source_tree.h"
#include "recgrid/wizards/source_file.h"
#include "recgrid/wizards/field_match_dialog.h"

#include "recgrid/engine/recgrid_ids.h"
#include "recgrid/exchange/spot_text_format_ids.h"
#include "recgrid/exchange/spot_text_reader.h"
#include "recgrid/export/export_kind_tree.h"
#include "recgrid/import/import_engine.h"
#include "recgrid/spf/spf_reader.h"

#include "platform/com/gui/icon.h"
#include "reclib/mwdb_interface.h"

#include <QApplication>
#include <QPixmap>
#include <QStyle>

#include <fstream>
#include <sstream>

namespace recgrid {

namespace {

// An empty handle gives a null QIcon, so the row is shown without a picture and image() is not
// called.
QIcon iconOf(const com::IconHandle& icon) {
    return icon ? QIcon(QPixmap::fromImage(icon.image())) : QIcon();
}

}  // namespace

// The two output vectors run in parallel, one entry per spot line. They are cleared before the
// file is read, so a failed read leaves both empty.
bool TextSourceLabels(int textFormat, const std::string& path, bool titleRow, std::vector<std::string>& labels,
                      std::vector<bool>& hasChild) {
    labels.clear();
    hasChild.clear();
    std::string bytes;
    if (!readSourceFile(path, bytes)) return false;
    const std::vector<std::string> lines = SplitTextLines(bytes);
    if (textFormat == kTextVersion10 || textFormat == kTextVersion20) {
        for (const std::string& line : VersionedSpotLines(lines)) {
            // The name follows the serial number; a line whose rest holds no TAB has no fields.
            const std::vector<std::string> fields = SplitVersionedSpotLine(line);
            // Skips the first column. Without any TAB, find gives npos, npos + 1 wraps to 0, and
            // rest is the whole line. For "A, TAB, 7, TAB, name, TAB, x" rest starts at 7, and the
            // TAB after name makes the line a child; had the line ended at name, it would not be
            // one.
            const std::string_view rest = std::string_view(line).substr(std::min(line.size(), line.find('\t') + 1));
            const size_t serialEnd = rest.find('\t');
            const bool child = serialEnd != std::string_view::npos &&
                               rest.substr(serialEnd + 1).find('\t') != std::string_view::npos;
            // A line without a child still gets an entry, since the index in these vectors is the
            // import number.
            labels.push_back(child ? fields.front() : std::string());
            hasChild.push_back(child);
        }
        return true;
    }
    // Any format other than comma separated is split at TABs here.
    const char separator = textFormat == kTextCommaSeparated ? ',' : '\t';
    for (const std::string& line : DelimitedSpotLines(lines, titleRow)) {
        // The label is the first column as the user reads it: a quoted one without its quotes and
        // whole, a separator inside the quotes included.
        const bool child = line.find(separator) != std::string::npos;
        const std::vector<std::string> columns = child ? RawDelimitedColumns(line, separator) : std::vector<std::string>{};
        // A line that holds a separator but yields no columns keeps its child, with an empty
        // label; front() on an empty vector would be undefined.
        labels.push_back(columns.empty() ? std::string() : ShownColumnText(columns.front()));
        hasChild.push_back(child);
    }
    return true;
}

CImportSourceTree::CImportSourceTree(QWidget* parent) : CKindCheckTree(parent) {}

// Each call starts from nothing, so a tree can be filled repeatedly. An unknown sourceKind leaves
// read false and ends like an unreadable file.
bool CImportSourceTree::Fill(int sourceKind, int textFormat, const std::string& path, bool titleRow,
                             SpfReader* reader) {
    applying_ = true;
    ClearRoots();
    positions_.clear();
    positionCount_ = 0;
    bool read = false;
    switch (sourceKind) {
    case kImportSourceText: read = fillText(textFormat, path, titleRow); break;
    case kImportSourceOlderDatabase: read = fillOlderDatabase(path, reader); break;
    case kImportSourceSpotDatabase: read = fillSpotDatabase(path); break;
    default: break;
    }
    if (!read) {
        // Nothing of a source that could not be read is offered.
        ClearRoots();
        positions_.clear();
        positionCount_ = 0;
    } else {
        spotRoot_->setExpanded(true);
        setCurrentItem(spotRoot_);
    }
    applying_ = false;
    return read;
}

bool CImportSourceTree::fillText(int textFormat, const std::string& path, bool titleRow) {
    std::vector<std::string> labels;
    std::vector<bool> hasChild;
    // The file is read before the root is added, so a failure here adds nothing to the tree.
    if (!TextSourceLabels(textFormat, path, titleRow, labels, hasChild)) return false;
    spotRoot_ = AddRoot("ｽﾎﾟｯﾄ", true);
    const QIcon line = QApplication::style()->standardIcon(QStyle::SP_FileIcon);
    for (size_t i = 0; i < labels.size(); ++i) {
        // Skipped lines still advance i. With three lines of which the middle one has no
        // separator, positions_ becomes {0, 2} while positionCount_ is 3.
        if (!hasChild[i]) continue;
        spotRoot_->addChild(CheckItem(QString::fromStdString(labels[i]), line));
        positions_.push_back(static_cast<int32_t>(i));
    }
    positionCount_ = static_cast<int32_t>(labels.size());
    return true;
}

// Needs a reader, and AddFile must answer 0. The file stays attached while names and icons are
// fetched and is detached before returning.
bool CImportSourceTree::fillOlderDatabase(const std::string& path, SpfReader* reader) {
    if (!reader || reader->AddFile(path) != 0) return false;
    spotRoot_ = AddRoot("ｽﾎﾟｯﾄ", true);
    const int32_t count = reader->GetKindCount();
    for (int32_t i = 0; i < count; ++i) {
        const std::optional<std::string> name = reader->GetKindName(i);
        // A kind without a name still gets a child, with an empty label, so the children keep
        // matching the kind positions.
        spotRoot_->addChild(CheckItem(QString::fromStdString(name.value_or(std::string())),
                                      iconOf(reader->GetKindIconHandle(i))));
        positions_.push_back(i);
    }
    // A negative count runs no loop above. It is stored as 0 because GetSelection sizes a vector
    // by this value, and a negative one would convert to a huge size.
    positionCount_ = std::max(count, 0);
    reader->CloseFile();
    return true;
}

bool CImportSourceTree::fillSpotDatabase(const std::string& path) {
    reclib::CMwConvert source;
    if (source.OpenDBReadOnly(path) != reclib::kOk) return false;
    spotRoot_ = AddRoot("スポット", true);
    objectRoot_ = AddRoot("図形", true);
    const uint32_t count = AddKinds(source);
    // Each kind has a child here, so child order and position are the same.
    for (uint32_t i = 0; i < count; ++i) positions_.push_back(static_cast<int32_t>(i));
    positionCount_ = static_cast<int32_t>(count);
    AddObjectTypes();
    source.CloseDB();
    return true;
}

// An empty Variant means there is no tree to choose from, which the wizard answers like an empty
// selection.
com::Variant CImportSourceTree::GetSelection() const {
    if (!spotRoot_) return {};
    // Ticks by position: a position without a child is never chosen, not even through the root.
    std::vector<bool> spotTicks(static_cast<size_t>(positionCount_), false);
    for (int i = 0; i < spotRoot_->childCount(); ++i) {
        // A tick on the root counts for each child. With positions_ {0, 2} and positionCount_ 3, a
        // ticked root gives {true, false, true}: position 1 has no child and stays out.
        if (Checked(spotRoot_) || Checked(spotRoot_->child(i)))
            spotTicks[static_cast<size_t>(positions_[static_cast<size_t>(i)])] = true;
    }
    // The spot root's own tick is passed as false because the loop has already spread it over the
    // children; passing it on would also take in positions without a child.
    return KindTreeSelection(spotTicks, false, TicksOf(objectRoot_), Checked(objectRoot_));
}

}  // namespace recgrid
