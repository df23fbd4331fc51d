#pragma once
// Map units for scripts and clients: the MomUnit object wrapping a unit code, and a list of unit
// codes that fills itself with the ancestors and descendants of a unit that a source holds.
//
// A MomUnit keeps the unit code and three properties: Longitude, Latitude (1/256 arc-second) and
// Scale (a real scale). Whenever the code changes (construction, assignment, MoveUnit,
// ChangeScale) the properties follow it: Longitude and Latitude become its south-west corner,
// Scale the real scale of its level. Setting a property works the other way: the code becomes the
// unit that holds (Longitude, Latitude) at the level serving Scale, the position stays as set and
// Scale snaps to the real scale of that level (30000 reads back as 50000).
#include "geostore/geometry/tk_point.h"
#include "geostore/model/cmd_target.h"
#include "geostore/unit_code.h"
#include "geostore_export.h"

#include <cstdint>
#include <list>
#include <optional>

class CMomIO;
class CMomUnitCode;

// The custom interface of a MomUnit.
struct IMomUnitCode : com::IUnknown {
    static constexpr com::IID iid = com::guid("{68D035C0-5616-11D1-B92C-008029E4B5DD}");
    // The unit x, unit y and scale mask; E_FAIL when any pointer is null.
    virtual com::HRESULT GetMember(int32_t* unitX, int32_t* unitY, uint32_t* maskedScale) = 0;
};

constexpr com::IID DIID_IMomUnit = com::guid("{637B54E2-5875-11D1-B92C-008029E4B5DD}");
constexpr com::CLSID CLSID_MomUnit = com::guid("{B5015582-5870-11D1-B92C-008029E4B5DD}");

// IMomUnitCode over the owning object's unit code.
class GEOSTORE_EXPORT XMomUnit : public IMomUnitCode {
public:
    using interface_type = IMomUnitCode;
    com::HRESULT GetMember(int32_t* unitX, int32_t* unitY, uint32_t* maskedScale) override;

protected:
    virtual const CTKUnitCode& unitCodeOf() const = 0;
};

class GEOSTORE_EXPORT CMomUnitCode : public com::Derive<CMomUnitCode, CPersistStreamCmdTarget, XMomUnit> {
    GEOSTORE_IUNKNOWN_MEMBERS
public:
    static constexpr com::ClassInfo classInfo{.clsid = CLSID_MomUnit,
                                              .name = "MomUnit",
                                              .interfaceName = "IMomUnit",
                                              .progId = "lumvix.Mom.UnitCode",
                                              .versionIndependentProgId = "lumvix.Mom.UnitCode",
                                              .description = "MomUnit"};

    // A zero unit code, with the properties at Tokyo (139°42'53"E 35°37'47"N) and 1:100,000.
    CMomUnitCode() = default;
    // The unit holding the point at the scale mask.
    CMomUnitCode(const CTKPoint256& point, uint32_t scaleMask);
    explicit CMomUnitCode(const CTKUnitCode& code);
    CMomUnitCode(const CMomUnitCode& o);
    CMomUnitCode& operator=(const CMomUnitCode& o);
    // Same unit x, unit y and scale mask; the properties are not compared.
    bool operator==(const CMomUnitCode& o) const { return m_code == o.m_code; }
    bool operator!=(const CMomUnitCode& o) const { return !(*this == o); }

    const com::IID& GetDispatchIID() const override { return DIID_IMomUnit; }

    const CTKUnitCode& GetUnitCode() const { return m_code; }

    // Automation members.
    int32_t GetLongitude() const { return m_lLongitude; }
    void SetLongitude(int32_t longitude);
    int32_t GetLatitude() const { return m_lLatitude; }
    void SetLatitude(int32_t latitude);
    int32_t GetScale() const { return m_lScale; }
    // A Scale of 0 raises the dispatch exception (code 3) and changes nothing.
    void SetScale(int32_t realScale);
    // Moves the unit by whole units east and north.
    void MoveUnit(int32_t dx, int32_t dy);
    // The unit at the level serving the real scale: the containing one when coarser, the one at
    // the same south-west corner when finer.
    void ChangeScale(int32_t realScale);
    // New objects (the caller owns the reference); this one is unchanged.
    com::Ptr<com::IDispatch> GetMovedUnit(int32_t dx, int32_t dy) const;
    com::Ptr<com::IDispatch> GetNewScale(int32_t realScale) const;

