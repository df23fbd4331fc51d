#pragma once
// RecordDirectory, the user database directory: the user's own .dbm file as a tree of spot kinds
// and drawing-object types, whose leaves open as spot objects of the map control or as the stored
// drawing objects themselves, searched over both tables. It only reads the file, through a
// connection of its own that never holds the file against the record library's writer.
#include "spotdirs/common/db_access.h"
#include "spotdirs/common/directory_classes.h"
#include "spotdirs/common/level_tree.h"
#include "spotdirs/common/object_path.h"
#include "spotdirs/common/spot_directory.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace recorddir {

inline constexpr std::string_view kProgId = spotdirs::kRecordDirectory.progId;
inline constexpr const char* kSettingsKey = "SOFTWARE\\Quarrow Corporation\\DirectoryServices\\RecordDirectory";

// A node of the tree as its object path ID names it: kind 0 root, 1 the spot branch, 2 the drawing
// branch, 3 a spot kind (b 0) or spot, 4 an object type (b 0) or drawing object.
struct NodeId {
    int32_t kind = 0, a = 0, b = 0;
    // Nothing for text that is not our ProgID (or empty) followed by up to three decimal numbers.
    static std::optional<NodeId> parse(std::string_view text);
    // "<ProgID>\t<kind>\t<a>\t<b>\t".
    std::string text() const;
};

// The object types of the drawing branch, in their listing order.
struct ObjectType {
    int32_t value;
    const char* name;
};
inline constexpr ObjectType kObjectTypes[] = {{1, "矩形"},   {2, "楕円"},   {4, "ポリライン"},
                                              {8, "ポリゴン"}, {16, "軌跡"}, {32, "矢印付きテキスト"},
                                              {64, "矢印なしテキスト"}, {128, "縮尺依存ピクチャ"},
                                              {256, "ピクチャ"}, {512, "ルート"}};

class RecordDirectory
    : public com::Derive<RecordDirectory, spotdirs::SpotDirectory, spotdir::ISpotSearch, spotdir::IDBOperation,
                         spotdir::IDirectoryServiceInfo> {
public:
    static constexpr com::ClassInfo classInfo = spotdirs::kRecordDirectory.classInfo();

    RecordDirectory();
    ~RecordDirectory() override;

    static com::HRESULT updateRegistry(bool registering, const std::string& modulePath) {
        return spotdirs::updateDirectoryRegistry(registering, spotdirs::kRecordDirectory, modulePath);
    }

    // ---- ISpotContainer ----
    com::HRESULT GetProperty(com::BSTR bstrName, com::VARIANT* pValue) override;
    com::HRESULT get_Count(int32_t* plCount) override;
    com::HRESULT EnumObjectPath(spotdir::OBJECTPATH*** pppObjectPath, int32_t* plCount) override;
    com::HRESULT GetObject(spotdir::OBJECTPATH* pObjectPath, com::IUnknown** ppObject) override;
    com::HRESULT Refresh() override;

    // ---- ISpotCodeInfo2 ----
    com::HRESULT GetNameFromCode(com::BSTR bstrCode, com::BSTR* pbstrName) override;
    com::HRESULT GetIconFromCode(com::BSTR bstrCode, com::IconHandle* phIcon) override;
    com::HRESULT GetPictureFromCode(com::BSTR bstrCode, com::IPictureDisp** ppPictureDisp) override;

    // ---- IDBOperation ----
    com::HRESULT Open(com::BSTR bstrFilePath, int32_t lMode) override;
    com::HRESULT Close() override;

    // ---- ISpotSearch, IDirectoryServiceInfo ----
    com::HRESULT Search(spotdir::RESTRICTIONSET*, spotdir::ISpotSearchStatusCallback*, spotdir::ISpotContainer**) override;
    com::HRESULT EnumSearchProperty(int32_t* plCount, com::BSTR** ppbstrPropName) override;
    com::HRESULT EnumSecondarySearchProperty(com::BSTR bstrPropName, int32_t* plCount,
                                             com::BSTR** ppbstrSecondaryPropName) override;

    const std::string& databasePath() const { return path_; }
    bool connected() const { return connection_ != nullptr; }

    // Tests watch the searches' queries, each as its text with the values' literals put back.
    static void setQueryLogForTesting(std::vector<std::string>* log);

private:
    std::unique_ptr<spotdirs::DbRecordset> run(const spotdirs::BoundQuery& query);
    void closeConnection();
    void fill();
    void search(const spotdir::RESTRICTIONSET* set, spotdir::ISpotSearchStatusCallback* callback);
    bool tableHasColumn(std::string_view table, std::string_view column);
    com::HRESULT spotObject(const NodeId& node, const spotdir::OBJECTPATH& path, com::IUnknown** out);
    com::HRESULT drawingObject(const NodeId& node, com::IUnknown** out);
    std::optional<int32_t> iconIdOf(std::string_view code);

    std::string path_;
    int32_t mode_ = 0;
    std::unique_ptr<spotdirs::DbConnection> connection_;
    spotdirs::ObjectPathMap entries_;
    bool loaded_ = false;
    bool result_ = false;
};

}  // namespace recorddir
