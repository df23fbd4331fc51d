// The web map-image source: the unit grid of screen pictures, the request URL, the login rounds
// and the picture set.
#include "geofetch/inet/inet_mom_io.h"

#include "geostore/coord_text.h"
#include "geostore/gdi/graphic_handler.h"
#include "geostore/geometry/mom_point.h"
#include "geostore/geometry/mom_rectangle.h"
#include "geostore/geometry/mom_size.h"
#include "geostore/model/mom_set.h"
#include "geostore/mul_div.h"
#include "geostore/scale_level.h"
#include "geostore/shapes/bitmap.h"
#include "geostore/tk_numeric.h"

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>
#include <curl/curl.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// The area the server covers: 122 to 154 degrees east, 20 to 50 degrees north.
constexpr int32_t kAreaWest = 112435200;
constexpr int32_t kAreaSouth = 18432000;
// Both extents are in 1/256 second units, 921600 to a degree: 32 degrees of longitude make
// 29491200 and 30 degrees of latitude make 27648000.
constexpr int32_t kAreaWidth = 29491200;
constexpr int32_t kAreaHeight = 27648000;
constexpr const char* kTitle = "Torvek on Page";
// 0.01 mm per inch.
constexpr int32_t kHimetricPerInch = 2540;
// The status of a server that asks for a login.
constexpr int kAnswer401 = 401;

// Settings common to every source in the process. The mutex is not recursive, so code holding it
// must not call GetReferer or another function that locks it again.
struct SharedState {
    std::mutex lock;
    std::string referer;
    InetCredentialPrompt prompt;
    int dpiX = 96;
    int dpiY = 96;
};

// A function-local static is built on first use, under the language's own initialisation guard, so
// the setters work even before main starts.
SharedState& shared() {
    static SharedState state;
    return state;
}

// The server and secure flag of a URL, for the credentials prompt.
struct UrlParts {
    std::string scheme;
    std::string host;
    std::string port;
};

std::optional<UrlParts> parseUrl(const std::string& url) {
    CURLU* u = curl_url();
    if (!u) return std::nullopt;
    std::optional<UrlParts> parts;
    if (curl_url_set(u, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK) {
        // libcurl allocates each part, so the text is copied before it is freed. On failure the
        // target string keeps its value.
        auto get = [&](CURLUPart what, std::string& out) {
            char* text = nullptr;
            if (curl_url_get(u, what, &text, 0) != CURLUE_OK) return false;
            out = text;
            curl_free(text);
            return true;
        };
        UrlParts p;
        // Scheme and host are required, while the port's result is ignored: with flags 0 libcurl
        // reports a port only when the URL spells one out, so otherwise it stays empty.
        if (get(CURLUPART_SCHEME, p.scheme) && get(CURLUPART_HOST, p.host)) {
            get(CURLUPART_PORT, p.port);
            parts = p;
        }
    }
    curl_url_cleanup(u);
    return parts;
}

}  // namespace

CInetMomIO::CInetMomIO() = default;
CInetMomIO::CInetMomIO(const CInetMomIO& o) : Derive(o) {}
// Assignment leaves the target as it is, with its own session, URL and stop flag.
CInetMomIO& CInetMomIO::operator=(const CInetMomIO&) { return *this; }
CInetMomIO::~CInetMomIO() = default;

void CInetMomIO::SetReferer(const char* referer) {
    std::lock_guard<std::mutex> guard(shared().lock);
    shared().referer = referer ? referer : "";
}

std::string CInetMomIO::GetReferer() {
    std::lock_guard<std::mutex> guard(shared().lock);
    return shared().referer;
}

// The old prompt is handed back so that a host can put it back later.
InetCredentialPrompt CInetMomIO::SetCredentialPrompt(InetCredentialPrompt prompt) {
    std::lock_guard<std::mutex> guard(shared().lock);
    return std::exchange(shared().prompt, std::move(prompt));
}

// Both values are divisors in GetMapUnitSize, so a zero in either leaves the old pair in force.
// They change under one lock, so a reader never sees half of a new pair.
void CInetMomIO::SetScreenResolution(int dotsPerInchX, int dotsPerInchY) {
    if (dotsPerInchX == 0 || dotsPerInchY == 0) return;
    std::lock_guard<std::mutex> guard(shared().lock);
    shared().dpiX = dotsPerInchX;
    shared().dpiY = dotsPerInchY;
}

