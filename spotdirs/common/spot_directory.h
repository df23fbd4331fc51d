#pragma once
// SpotDirectory: the container object every directory plug-in is built on. It holds its own path and
// its parent, answers the container methods a plug-in leaves alone (GetObjectPath, GetParent,
// LinkParent, SetProperty), ICoreBag over GetProperty/SetProperty, a connection-point container
// without points, ISupportErrorInfo from the class's own interfaces (the runtime's answer, with the
// class's exceptions), the genre-code look-ups forwarded to an inner
// "SpotDirectoryService.EmptyDirectory.1", the sign-in table and the connection setting.
//
// A plug-in class derives through the runtime's Derive, adding the interfaces it answers besides:
//     class StreetDirectory
//         : public com::Derive<StreetDirectory, spotdirs::SpotDirectory, spotdir::ISpotSearch,
//                              spotdirs::SearchingSupport<StreetDirectory>, spotdir::IDirectoryServiceInfo> {
//     public:
//         StreetDirectory() : Derive(kSetup) {}
//         ...GetProperty, get_Count, EnumObjectPath, GetObject, Refresh, Search...
//     };
// Every method answers failures as HRESULTs: a failed variant copy or string allocation is caught
// at the method and answered as its HRESULT.
#include "appservices/spot_directory.h"
#include "corebag/corebag_interfaces.h"
#include "platform/com/connection.h"
#include "platform/com/declared_error_info.h"
#include "platform/com/object.h"
#include "spotdirs/common/authentication_table.h"

#include <atomic>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace spotdirs {

using spotdir::ISpotContainer;
using spotdir::OBJECTPATH;

// Which genre-code interfaces a class answers to QueryInterface.
enum class CodeInfoAnswer { None, CodeInfo, CodeInfo2 };

// What a plug-in class tells the framework about itself.
struct DirectorySetup {
    std::string_view rootName;  // the Name of a new object's root path
    // Where the class's error answers differ from the runtime's rule (S_OK for each interface it
    // hands out): most classes have none.
    com::ErrorInfoExceptions errorInfoExceptions;
    bool codeInfoLink = true;  // make the inner EmptyDirectory at construction
    CodeInfoAnswer codeInfo = CodeInfoAnswer::CodeInfo2;
};

struct ConnectionSetting {
    spotdir::CONNECTIONTYPE type = spotdir::CONNECTION_TYPE_DEFAULT;
    std::string method;
};

