/*
 * Answers genre code look-ups over COM and presents itself as a container with nothing in it. The
 * three look-ups read the process-wide GenreTables, so objects of this class share one set of
 * names, icons and pictures. They turn an absent answer into E_FAIL. Container calls report zero
 * entries or E_NOTIMPL, and searching is E_NOTIMPL throughout.
 */
#include "spotdirs/emptydir/empty_directory.h"

#include "platform/com/boundary.h"
#include "spotdirs/emptydir/genre_tables.h"

namespace emptydir {

namespace {

// It answers IDirectoryServiceInfo but reports no errors for it.
constexpr com::IID kNoErrorInfo[] = {spotdir::IDirectoryServiceInfo::iid};

// Runs as the argument of the base constructor, before the object exists, so it must stay free of
// members.
spotdirs::DirectorySetup setup() {
    spotdirs::DirectorySetup s;
    s.rootName = spotdirs::kEmptyDirectory.displayName;
    s.errorInfoExceptions.unreported = kNoErrorInfo;
    s.codeInfoLink = false;  // it is the code-information object itself
    return s;
}

}  // namespace

// Touching the tables here puts the cost of building them on the first object instead of the first
// look-up.
EmptyDirectory::EmptyDirectory() : Derive(setup()) { GenreTables::instance(); }

com::HRESULT EmptyDirectory::GetProperty(com::BSTR, com::VARIANT*) { return com::E_NOTIMPL; }
com::HRESULT EmptyDirectory::SetProperty(com::BSTR, com::VARIANT*) { return com::E_NOTIMPL; }
com::HRESULT EmptyDirectory::Refresh() { return com::E_NOTIMPL; }

com::HRESULT EmptyDirectory::get_Count(int32_t* plCount) { return com::answer(plCount, [] { return 0; }); }

com::HRESULT EmptyDirectory::EnumObjectPath(spotdir::OBJECTPATH*** pppObjectPath, int32_t* plCount) {
    // Both pointers are tested before either is written, so E_POINTER leaves the caller's other
    // variable as it was.
    if (!pppObjectPath || !plCount) return com::E_POINTER;
    *pppObjectPath = nullptr;
    *plCount = 0;
    return com::S_OK;
}

com::HRESULT EmptyDirectory::GetObject(spotdir::OBJECTPATH*, com::IUnknown** ppObject) {
    if (ppObject) *ppObject = nullptr;
    return com::E_NOTIMPL;
}

com::HRESULT EmptyDirectory::GetNameFromCode(com::BSTR bstrCode, com::BSTR* pbstrName) {
    if (!pbstrName) return com::E_POINTER;
    return com::resultOf([&] {
        auto name = GenreTables::instance().name(com::bstrView(bstrCode));
        // Names match exactly: "TK010101" has one, while "TK01" fails here although it has an
        // icon. The caller's slot is not written on this path.
        if (!name) return com::E_FAIL;
        *pbstrName = com::Bstr(*name).detach();
        return com::S_OK;
    });
}

com::HRESULT EmptyDirectory::GetIconFromCode(com::BSTR bstrCode, com::IconHandle* phIcon) {
    if (!phIcon) return com::E_POINTER;
    return com::resultOf([&] {
        com::IconHandle icon = GenreTables::instance().icon(com::bstrView(bstrCode));
        if (icon.isNull()) return com::E_FAIL;
        *phIcon = icon;
        return com::S_OK;
    });
}

com::HRESULT EmptyDirectory::GetPictureFromCode(com::BSTR bstrCode, com::IPictureDisp** ppPictureDisp) {
    if (!ppPictureDisp) return com::E_POINTER;
    *ppPictureDisp = nullptr;
    return com::resultOf([&] {
        com::Ptr<com::IPictureDisp> picture = GenreTables::instance().picture(com::bstrView(bstrCode));
        if (!picture) return com::E_FAIL;
        *ppPictureDisp = picture.detach();
        return com::S_OK;
    });
}

com::HRESULT EmptyDirectory::Search(spotdir::RESTRICTIONSET*, spotdir::ISpotSearchStatusCallback*,
                                    spotdir::ISpotContainer** ppResult) {
    if (ppResult) *ppResult = nullptr;
    return com::E_NOTIMPL;
}

com::HRESULT EmptyDirectory::EnumSearchProperty(int32_t*, com::BSTR**) { return com::E_NOTIMPL; }

com::HRESULT EmptyDirectory::EnumSecondarySearchProperty(com::BSTR, int32_t*, com::BSTR**) { return com::E_NOTIMPL; }

}  // namespace emptydir