// With s = 846, c = -1 gives n = -846 and the result -846, while c = 0 gives n = -845, which
// truncates to 0. The 64-bit dividend keeps c - s + 1 from overflowing near the lowest int32_t. A
// size of 0 or less has no grid, so c comes back unchanged.
int32_t CInetMomIO::SnapToUnit(int32_t c, int32_t s) {
    if (s <= 0) return c;
    // Division truncates toward zero; below 1 the dividend is moved so that the result still
    // rounds toward minus infinity.
    const int64_t n = c < 1 ? int64_t(c) - s + 1 : int64_t(c);
    return static_cast<int32_t>((n / s) * s);
}

// Waits for a running request, except while its prompt is open. A change made during the prompt
// applies to the next attempt, because GetFile reads the timeouts on each round.
void CInetMomIO::SetTimeouts(const CInetMomSession::Timeouts& timeouts) {
    std::lock_guard<std::mutex> guard(lock_);
    timeouts_ = timeouts;
}

CInetMomSession::Timeouts CInetMomIO::GetTimeouts() const {
    std::lock_guard<std::mutex> guard(lock_);
    return timeouts_;
}

CMomRectangle CInetMomIO::GetArea() {
    return CMomRectangle(new CMomPoint256(kAreaWest, kAreaSouth), new CMomSize256(kAreaWidth, kAreaHeight), 0);
}

const char* CInetMomIO::GetCopyright(int32_t longitude, int32_t latitude, int32_t realScale) {
    if (!(GetExistScale(longitude, latitude) & GetTorvekScale(realScale))) return nullptr;
    // The C++ answer drops the notice's final full stop; IMomIO keeps it.
    std::string text = momio::kCopyright;
    if (!text.empty() && text.back() == '.') text.pop_back();
    // The returned pointer leads into this member, so it is good only until a later successful
    // call rewrites the text or the source is destroyed.
    copyright_ = text;
    return copyright_.c_str();
}

const char* CInetMomIO::GetTitle() { return kTitle; }

int CInetMomIO::SetMonocrome(bool monochrome) {
    monochrome_ = monochrome;
    return monochrome ? 1 : 0;
}

// Nothing is contacted here: the result only tells whether a Referer is set. The session opens at
// the first Load, and a source that was stopped stays stopped after another Init.
bool CInetMomIO::Init(const char* path) {
    path_ = path ? path : "";
    url_ = path_;
    driveType_ = 1;
    return !GetReferer().empty();
}

// Reads an atomic flag instead of session_, so it answers at once even while Load holds the lock.
bool CInetMomIO::NowUsing() { return open_.load(); }

uint32_t CInetMomIO::GetExistScale(int32_t, int32_t) { return GetReferer().empty() ? 0 : kExistScale; }

// At 96 dots per inch a unit is 846 by 635: 240 pixels are 240 * 2540 / 96 = 6350 hundredths of a
// millimetre, then 635 tenths.
CMomLometricSize CInetMomIO::GetMapUnitSize(int32_t, int32_t, int32_t) {
    int dpiX, dpiY;
    {
        std::lock_guard<std::mutex> guard(shared().lock);
        dpiX = shared().dpiX;
        dpiY = shared().dpiY;
    }
    // The picture's pixels in 0.01 mm at the screen's resolution, then in 0.1 mm.
    const int32_t w = geostore::mulDivOrMinusOne(kPictureWidth, kHimetricPerInch, dpiX) / 10;
    const int32_t h = geostore::mulDivOrMinusOne(kPictureHeight, kHimetricPerInch, dpiY) / 10;
    // A negative resolution would give negative sizes, which SnapToUnit does not snap; the
    // absolute value keeps the grid working.
    return CMomLometricSize(std::abs(w), std::abs(h));
}

// The grid lies in paper units, so each scale has its own. With units of 846 by 635, a point at
// 2000, 2000 belongs to the unit whose origin is 1692, 1905.
CMomLometricPoint CInetMomIO::GetMapUnitOrg(int32_t longitude, int32_t latitude, int32_t realScale) {
    const CMomPoint256 p(longitude, latitude);
    const CMomLometricSize size = GetMapUnitSize(longitude, latitude, realScale);
    return CMomLometricPoint(SnapToUnit(p.GetLometricX(realScale), size.width),
                             SnapToUnit(p.GetLometricY(realScale), size.height));
}

