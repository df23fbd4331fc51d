/*
 * Keeps a map unit in two forms, a unit code and the Longitude, Latitude and Scale that scripts
 * see, and builds lists of related units. Changes to the code flow to the properties through
 * deriveProperties; changes to a property flow back through locate, which leaves the position
 * alone. The list walks from one unit to coarser or finer ones in steps of four levels, asks the
 * source whether each has data, and owns a reference on each code it accepts.
 */
#include "geostore/unit/mom_unit_code.h"

#include "geostore/scale_level.h"
#include "geostore/unit/mom_io.h"

#include "platform/com/exceptions.h"

using namespace com;

GEOSTORE_IUNKNOWN_MEMBERS_IMPL(CMomUnitCode)

namespace {
// The automation error code a Scale of 0 raises.
constexpr uint16_t kBadScaleCode = 3;
}  // namespace

// ---- IMomUnitCode ---------------------------------------------------------------------------------

HRESULT XMomUnit::GetMember(int32_t* unitX, int32_t* unitY, uint32_t* maskedScale) {
    // Checked before the first write, so a failed call leaves all three outputs untouched.
    if (!unitX || !unitY || !maskedScale) return E_FAIL;
    const CTKUnitCode& code = unitCodeOf();
    *unitX = code.x;
    *unitY = code.y;
    *maskedScale = code.mask;
    return S_OK;
}

// ---- CMomUnitCode ---------------------------------------------------------------------------------

CMomUnitCode::CMomUnitCode(const CTKPoint256& point, uint32_t scaleMask) : m_code(point, scaleMask) {
    deriveProperties();
}

CMomUnitCode::CMomUnitCode(const CTKUnitCode& code) : m_code(code) { deriveProperties(); }

// The properties are derived anew, not copied: a position set off the corner in the original reads
// as the corner in the copy.
CMomUnitCode::CMomUnitCode(const CMomUnitCode& o) : Derive(), m_code(o.m_code) { deriveProperties(); }

CMomUnitCode& CMomUnitCode::operator=(const CMomUnitCode& o) {
    m_code = o.m_code;
    deriveProperties();
    return *this;
}

void CMomUnitCode::deriveProperties() {
    const CTKPoint256 corner = m_code.opGetCorner();
    m_lLongitude = corner.x;
    m_lLatitude = corner.y;
    m_lScale = GetMomScale(m_code.mask);
}

void CMomUnitCode::locate() {
    // Must run before Scale is overwritten, since the level is chosen from the value the client
    // set. With 30000 the code gets the 50000 level, and the next line makes Scale read 50000.
    m_code = CTKUnitCode(CTKPoint256(m_lLongitude, m_lLatitude), GetTorvekScale(m_lScale));
    m_lScale = GetMomScale(m_code.mask);
}

void CMomUnitCode::SetLongitude(int32_t longitude) {
    m_lLongitude = longitude;
    OnPositionChanged();
}

void CMomUnitCode::SetLatitude(int32_t latitude) {
    m_lLatitude = latitude;
    OnPositionChanged();
}

void CMomUnitCode::SetScale(int32_t realScale) {
    // Kept because the new value is stored before the hook runs, and the hook needs the old one to
    // undo a refused 0.
    const int32_t previous = m_lScale;
    m_lScale = realScale;
    OnScaleChanged(previous);
}

void CMomUnitCode::OnPositionChanged() { locate(); }

void CMomUnitCode::OnScaleChanged(int32_t previous) {
    if (m_lScale == 0) {
        // A refused value does not stay behind: Scale reads what it read before.
        m_lScale = previous;
        DispatchException e("The scale must not be 0.", kBadScaleCode);
        throw e;
    }
    locate();
}

void CMomUnitCode::MoveUnit(int32_t dx, int32_t dy) {
    m_code.opMoveUnit(dx, dy);
    deriveProperties();
}

void CMomUnitCode::ChangeScale(int32_t realScale) {
    m_code.opChangeScale(GetTorvekScale(realScale));
    deriveProperties();
}

Ptr<IDispatch> CMomUnitCode::GetMovedUnit(int32_t dx, int32_t dy) const {
    auto made = make<CMomUnitCode>(m_code.opGetMovedCode(dx, dy));
    // The returned pointer takes its own reference before the local one gives up its own, so the
    // new object outlives this call.
    return Ptr<IDispatch>(static_cast<IDispatch*>(made.get()));
}