class SpotDirectory
    : public com::Object<SpotDirectory, ISpotContainer, corebag::ICoreBag, spotdir::ISpotCodeInfo2,
                         spotdir::IAuthenticationInfo, spotdir::IConnectionInfo,
                         com::DeclaredErrorInfo<SpotDirectory>, com::IConnectionPointContainer> {
public:
    // Turns class text into an object: text beginning with "{" is a class id, anything else a ProgID;
    // the conversion's error is answered as it is. Only classes of the spot directory category are
    // made: any other gives CLASS_E_CLASSNOTAVAILABLE. The plug-ins pass context 7 and no outer.
    static com::HRESULT CreateFromText(std::string_view classText, com::IUnknown* outer, uint32_t context,
                                       com::REFIID riid, void** out);
    template <class I>
    static com::Ptr<I> createFromText(std::string_view classText, com::HRESULT* result = nullptr) {
        com::Ptr<I> p;
        com::HRESULT hr = CreateFromText(classText, nullptr, kCreateContext, com::iidOf<I>(), p.putVoid());
        if (result) *result = hr;
        return p;
    }
    static constexpr uint32_t kCreateContext = 7;

    // ---- ISpotContainer: the defaults ----
    com::HRESULT SetProperty(com::BSTR bstrName, com::VARIANT* pValue) override;
    com::HRESULT GetObjectPath(OBJECTPATH** ppObjectPath) override;
    com::HRESULT GetParent(ISpotContainer** ppParentSpotContainer) override;
    com::HRESULT LinkParent(ISpotContainer* pParentSpotContainer, OBJECTPATH* pObjectPath) override;

    // ---- ICoreBag ----
    com::HRESULT Read(const char* name, com::VARIANT* value, com::IErrorLog* log) override;
    com::HRESULT Write(const char* name, com::VARIANT* value) override;

    // ---- ISpotCodeInfo2: forwarded to the inner EmptyDirectory ----
    com::HRESULT GetNameFromCode(com::BSTR bstrCode, com::BSTR* pbstrName) override;
    com::HRESULT GetIconFromCode(com::BSTR bstrCode, com::IconHandle* phIcon) override;
    com::HRESULT GetPictureFromCode(com::BSTR bstrCode, com::IPictureDisp** ppPictureDisp) override;

    // ---- IAuthenticationInfo, IConnectionInfo ----
    com::HRESULT RegisterAuthenticationInfo(com::BSTR bstrEntryName, com::BSTR bstrUserName,
                                            com::BSTR bstrPassword) override;
    com::HRESULT UnRegisterAuthenticationInfo(com::BSTR bstrEntryName) override;
    com::HRESULT SetConnectionInfo(spotdir::CONNECTIONTYPE CONNECTIONTYPE, com::BSTR bstrConnectionMethod) override;

    // ---- ISupportErrorInfo (from the runtime), IConnectionPointContainer ----
    com::ErrorInfoExceptions errorInfoExceptions() const { return errorInfoExceptions_; }
    com::HRESULT EnumConnectionPoints(com::IEnumConnectionPoints** out) override;
    com::HRESULT FindConnectionPoint(com::REFIID riid, com::IConnectionPoint** out) override;

    com::HRESULT queryRoot(com::REFIID riid, void** out) override;

    // ---- for the plug-in's own code ----
    const OBJECTPATH& ownPath() const { return path_; }
    // Name, ID, Attribute or Order of the own path into `out` (GetProperty's answer); nullopt for
    // any other name.
    std::optional<com::HRESULT> ownPathProperty(std::string_view name, com::VARIANT* out) const;
    com::Ptr<ISpotContainer> parent() const { return parent_; }
    bool hasCodeInfoLink() const { return static_cast<bool>(codeInfo_); }
    AuthenticationTable& authentication() { return authentication_; }
    const ConnectionSetting& connection() const { return connection_; }

    // The abort flag a search checks; ISpotSearching::Abort sets it (SearchingSupport).
    void requestAbort() { abort_.store(true); }
    bool abortRequested() const { return abort_.load(); }
    void clearAbort() { abort_.store(false); }

    // Makes this object the root of a search result: no parent, path (Attribute 5, "検索結果",
    // Order 1, ID empty). Throws com::OleException when the name cannot be allocated.
    void becomeSearchResult();

protected:
    explicit SpotDirectory(const DirectorySetup& setup);
    ~SpotDirectory() override;

private:
    void clearOwnPath();

    OBJECTPATH path_{};
    com::Ptr<ISpotContainer> parent_;
    com::Ptr<spotdir::ISpotCodeInfo> codeInfo_;
    com::ErrorInfoExceptions errorInfoExceptions_;
    CodeInfoAnswer codeInfoAnswer_;
    AuthenticationTable authentication_;
    ConnectionSetting connection_;
    std::atomic<bool> abort_{false};
};

// ISpotSearching for a plug-in that lets a host stop its searches: Abort sets the object's abort
// flag; Suspend, Resume and GetSearchResult are not offered.
template <class Self>
class SearchingSupport : public spotdir::ISpotSearching {
public:
    using interface_type = spotdir::ISpotSearching;
    com::HRESULT Abort() override {
        static_cast<Self*>(this)->requestAbort();
        return com::S_OK;
    }
    com::HRESULT Suspend() override { return com::E_NOTIMPL; }
    com::HRESULT Resume() override { return com::E_NOTIMPL; }
    com::HRESULT GetSearchResult(uint32_t*, com::BSTR*, uint32_t*) override { return com::E_NOTIMPL; }
};

// A new object of the plug-in's own class made the root of a search result, for Search to fill.
template <class T, class... A>
com::Ptr<T> makeSearchResult(A&&... args) {
    com::Ptr<T> result = com::make<T>(std::forward<A>(args)...);
    result->becomeSearchResult();
    return result;
}

}  // namespace spotdirs