// The point is first reduced to its unit and then to the unit's centre, so all points of one unit
// at one scale ask for the same URL. An origin of 1692 and a width of 846 give the centre 2115.
std::optional<std::string> CInetMomIO::RequestURL(int32_t longitude, int32_t latitude, int32_t realScale) {
    const CMomLometricPoint origin = GetMapUnitOrg(longitude, latitude, realScale);
    const CMomLometricSize size = GetMapUnitSize(longitude, latitude, realScale);
    const CMomLometricPoint centre(origin.x + size.width / 2, origin.y + size.height / 2);
    const std::string lon = geostore::InternalFormatLongitude(centre.Get256X(realScale));
    const std::string lat = geostore::InternalFormatLatitude(centre.Get256Y(realScale));
    const int zoom = GetScaleLevelFromMomScale(realScale);
    std::vector<char> buffer(kMaxUrl);
    // The literal 320,240 must agree with kPictureWidth and kPictureHeight, from which the grid is
    // computed. The last option reads f050 for monochrome and f000 otherwise.
    const int n = std::snprintf(buffer.data(), buffer.size(), "%s?MAP=%s%s&ZM=%d&SZ=320,240&OPT=f0%d0", url_.c_str(),
                                lon.c_str(), lat.c_str(), zoom, monochrome_ ? 5 : 0);
    // A URL that does not fit is refused, never cut.
    if (n < 0 || static_cast<size_t>(n) >= buffer.size()) return std::nullopt;
    return std::string(buffer.data(), static_cast<size_t>(n));
}

std::unique_ptr<CInetMomSession> CInetMomIO::OpenSession() { return CInetMomSession::Open(); }

CMomSet* CInetMomIO::Load(MapDataType type, RasterDataType raster, int32_t longitude, int32_t latitude,
                          int32_t realScale) {
    if (stopped_ || (type != AllData && type != RasterLayer) || raster == NoRaster || url_.empty()) return nullptr;
    const std::optional<std::string> url = RequestURL(longitude, latitude, realScale);
    if (!url) return nullptr;

    std::unique_lock<std::mutex> held(lock_);
    // Checked again because another caller may have cancelled a login while this one waited for
    // the lock.
    if (stopped_) return nullptr;
    // One session serves all later requests of this source. Failing to open it is final, whereas
    // the other failures in this method end only the current call.
    if (!session_) {
        session_ = OpenSession();
        if (!session_) {
            stopped_ = true;
            return nullptr;
        }
        open_ = true;
    }
    const std::optional<UrlParts> parts = parseUrl(*url);
    if (!parts || (parts->scheme != "http" && parts->scheme != "https")) return nullptr;

    const std::optional<std::vector<uint8_t>> body = GetFile(*url, *session_, held);
    if (!body) return nullptr;
    return CreateMomObject(*body, longitude, latitude, GetMomScale(GetTorvekScale(realScale)), raster);
}

std::optional<std::vector<uint8_t>> CInetMomIO::GetFile(const std::string& url, CInetMomSession& session,
                                                        std::unique_lock<std::mutex>& held) {
    const std::optional<UrlParts> parts = parseUrl(url);
    if (!parts) return std::nullopt;
    const std::string referer = GetReferer();
    // Only a Retry answer comes round again; every other branch returns. The number of rounds is
    // therefore up to the prompt.
    for (int attempt = 1;; ++attempt) {
        if (stopped_) return std::nullopt;
        CInetMomSession::Answer answer = session.Get(url, referer, kMaxAnswer, timeouts_);
        if (answer.outcome == CInetMomSession::Outcome::SetupFailed) {
            // The session itself is unusable, as when it could not be opened.
            stopped_ = true;
            return std::nullopt;
        }
        if (answer.outcome != CInetMomSession::Outcome::Answered) return std::nullopt;
        if (answer.status != kAnswer401) {
            if (answer.status == 200) return std::move(answer.body);
            return std::nullopt;
        }

        // The prompt is copied and called outside the shared lock, so it may use the static
        // setters itself, and replacing it meanwhile does not destroy the one being run.
        InetCredentialPrompt prompt;
        {
            std::lock_guard<std::mutex> guard(shared().lock);
            prompt = shared().prompt;
        }
        if (!prompt) return std::nullopt;
        InetCredentialRequest request;
        request.server = parts->port.empty() ? parts->host : parts->host + ":" + parts->port;
        request.realm = answer.realm;
        request.secure = parts->scheme == "https";
        request.attempt = attempt;
        std::string user;
        InetSecret password;
        // Another Load may run on the same session during this gap. The session reference stays
        // valid because session_ is assigned only while it is null. The lock must be back before
        // the session is touched again.
        held.unlock();
        const InetCredentialAnswer said = prompt(request, user, password);
        held.lock();
        switch (said) {
        case InetCredentialAnswer::Retry:
            session.SetCredentials(std::move(user), std::move(password));
            break;
        case InetCredentialAnswer::Cancel:
            stopped_ = true;
            return std::nullopt;
        case InetCredentialAnswer::GiveUp:
        // An answer outside the enumeration counts as GiveUp, so it cannot cause another round.
        default:
            return std::nullopt;
        }
    }
}

