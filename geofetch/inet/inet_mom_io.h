#pragma once
// The map-data source that fetches finished map pictures from a web map-image server. For every
// raster request it asks the server for one 320 by 240 pixel picture centred on the requested map
// unit at the requested scale level and hands it back as a map set holding one bitmap:
//
//   GET <base URL>?MAP=<longitude><latitude>&ZM=<level>&SZ=320,240&OPT=f0<m>0
//
// with the coordinate texts of the unit's centre ("E139.45.3.2N35.40.1.5"), the scale level 0..13
// and m = 5 for monochrome pictures, else 0. The request's lines are those of CInetMomSession.
//
// The source works only while a class-wide Referer is set (SetReferer): without one Init fails and
// no level has data. It has no vector layers, no address data and no road network.
//
// A unit is one picture: 320 by 240 pixels of the screen, measured in lometric units (0.1 mm) at
// the screen's resolution (SetScreenResolution; 96 dots per inch unless the host says otherwise).
// Pictures are placed at 1/96 inch per pixel, as every bitmap of the map object model, so another
// resolution leaves gaps or overlaps between them: it is there for tests and for hosts that also
// draw pictures at their own resolution.
//
// A server asking for a login (401) is answered through the host's credentials prompt
// (SetCredentialPrompt): the user may retry with a name and a password, give up this request, or
// cancel, which stops the source for good. A session that cannot be opened or set up also stops
// it; a server that fails or does not answer fails only that request.
//
// Requests pump no event loop: Load blocks its caller until the answer is in or a timeout ends it,
// so a host runs it on a worker thread when it must not wait. Calls on one source are serialised.
#include "geofetch_export.h"
#include "geofetch/inet/inet_session.h"
#include "geofetch/source/mom_io_interface.h"
#include "geostore/unit/mom_io.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class CMomSet;

// What the credentials prompt is told. The password never comes back out of the source.
struct InetCredentialRequest {
    std::string server;  // host name, and port when one is given
    std::string realm;   // the server's name for what is protected; may be empty
    bool secure = false; // https: the password does not cross the network in clear
    int attempt = 1;     // 1 for the first 401 of a request, counting up while the user retries
};

enum class InetCredentialAnswer {
    Retry,   // send the request again with the name and password given
    GiveUp,  // stop asking: this request fails, the source goes on
    Cancel,  // the user cancelled: the source stops for the life of the object
};

// Called on the thread that runs Load; a host with windows hands the question to its GUI thread.
using InetCredentialPrompt =
    std::function<InetCredentialAnswer(const InetCredentialRequest& request, std::string& user, InetSecret& password)>;

class GEOFETCH_EXPORT CInetMomIO : public com::Derive<CInetMomIO, CMomIO, XMomIO> {
    GEOSTORE_IUNKNOWN_MEMBERS
public:
    // The pixel size of one picture, as sent in SZ.
    static constexpr int kPictureWidth = 320;
    static constexpr int kPictureHeight = 240;
    // Limits of the request URL and of the answer body, in bytes.
    static constexpr size_t kMaxUrl = 1024;
    static constexpr size_t kMaxAnswer = 76800;
    // The levels the server serves wherever the point lies: 0 and 2 to 11.
    static constexpr uint32_t kExistScale = 0x3FF40000;
    // Whether the answer's picture header names a size near the one asked for (at most twice
    // each side); read before anything is decoded.
    static bool PictureSizeAcceptable(const std::vector<uint8_t>& body);

    CInetMomIO();
    // Copies carry no state: they are new, unopened sources.
    CInetMomIO(const CInetMomIO&);
    CInetMomIO& operator=(const CInetMomIO&);
    ~CInetMomIO() override;

    // The Referer every internet source sends; null or empty disables them all.
    static void SetReferer(const char* referer);
    static std::string GetReferer();
    // The host's credentials prompt for every source; answers the one it replaces. Without a
    // prompt a login request fails that request (as GiveUp).
    static InetCredentialPrompt SetCredentialPrompt(InetCredentialPrompt prompt);
    // The screen's dots per inch, which set the unit size of every source (not 0).
    static void SetScreenResolution(int dotsPerInchX, int dotsPerInchY);
    // c snapped down to a multiple of s (s > 0), toward minus infinity.
    static int32_t SnapToUnit(int32_t c, int32_t s);

    // Bounds of one request of this source.
    void SetTimeouts(const CInetMomSession::Timeouts& timeouts);
    CInetMomSession::Timeouts GetTimeouts() const;
    // True once the user cancelled a login or the session failed.
    bool IsStopped() const { return stopped_.load(); }
    // The URL Load asks for (nothing when it would exceed kMaxUrl).
    std::optional<std::string> RequestURL(int32_t longitude, int32_t latitude, int32_t realScale);

    CMomRectangle GetArea() override;
    const char* GetCopyright(int32_t longitude, int32_t latitude, int32_t realScale) override;
    const char* GetTitle() override;
    uint32_t GetDriveType() override { return driveType_; }
    const char* GetPathName() override { return path_.c_str(); }
    bool HasMonocrome() override { return true; }
    bool GetMonocrome() override { return monochrome_.load(); }
    int SetMonocrome(bool monochrome) override;
    bool Init(const char* path) override;
    bool NowUsing() override;
    CMomSet* Load(MapDataType type, RasterDataType raster, int32_t longitude, int32_t latitude,
                  int32_t realScale) override;
    CMomLometricPoint GetMapUnitOrg(int32_t longitude, int32_t latitude, int32_t realScale) override;
    CMomLometricSize GetMapUnitSize(int32_t longitude, int32_t latitude, int32_t realScale) override;
    uint32_t GetExistScale(int32_t longitude, int32_t latitude) override;
    int GetExistRaster() override { return 1; }
    uint32_t GetCodepage() override { return kMapCodepage; }
    uint32_t SetCodepage(uint32_t) override { return kMapCodepage; }

    // IMomIO: the area's edges; nothing for cut-outs.
    com::HRESULT GetArea(int32_t* left, int32_t* top, int32_t* right, int32_t* bottom) override;

protected:
    CMomIO& momSource() override { return *this; }
    int32_t momDataType() const override { return momioTorvekOnPage; }

    // A new session; null when none can be had (the source then stops).
    virtual std::unique_ptr<CInetMomSession> OpenSession();
    // The body of a 200 answer to the URL, after any login rounds; nothing otherwise. Called with
    // the source's lock held; the lock is let go while the host's prompt is open, so that a host
    // that asks on its GUI thread can still call the source there.
    std::optional<std::vector<uint8_t>> GetFile(const std::string& url, CInetMomSession& session,
                                                std::unique_lock<std::mutex>& held);
    // The answer as a set of one bitmap anchored at the unit's origin; null when it does not load.
    CMomSet* CreateMomObject(const std::vector<uint8_t>& body, int32_t longitude, int32_t latitude,
                             int32_t realScale, RasterDataType raster);

private:
    uint32_t driveType_ = 0;
    std::string path_;
    std::string url_;
    std::atomic<bool> monochrome_{false};
    std::atomic<bool> stopped_{false};
    std::atomic<bool> open_{false};  // the session exists
    std::string copyright_;
    mutable std::mutex lock_;  // one request at a time; guards the session and the timeouts
    std::unique_ptr<CInetMomSession> session_;
    CInetMomSession::Timeouts timeouts_;
};