    static constexpr auto members =
        com::members(com::property(1, "Longitude", &CMomUnitCode::GetLongitude, &CMomUnitCode::SetLongitude),
                     com::property(2, "Latitude", &CMomUnitCode::GetLatitude, &CMomUnitCode::SetLatitude),
                     com::property(3, "Scale", &CMomUnitCode::GetScale, &CMomUnitCode::SetScale),
                     com::method(4, "MoveUnit", &CMomUnitCode::MoveUnit),
                     com::method(5, "ChangeScale", &CMomUnitCode::ChangeScale),
                     com::method(6, "GetMovedUnit", &CMomUnitCode::GetMovedUnit),
                     com::method(7, "GetNewScale", &CMomUnitCode::GetNewScale));

    static constexpr int32_t kDefaultLongitude = 128761088;
    static constexpr int32_t kDefaultLatitude = 32836352;
    static constexpr int32_t kDefaultScale = 100000;

protected:
    const CTKUnitCode& unitCodeOf() const override { return m_code; }
    // Run after a client stored the property.
    virtual void OnPositionChanged();
    virtual void OnScaleChanged(int32_t previous);

private:
    // Properties from the code: its corner and its level's real scale.
    void deriveProperties();
    // The code from the properties: the unit holding the position at the level serving Scale.
    void locate();

    CTKUnitCode m_code;
    int32_t m_lLongitude = kDefaultLongitude;
    int32_t m_lLatitude = kDefaultLatitude;
    int32_t m_lScale = kDefaultScale;
};

// Nonzero to go on. Asked with the owner's value and the number of codes listed so far.
using UnitCodeContinue = int (*)(intptr_t lParam, int32_t count);

// A list of unit codes without duplicates, none coarser than level 2. The list owns its codes:
// each holds one reference of the list, given back by RemoveAll and the destructor.
class GEOSTORE_EXPORT CMomUnitCodeList {
public:
    using Position = std::list<CMomUnitCode*>::iterator;

    CMomUnitCodeList() = default;
    CMomUnitCodeList(const CMomUnitCodeList&) = delete;
    CMomUnitCodeList& operator=(const CMomUnitCodeList&) = delete;
    virtual ~CMomUnitCodeList();

    // The first code equal to the given one; nothing when none is.
    std::optional<Position> Find(const CMomUnitCode* code);
    // Nothing, adding nothing, for a null code, a code already listed or a code coarser than level
    // 2 (mask below 0x100000); else the list takes over the caller's reference.
    std::optional<Position> AddHead(CMomUnitCode* code);
    std::optional<Position> AddTail(CMomUnitCode* code);
    // Removes the codes from the tail, giving back the list's reference on each.
    void RemoveAll();

    // Lists the ancestors of the code four, eight, ... levels coarser down to level 2, each at the
    // head, where the source has data at their corner (every level when no source is given).
    // False only when the continue callback stops it; true at once when an ancestor is listed.
    bool AddParent(const CMomUnitCode* code, CMomIO* source);
    // Lists the descendants four, eight, ... levels finer, at the tail, column by column, where
    // the source has data at their corner (every level when no source is given). False only when
    // the continue callback stops it.
    bool AddChild(const CMomUnitCode* code, CMomIO* source);

    int32_t GetCount() const { return static_cast<int32_t>(codes_.size()); }
    bool IsEmpty() const { return codes_.empty(); }
    const std::list<CMomUnitCode*>& GetCodes() const { return codes_; }

    // Set directly by the owner.
    intptr_t m_lParam = 0;
    UnitCodeContinue m_pfnContinue = &alwaysContinue;

    // Codes with a smaller mask (levels 0 and 1) are refused.
    static constexpr uint32_t kCoarsestMask = 0x100000;

private:
    static int alwaysContinue(intptr_t, int32_t) { return 1; }
    bool proceed() const;
    bool accepts(const CMomUnitCode* code);
    // Which scale masks have data at the corner of the code.
    static uint32_t levelsAt(const CTKUnitCode& code, CMomIO* source);

    std::list<CMomUnitCode*> codes_;
};