bool CInetMomIO::PictureSizeAcceptable(const std::vector<uint8_t>& body) {
    // A few bytes of a compressed picture may claim a huge one; its header is read first, and
    // nothing far larger than the size asked for is decoded.
    QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(body.data()),
                                               static_cast<qsizetype>(body.size()));
    // The byte array shares the body's memory without copying it, so the body has to outlive the
    // buffer and the reader.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QSize size = reader.size();
    // The limits, 640 by 480, are themselves accepted. An invalid size means that the reader could
    // not tell one, and the body is refused.
    if (!size.isValid() || size.width() > kPictureWidth * 2 || size.height() > kPictureHeight * 2) return false;
    // A GIF is decoded to its logical screen, while the reader names the size of its first image:
    // the screen is read here as well.
    if (body.size() >= 10 && std::memcmp(body.data(), "GIF8", 4) == 0) {
        // Width and height are stored low byte first: 0x80 0x02 reads as 128 + 2 * 256 = 640 and
        // passes, 0x81 0x02 reads as 641 and fails. The length check above covers index 9.
        const int screenWidth = body[6] | body[7] << 8;
        const int screenHeight = body[8] | body[9] << 8;
        if (screenWidth > kPictureWidth * 2 || screenHeight > kPictureHeight * 2) return false;
    }
    return true;
}

CMomSet* CInetMomIO::CreateMomObject(const std::vector<uint8_t>& body, int32_t longitude, int32_t latitude,
                                     int32_t realScale, RasterDataType raster) {
    if (body.empty() || body.size() > kMaxAnswer) return nullptr;
    if (!PictureSizeAcceptable(body)) return nullptr;
    const CMomLometricPoint origin = GetMapUnitOrg(longitude, latitude, realScale);
    auto* bitmap = new CMomBitmapHandler();
    // The anchor is the picture's south-west corner; its size is paper size, like the unit grid.
    // What was decoded is measured too: a reader may not have told the size it decodes to.
    const CGraphicHandler* image = nullptr;
    // The order matters: the image is fetched only after a successful load, and measured only when
    // it is not null.
    if (!bitmap->Load(new CMomLometricPoint(origin.x, origin.y), body.data(), static_cast<uint32_t>(body.size()), 0) ||
        !(image = bitmap->GetImage()) || image->GetWidth() > kPictureWidth * 2 || image->GetHeight() > kPictureHeight * 2) {
        bitmap->Release();
        return nullptr;
    }
    auto* set = new CMomMapSet();
    set->AutoDelete(true);
    // The set gets its own copy, so its rectangle is separate from the bitmap's. The Release after
    // SetRect gives up only the reference that Clone returned.
    CMomRectangle* rect = bitmap->GetRect(realScale)->Clone();
    set->SetRect(rect);
    rect->Release();
    // Unlike the rectangle, the bitmap is not released afterwards: its first reference passes to
    // the set.
    set->Add(bitmap);
    set->m_nUpperScale = realScale;
    // The set covers scales down to half of its own, so 12500 gives a lower scale of 6250.
    set->m_nLowerScale = realScale / 2;
    set->m_eRasterType = raster;
    return set;
}

com::HRESULT CInetMomIO::GetArea(int32_t* left, int32_t* top, int32_t* right, int32_t* bottom) {
    return AreaEdges(GetArea(), left, top, right, bottom);
}

GEOSTORE_IUNKNOWN_MEMBERS_IMPL(CInetMomIO)
