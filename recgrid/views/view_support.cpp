/*
 * Shared helpers that turn icons into square images, query results into parallel row arrays, and
 * pasted spot objects into stored records. The readListData overloads lead to two templates, one
 * reading a given number of rows and one reading them all, so spots and figures take the same
 * path. storePasted prepares and stores one object; storePastedInOneUnit loops over it inside a
 * single unit of the engine and turns the outcome into a message.
 */
#include "recgrid/views/view_support.h"

#include "recgrid/engine/dbm_engine.h"
#include "recgrid/engine/recgrid_ids.h"
#include "recgrid/engine/store_refusal.h"

#include "platform/art/art.h"
#include "platform/com/gui/icon.h"
#include "platform/com/safearray.h"
#include "reclib/attrib_table.h"
#include "reclib/object_query.h"
#include "reclib/spot_query.h"

#include <QDropEvent>


#include <exception>

namespace recgrid {

namespace {
// The type images are drawn on this grid and scaled to the side asked for.
}  // namespace

QImage blankImage(int side) {
    QImage image(side, side, QImage::Format_ARGB32);
    // A QImage made from a size has uninitialised pixels, so without the fill stray memory would
    // show.
    image.fill(Qt::transparent);
    return image;
}

QImage objectTypeImage(int index, int side) {
    // Icons 800 to 809, in bit order.
    static const char* const pictures[10] = {
        "controls/object-rectangle", "controls/object-circle",  "controls/object-line",
        "controls/object-polygon",   "controls/object-track",   "controls/object-arrow-text",
        "controls/object-text",      "controls/object-picture", "controls/object-picture-fixed",
        "controls/object-route"};
    if (index < 0 || index >= 10) return blankImage(side);
    return art::picture(pictures[index], side, side).convertToFormat(QImage::Format_ARGB32);
}

QImage scaledIcon(const QImage& image, int side) {
    if (image.isNull()) return blankImage(side);
    return image.convertToFormat(QImage::Format_ARGB32)
        .scaled(side, side, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

void appendKindIcons(std::vector<QImage>& images, reclib::CAttribTable& kinds, int side) {
    uint32_t count = 0;
    kinds.GetAttribNum(count);
    for (uint32_t i = 0; i < count; ++i) {
        int32_t iconId = 0;
        kinds.GetAttribIcon(i, iconId);
        com::IconHandle icon;
        QSize size;
        kinds.GetIconTable().GetIconHandle(iconId, icon, size);
        // A null icon still adds a blank image, so kind i sits at the size the vector had on entry
        // plus i.
        images.push_back(scaledIcon(icon.image(), side));
    }
}

namespace {
template <class Query>
ListData readRows(Query& query, int32_t count) {
    ListData rows;
    // This must come before the cast, where a count of -1 would turn into a huge size.
    if (count <= 0) return rows;
    const auto n = static_cast<size_t>(count);
    // The query gets raw pointers and cannot grow the vectors, so all four are sized beforehand.
    rows.ids.resize(n);
    rows.names.resize(n);
    rows.kinds.resize(n);
    rows.locks.resize(n);
    query.GetTKListData(static_cast<uint32_t>(n), rows.ids.data(), rows.names.data(), rows.kinds.data(),
                        rows.locks.data(), nullptr, nullptr);
    return rows;
}

template <class Query>
ListData readAllRows(Query& query) {
    reclib::CRecordQuery::ListRowData read;
    query.GetTKListRows(read);
    ListData rows;
    rows.ids = std::move(read.ids);
    rows.names = std::move(read.names);
    rows.kinds = std::move(read.kinds);
    rows.locks = std::move(read.lockFlags);
    return rows;
}
}  // namespace

ListData readListData(reclib::CSpotQuery& query, int32_t count) { return readRows(query, count); }
ListData readListData(reclib::CObjectQuery& query, int32_t count) { return readRows(query, count); }
ListData readListData(reclib::CSpotQuery& query) { return readAllRows(query); }
ListData readListData(reclib::CObjectQuery& query) { return readAllRows(query); }

int32_t int32Property(com::IDispatch* spot, com::DISPID id, int32_t fallback) {
    try {
        return com::getProperty(spot, id).toInt32();
    } catch (const std::exception&) { return fallback; }
}

// Either bit is enough, so 8, 16 and 24 all count. An attribute that cannot be read falls back to
// 0 and makes the object no record.
bool isDatabaseRecord(com::IDispatch* spot) { return (int32Property(spot, spotobj::Attribute, 0) & (8 | 16)) != 0; }

bool storePasted(const com::Ptr<com::IDispatch>& spot, int32_t kind) {
    if (!spot || !isDatabaseRecord(spot.get())) return true;
    try {
        // An unreadable type becomes -1, so the object is not treated as a spot and goes straight
        // to the unlock step.
        if (int32Property(spot.get(), spotobj::Type, -1) == 0) {
            // A spot needs a kind to belong to; without one it is not stored.
            if (kind == 0) return true;
            // The kind is the first of the spot's user data, whatever else it holds.
            com::Variant userData = com::getProperty(spot.get(), spotobj::UserData);
            // This new array serves when the spot has no user data or data of another shape;
            // otherwise a non-empty copy replaces it, so the entries after the first are kept.
            com::SafeArray array(com::VT_VARIANT, 1);
            if (userData.type() == (com::VT_ARRAY | com::VT_VARIANT) && userData.parray) {
                com::SafeArray held = com::SafeArray::copyOf(userData.parray);
                if (held.size() > 0) array = std::move(held);
            }
            // The first element is found through the lower bound, as a SAFEARRAY need not start at
            // 0.
            array.set(array.lowerBound(), com::Variant(kind));
            com::putProperty(spot.get(), spotobj::UserData, com::Variant(std::move(array)));
        }
        com::putProperty(spot.get(), spotobj::Lock, com::Variant(false));
    } catch (const std::exception&) {
        return true;
    }
    return CDBMEngine::instance().StoreSpotObject(1, true, spot.get());
}

std::string storePastedInOneUnit(QWidget* owner, const std::vector<com::Ptr<com::IDispatch>>& spots, int32_t kind) {
    CDBMEngine& engine = CDBMEngine::instance();
    bool refused = false;
    std::string failure;
    const auto outcome = engine.RunAsOneUnit(
        owner, spots.size(),
        [&](const CDBMEngine::UnitStep& step) {
            for (size_t n = 0; n < spots.size(); ++n) {
                if (!storePasted(spots[n], kind)) refused = true;
                // step hears of progress once per full batch, as the count of spots done, and ends
                // the loop by answering false. A refused spot does not end it: the rest are still
                // tried.
                if ((n + 1) % reclib::CLinkedRecordTable::kDeleteBatch == 0 && !step(n + 1)) return;
            }
        },
        kPastedNotStoredMessage, failure);
    // A failure of the unit goes before single refusals. An outcome other than Failed or Done
    // gives an empty text, even if a spot was refused.
    if (outcome == CDBMEngine::UnitOutcome::Failed) return failure;
    if (outcome == CDBMEngine::UnitOutcome::Done && refused) return NotStoredMessage(engine, kPastedNotStoredMessage);
    return {};
}

void answerDrop(QDropEvent* event, Qt::DropAction action) {
    if (action == Qt::IgnoreAction) {
        event->ignore();
        return;
    }
    // accept() alone would leave the proposed action in force, so the chosen one is set first.
    event->setDropAction(action);
    event->accept();
}

}  // namespace recgrid
