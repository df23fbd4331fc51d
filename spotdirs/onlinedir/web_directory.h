#pragma once
// The web search directories: TorvekWebDirectory (the product's own spot data) and
// TownPageDirectory (the telephone directory's listings), one implementation that differs only in
// its identity and the search properties it announces. They have nothing to browse: Search posts
// the restriction set to the web service and hands back a result container holding the hits as
// children, from which hosts fetch spot objects.
#include "platform/com/connection.h"
#include "platform/com/type_info.h"
#include "spotdirs/common/directory_classes.h"
#include "spotdirs/common/object_path.h"
#include "spotdirs/common/spot_directory.h"
#include "spotdirs/onlinedir/search_answer.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace onlinedir {

// The product generation this build serves: the App word of every request and the last part of
// the settings key. One generation per build; the older one is not served any more.
inline constexpr std::string_view kProductGeneration = "5.0";
inline constexpr std::string_view kAppWord = "Torvek5";

// The service's address until a deployment names its own in `SearchMethod`; the host is a
// placeholder that never resolves.
inline constexpr std::string_view kBuiltInAddress = "http://spotsearch.torvek.invalid/Torvek/srch-bin/searchspot.cgi";

// Replaces the built-in address (an empty text restores it), so that tests reach their own server
// without a settings key.
void setBuiltInAddressForTesting(std::string address);
std::string builtInAddress();

struct WebSettings {
    std::string searchMethod;       // the whole address, scheme included
    int32_t maxResults = 100;       // RtnNum
    bool deleteTemporaryFile = true;
    std::size_t maxAnswerBytes = kDefaultMaxAnswerBytes;  // MaxAnswerSize, in KB
};

// The settings of one directory ("TorvekWeb", "TownPage") read from HKEY_LOCAL_MACHINE, opened for
// reading only; a missing key, a missing value or one of another type keeps its default.
WebSettings readWebSettings(std::string_view settingsName);
// "Software\Quarrow Corporation\DirectoryServices\<name>Directory\Platform\Torvek\5.0".
std::string settingsKeyPath(std::string_view settingsName);

struct ServerAddress {
    bool secure = false;
    std::string host;
    std::string path;
    int port = 80;
};

// Splits "http://host[:port]/path" (or https) into its parts, escapes decoded; false for any
// other scheme, an empty host, a bad port, or a host or path longer than 1024 characters.
bool splitServerAddress(std::string_view address, ServerAddress& out);

// What one web directory class is.
struct WebIdentity {
    const spotdirs::DirectoryClass& directory;
    std::string_view settingsName;
    std::string_view dataSource;
    std::span<const char* const> searchProperties;
    std::span<const char* const> nameSecondaries;   // after "Name" and "NamePronounce"
    std::span<const char* const> plainPrimaries;    // primaries without secondaries
};

