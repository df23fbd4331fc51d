/*
 * Draws a road line and writes it as exchange records, taking the look from the points. forEachRun
 * cuts the point array into runs of one look and passes them to a callback: DrawImage strokes a
 * run with its own pen, WriteVexil clips it and writes the visible pieces. Chevrons for one-way
 * segments go on after the line. They depend on a profile setting that is cached behind a mutex
 * and read again after a reset.
 */
#include "geostore/shapes/road_polyline.h"

#include "geostore/model/mom_tag.h"
#include "geostore/shapes/road_point.h"
#include "geostore/shapes/vexil_record.h"
#include "platform/framework/little_endian.h"
#include "platform/profile/app_profile.h"

#include <functional>
#include <mutex>
#include <optional>

using geostore::kMomVersion10;
using framework::tagLE;

namespace {
// An empty value means the profile has not been read yet, so a stored 0 still counts as read.
struct LinkAllSetting {
    std::mutex mutex;
    std::optional<int32_t> value;
};
LinkAllSetting& linkAllSetting() {
    static LinkAllSetting s;
    return s;
}
int32_t trafficLinkAll() {
    LinkAllSetting& s = linkAllSetting();
    std::lock_guard lock(s.mutex);
    if (!s.value) s.value = profile::GetProfileInt("Pavo", "TrafficLinkAll", 0);
    return *s.value;
}

struct RunKey {
    int32_t width;
    int dashed;
    int32_t colour;
    bool operator==(const RunKey&) const = default;
};

// An array sharing some of the road's points.
com::Ptr<CMomPointArray> runArray(const CMomPointArray* points, int32_t first, int32_t count) {
    auto run = com::make<CMomPointArray>();
    for (int32_t i = first; i < first + count; ++i) run->Add(com::Ptr<CMomPoint>(points->GetAt(i)));
    return run;
}
}  // namespace

void geostore::ResetTrafficLinkAllSetting() {
    LinkAllSetting& s = linkAllSetting();
    std::lock_guard lock(s.mutex);
    s.value.reset();
}

GEOSTORE_IUNKNOWN_MEMBERS_IMPL(CMomRoadPolyline)

uint32_t CMomRoadPolyline::GetStaticName() { return tagLE("OBRP"); }
uint32_t CMomRoadPolyline::GetMomName() const { return GetStaticName(); }
CMomObject* CMomRoadPolyline::CreateObject() { return new CMomRoadPolyline(); }
CMomObject* CMomRoadPolyline::Clone() const { return new CMomRoadPolyline(*this); }

int32_t CMomRoadPolyline::RoadColorCode(int32_t type, bool paid) {
    // Only types 2 to 6 have toll colours: type 3 gives 19 free and 27 paid, while type 7 gives 23
    // either way.
    if (type >= 2 && type <= 6) return 16 + type + (paid ? 8 : 0);
    switch (type) {
    case 7: return 23;
    case 8: return 24;
    case 9: return 25;
    case 15: return 31;
    default: return 17;
    }
}

int CMomRoadPolyline::VexilRoadID(int32_t type, int) {
    switch (type) {
    case 2: return 1;
    case 3:
    case 4: return 2;
    case 5: return 3;
    case 8: return 5;
    case 9: return 6;
    default: return 4;
    }
}

// Gives null for a point of another class, so callers test the result; the index is not checked
// here.
const CMomRoadPoint256* CMomRoadPolyline::roadPoint(int32_t index) const {
    return dynamic_cast<const CMomRoadPoint256*>(points_->GetAt(index));
}

namespace {
// Splits the road into stretches of one look and hands each (first index, count, key) on (not "emit": Qt defines that word away).
template <class Emit>
void forEachRun(const CMomPointArray* points, int32_t s, CMomGraphic* g, Emit&& deliver) {
    const int32_t n = points ? points->GetSize() : 0;
    if (n < 2) return;
    auto keyOf = [&](int32_t i) {
        const auto* p = dynamic_cast<const CMomRoadPoint256*>(points->GetAt(i));
        if (!p) return RunKey{g->GetRoadWidth(s, 3000), 0, 17};
        // The key holds the width as drawn at scale s, so points with different stored widths
        // share a run when they come out equally wide.
        return RunKey{g->GetRoadWidth(s, p->GetRoadWidth()), p->IsDashed(),
                      CMomRoadPolyline::RoadColorCode(p->GetRoadType(), p->IsPaid() != 0)};
    };
    const auto* p0 = dynamic_cast<const CMomRoadPoint256*>(points->GetAt(0));
    const bool dummy = p0 && p0->GetRoadType() == CMomRoadPoint256::dummy;
    int32_t first = 0;
    RunKey key = keyOf(0);
    for (int32_t i = 1; i < n; ++i) {
        const RunKey k = keyOf(i);
        if (k == key) continue;
        // Point i belongs to both runs, so the line has no gap: looks A A B B B give (0, 3, A)
        // here and (2, 3, B) after the loop.
        if (!dummy) deliver(first, i - first + 1, key);
        first = i;
        key = k;
    }
    // When the look changes at the last point, one point is left over and dropped; the run before
    // already ends on it.
    if (n - first >= 2) deliver(first, n - first, key);
}
}  // namespace