Ptr<IDispatch> CMomUnitCode::GetNewScale(int32_t realScale) const {
    auto made = make<CMomUnitCode>(m_code.opGetNewScale(GetTorvekScale(realScale)));
    return Ptr<IDispatch>(static_cast<IDispatch*>(made.get()));
}

// ---- CMomUnitCodeList -----------------------------------------------------------------------------

CMomUnitCodeList::~CMomUnitCodeList() { RemoveAll(); }

std::optional<CMomUnitCodeList::Position> CMomUnitCodeList::Find(const CMomUnitCode* code) {
    if (!code) return std::nullopt;
    for (auto it = codes_.begin(); it != codes_.end(); ++it) {
        // Compares unit x, unit y and mask, not addresses, so another object for the same unit
        // counts as listed.
        if (**it == *code) return it;
    }
    return std::nullopt;
}

bool CMomUnitCodeList::accepts(const CMomUnitCode* code) {
    // The null test must stay first, as the mask test dereferences the code.
    return code && code->GetUnitCode().mask >= kCoarsestMask && !Find(code);
}

std::optional<CMomUnitCodeList::Position> CMomUnitCodeList::AddHead(CMomUnitCode* code) {
    if (!accepts(code)) return std::nullopt;
    // Stored without AddRef: on success the caller's reference becomes the list's. On refusal the
    // caller still owns it and must release it.
    codes_.push_front(code);
    return codes_.begin();
}

std::optional<CMomUnitCodeList::Position> CMomUnitCodeList::AddTail(CMomUnitCode* code) {
    if (!accepts(code)) return std::nullopt;
    codes_.push_back(code);
    return std::prev(codes_.end());
}

void CMomUnitCodeList::RemoveAll() {
    while (!codes_.empty()) {
        CMomUnitCode* code = codes_.back();
        codes_.pop_back();
        code->Release();
    }
}

bool CMomUnitCodeList::proceed() const { return !m_pfnContinue || m_pfnContinue(m_lParam, GetCount()) != 0; }

uint32_t CMomUnitCodeList::levelsAt(const CTKUnitCode& code, CMomIO* source) {
    // All bits set, so the mask test of the callers passes at every level.
    if (!source) return 0xFFFFFFFFu;
    const CTKPoint256 corner = code.opGetCorner();
    return source->GetExistScale(corner.x, corner.y);
}

bool CMomUnitCodeList::AddParent(const CMomUnitCode* code, CMomIO* source) {
    if (!code) return false;
    const CTKUnitCode& start = code->GetUnitCode();
    // Four levels are four bits of the mask. From 0x80000000 the loop visits 0x08000000 and
    // 0x00800000, then stops at 0x00080000, below the limit. The coarsest ancestor ends up first,
    // as each goes in at the head.
    for (uint32_t mask = start.mask >> 4; mask >= kCoarsestMask; mask >>= 4) {
        if (!proceed()) return false;
        const CTKUnitCode parent = start.opGetNewScale(mask);
        if (!(levelsAt(parent, source) & mask)) continue;
        com::Ptr<CMomUnitCode> made = com::Ptr<CMomUnitCode>::adopt(new CMomUnitCode(parent));
        // Refused when listed already, and so are its ancestors.
        if (!AddHead(made.get())) return true;
        made.detach();  // the list took this reference over
    }
    return true;
}

bool CMomUnitCodeList::AddChild(const CMomUnitCode* code, CMomIO* source) {
    if (!code) return false;
    // The shift drops bits past the top: 0x08000000 gives 0x80000000, but 0x10000000 and above
    // give 0, which ends the recursion.
    const uint32_t childMask = code->GetUnitCode().mask << 4;
    if (childMask == 0) return true;
    const CTKUnitCode first = code->GetUnitCode().opGetNewScale(childMask);
    // Four levels halve the side four times, so a unit holds 16 by 16 children, counted from its
    // south-west corner.
    for (int column = 0; column < 16; ++column) {
        for (int row = 0; row < 16; ++row) {
            if (!proceed()) return false;
            const CTKUnitCode child = first.opGetMovedCode(column, row);
            if (!(levelsAt(child, source) & childMask)) continue;
            com::Ptr<CMomUnitCode> made = com::Ptr<CMomUnitCode>::adopt(new CMomUnitCode(child));
            // A child refused as a duplicate is skipped together with its descendants.
            if (!AddTail(made.get())) continue;
            // The list took this reference over; the code stays alive while it is listed.
            if (!AddChild(made.detach(), source)) return false;
        }
    }
    return true;
}