class WebDirectory
    : public com::Derive<WebDirectory, spotdirs::SpotDirectory, spotdir::ISpotSearch, spotdir::IDirectoryServiceInfo,
                         com::ProvideClassInfo>,
      public spotdirs::SearchingSupport<WebDirectory> {
public:
    // ISpotSearching is reached only through OnStartSearching, so QueryInterface never answers it.
    com::HRESULT QueryInterface(com::REFIID riid, void** out) override { return delegateQuery(riid, out); }
    uint32_t AddRef() override { return delegateAddRef(); }
    uint32_t Release() override { return delegateRelease(); }

    // ---- ISpotContainer ----
    com::HRESULT GetProperty(com::BSTR bstrName, com::VARIANT* pValue) override;
    com::HRESULT SetProperty(com::BSTR bstrName, com::VARIANT* pValue) override;
    com::HRESULT get_Count(int32_t* plCount) override;
    com::HRESULT EnumObjectPath(spotdir::OBJECTPATH*** pppObjectPath, int32_t* plCount) override;
    com::HRESULT GetObject(spotdir::OBJECTPATH* pObjectPath, com::IUnknown** ppObject) override;
    com::HRESULT Refresh() override;

    // ---- ISpotCodeInfo: nothing to look up ----
    com::HRESULT GetNameFromCode(com::BSTR bstrCode, com::BSTR* pbstrName) override;
    com::HRESULT GetIconFromCode(com::BSTR bstrCode, com::IconHandle* phIcon) override;

    // ---- ISpotSearch, IDirectoryServiceInfo ----
    com::HRESULT Search(spotdir::RESTRICTIONSET* pRestrictionSet, spotdir::ISpotSearchStatusCallback* pCallback,
                        spotdir::ISpotContainer** ppResult) override;
    com::HRESULT EnumSearchProperty(int32_t* plCount, com::BSTR** ppbstrPropName) override;
    com::HRESULT EnumSecondarySearchProperty(com::BSTR bstrPropName, int32_t* plCount,
                                             com::BSTR** ppbstrSecondaryPropName) override;

    // ---- IConnectionPointContainer: the one point of IConnectServer ----
    com::HRESULT EnumConnectionPoints(com::IEnumConnectionPoints** out) override;
    com::HRESULT FindConnectionPoint(com::REFIID riid, com::IConnectionPoint** out) override;

    const WebSettings& settings() const { return settings_; }
    const std::vector<WebSpotRecord>& records() const { return records_; }
    // The answer file of the last search ("" before one).
    const std::string& temporaryFile() const { return tempFile_; }
    uint32_t status() const { return status_; }

protected:
    explicit WebDirectory(const WebIdentity& identity);
    ~WebDirectory() override;
    // A new object of the same class.
    virtual com::Ptr<WebDirectory> makeSame() const = 0;

private:
    // The course of one search on this (result) container; S_OK or E_FAIL.
    com::HRESULT runCourse(const spotdir::RESTRICTIONSET* set, spotdir::ISpotSearchStatusCallback* callback);
    com::HRESULT fireConnectServer(bool prepare);
    static int onExchangeProgress(void* context, uint32_t progress, uint32_t status, com::BSTR text, bool final);
    const WebSpotRecord* recordById(std::string_view id) const;
    com::HRESULT makeSpotObject(const WebSpotRecord& record, const spotdir::OBJECTPATH& path, com::IUnknown** out);
    void removeTemporaryFile();

    const WebIdentity& identity_;
    WebSettings settings_;
    com::ConnectionPoint connectServer_;
    spotdirs::ObjectPathMap children_;
    std::vector<WebSpotRecord> records_;
    spotdir::ISpotSearchStatusCallback* callback_ = nullptr;  // during a search; not held
    bool completed_ = false;
    uint32_t status_ = 0;
    uint32_t progress_ = 0;
    std::string statusText_;
    std::string errorText_;
    std::string tempFile_;
    std::string answerClass_;
};

inline constexpr com::ClassInfo withConnectServer(com::ClassInfo info) {
    info.eventInterface = spotdir::IConnectServer::iid;
    info.eventInterfaceName = "IConnectServer";
    return info;
}

class TorvekWebDirectory : public com::Derive<TorvekWebDirectory, WebDirectory> {
public:
    static constexpr com::ClassInfo classInfo = withConnectServer(spotdirs::kTorvekWebDirectory.classInfo());
    static const WebIdentity identity;

    TorvekWebDirectory() : Derive(identity) {}
    static com::HRESULT updateRegistry(bool registering, const std::string& modulePath) {
        return spotdirs::updateDirectoryRegistry(registering, spotdirs::kTorvekWebDirectory, modulePath);
    }

protected:
    com::Ptr<WebDirectory> makeSame() const override;
};

class TownPageDirectory : public com::Derive<TownPageDirectory, WebDirectory> {
public:
    static constexpr com::ClassInfo classInfo = withConnectServer(spotdirs::kTownPageDirectory.classInfo());
    static const WebIdentity identity;

    TownPageDirectory() : Derive(identity) {}
    static com::HRESULT updateRegistry(bool registering, const std::string& modulePath) {
        return spotdirs::updateDirectoryRegistry(registering, spotdirs::kTownPageDirectory, modulePath);
    }

protected:
    com::Ptr<WebDirectory> makeSame() const override;
};

}  // namespace onlinedir