int CMomRoadPolyline::DrawImage(int32_t s, CMomGraphic* g) {
    if (!g) return 1;
    forEachRun(points_.get(), s, g, [&](int32_t first, int32_t n, const RunKey& key) {
        CPenSelect pen(g, g->CreatePen(key.dashed ? 2 : 0, key.width, g->GetColorFromCode(key.colour)));
        // The gaps between dashes must let the map show through; the old mode is put back after
        // the line, and a solid run leaves it untouched.
        const int mode = key.dashed ? g->SetBkMode(geostore::kTransparent) : g->GetBkMode();
        g->PolylinePart(s, points_.get(), first, n);
        if (key.dashed) g->SetBkMode(mode);
    });
    if (count() >= 2 && g->IsDrawTrafficDirection(s)) DrawTrafficDirection(s, g, nullptr, 0, 0);
    return 1;
}

int CMomRoadPolyline::DrawTrafficDirection(int32_t s, CMomGraphic* g, MomDrawContinue, intptr_t, intptr_t) {
    if (!g || count() < 2) return 1;
    const bool all = trafficLinkAll() != 0;
    const MomExtent chevron = g->GetTrafficDirectionSize();
    CPenSelect pen(g, g->CreatePen(0, 2, 0x020000FF));
    for (int32_t i = 0; i + 1 < count(); ++i) {
        const auto* p = roadPoint(i);
        if (!p) continue;
        if (!all && p->GetTrafficLink() != 0 && p->GetTrafficLink() != 1) continue;
        const int direction = p->GetTrafficDirection(0);
        if (direction != 1 && direction != 2) continue;
        const CMomPoint* q = points_->GetAt(i + 1);
        const CMomLometricPoint m((p->GetLometricX(s) + q->GetLometricX(s)) / 2,
                                  (p->GetLometricY(s) + q->GetLometricY(s)) / 2);
        const int angle = p->GetAngle(s, q);
        // Before rotation the arms trail at -cx for direction 1, so the tip points along +x;
        // direction 2 is the mirror image.
        const int32_t cx = direction == 1 ? -chevron.cx : chevron.cx;
        CMomLometricPoint a(cx, chevron.cy), b(cx, -chevron.cy);
        // The angle is in tenths of a degree: 450 turns the arms by 45 degrees.
        a.RotateDegree(angle / 10.0);
        b.RotateDegree(angle / 10.0);
        auto line = com::make<CMomPointArray>();
        line->Add(new CMomLometricPoint(a.x + m.x, a.y + m.y));
        line->Add(new CMomLometricPoint(m.x, m.y));
        line->Add(new CMomLometricPoint(b.x + m.x, b.y + m.y));
        g->Polyline(s, line.get());
    }
    return 1;
}

void CMomRoadPolyline::WriteVexil(int32_t s, CMomGraphic* g, framework::ByteStream* file, const CMomRectangle* clip) {
    if (!g || count() < 2) return;
    const auto* p0 = roadPoint(0);
    const int identifier = VexilRoadID(p0 ? p0->GetRoadType() : 0, 0);
    forEachRun(points_.get(), s, g, [&](int32_t runFirst, int32_t runCount, const RunKey&) {
        auto run = runArray(points_.get(), runFirst, runCount);
        int32_t first = 0;
        while (first < runCount) {
            int32_t n = runCount - first;
            if (!run->ClipRect(s, clip, first, n) || n <= 0) break;
            std::vector<MomPt> device;
            // first counts within the run, so runFirst brings it back to the road's index: run
            // start 10 and piece start 2 read road point 12.
            for (int32_t i = first; i < first + n && i < runCount; ++i) device.push_back(devicePoint(s, g, runFirst + i));
            geostore::vexil::writePoints(file, 1, identifier, device);
            // A piece of one point would not move first on, and the loop would not end.
            if (n <= 1) break;
            // Restarts on the piece's last point, because the segment that starts there is still
            // to be tested: first 2 with n 3 goes on from 4.
            first += n - 1;
        }
    });
}

// Kept apart from Serialize because CMomRoute::Serialize calls it after writing or reading its own
// fields.
void CMomRoadPolyline::serializeRoadPolylineLevel(framework::Archive& ar) {
    serializeBareLevel(ar, kMomVersion10, [&] { serializePolylineLevel(ar); });
}

void CMomRoadPolyline::Serialize(framework::Archive& ar) { serializeRoadPolylineLevel(ar); }
