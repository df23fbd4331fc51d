#pragma once
// CTKCardDoc: the document of one card. It holds the form (items, background, page settings), the
// identity and a few texts of the record it shows, and the undo list of form edits. It reaches the
// user's database only through the database engine control the host hands it: it borrows that
// control's open database and runs its own statements on it, never opening or closing it.
#include "cardkit/card_geometry.h"
#include "cardkit32_export.h"

#include "platform/com/unknown.h"
#include "platform/docview/document.h"
#include "platform/docview/printer_codes.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <list>
#include <memory>
#include <span>
#include <string>
#include <vector>

class QWidget;

namespace dao {
class Database;
class Recordset;
}
namespace framework {
class Archive;
class Serializable;
}
namespace storage {
class CompoundFile;
}
namespace com {
struct IDispatch;
}

namespace cardkit {

class COleFieldItem;
class CTKItemObj;
class CTKCardView;
class CTKUndo;

// Record types of a card.
inline constexpr int16_t kCardNone = -1;
inline constexpr int16_t kCardSpot = 1;
inline constexpr int16_t kCardObject = 2;

// Fixed texts of the document's messages.
inline constexpr const char* kMsgRecordNotFound = "データレコードがみつかりません。";
inline constexpr const char* kMsgKeywordNotUpdatable = "キーワードテーブルは更新不可能です。";
inline constexpr const char* kMsgKeywordNotAppendable = "キーワードテーブルは追加不可能です。";
inline constexpr const char* kMsgSaveCardSuffix = "の変更を更新しますか？";
inline constexpr const char* kMsgSaveForm = "'%s ' フォームの変更を保存しますか？";
inline constexpr const char* kMsgUndoEmpty = "Undoﾊﾞｯﾌｧｰが空です。本当はここ通っちゃダメ";
inline constexpr const char* kMsgNotImplemented = "not implemented!";
inline constexpr const char* kAttribNameNone = "種別なし";
inline constexpr const char* kMsgOpenFailed = "ドキュメントを開けませんでした。";
inline constexpr const char* kMsgSaveFailed = "ドキュメントを保存できませんでした。";
inline constexpr const char* kMsgPictureLoadFailed = "画像の読み込みに失敗しました。";
// A card whose write the database refused: what the user reads, by the cause. The card keeps
// every edit and stays changed, so the user can save again once the cause is gone.
// A write the database's file did not take (a full disk, a failing one): kMsgCardNotWritten, the
// file, the system's reason, then kMsgCardEditsKept, each on a line of its own.
inline constexpr const char* kMsgCardNotWritten = "カードのデータをデータベースのファイルに書き込めませんでした。";
inline constexpr const char* kMsgCardEditsKept = "入力した内容はカードに残っています。";
inline constexpr const char* kMsgCardNotSavedReadOnly =
    "データベースが読み込み専用のため、カードのデータを保存できませんでした。入力した内容はカードに残っています。";
inline constexpr const char* kMsgCardNotSavedLocked =
    "データベースが他で使用中のため、カードのデータを保存できませんでした。入力した内容はカードに残っています。";
inline constexpr const char* kMsgCardNotSaved = "カードのデータを保存できませんでした。入力した内容はカードに残っています。";
// The message for a database error met while a card is written to `databaseFile`: its number and,
// for a fault of the file, the system's reason (errno).
std::string CardSaveFailureText(int32_t daoError, int systemError = 0, const std::string& databaseFile = {});
// The stream of a card form file that holds the archived document.
inline constexpr const char* kContentsStream = "Contents";

inline constexpr COLORREF kDefaultBackground = 0xFFFFFF;
// A new card's printer codes: A4 paper, portrait, and the paper source a page-setup dialog reads
// without a printer.
using docview::kOrientationPortrait;
using docview::kPaperA4;
using docview::kPaperSourceManual;

class CARDKIT32_EXPORT CTKCardDoc : public docview::Document {
public:
    using ItemList = std::list<std::shared_ptr<CTKItemObj>>;

    CTKCardDoc();
    ~CTKCardDoc() override;

    // The most recently constructed card document still alive, or null.
    static CTKCardDoc* pThis();

    // ---- record identity and texts
    int16_t GetSpotType() const { return spotType_; }
    void SetSpotType(int16_t type) { spotType_ = type; }
    int32_t GetCardID() const { return cardId_; }
    void SetCardID(int32_t id) { cardId_ = id; }
    std::string GetCardName() const { return cardName_; }
    void SetCardName(const std::string& name) { cardName_ = name; }
    std::string GetAttribName() const { return attribName_; }
    void SetAttribName(const std::string& name) { attribName_ = name; }
    std::string GetLongitudeString() const { return longitudeString_; }
    void SetLongitudeString(const std::string& text) { longitudeString_ = text; }
    std::string GetLatitudeString() const { return latitudeString_; }
    void SetLatitudeString(const std::string& text) { latitudeString_ = text; }
    std::string GetFormName() const { return formName_; }
    void SetFormName(const std::string& name) { formName_ = name; }
    // No undo record, no redraw.
    COLORREF GetBackgroundColor() const { return backgroundColor_; }
    void SetBackgroundColor(COLORREF color) { backgroundColor_ = color; }
    void SetLockFlag(bool lock) { lock_ = lock; }
    bool IsLock() const { return lock_; }

    // ---- the engine control (a counted reference, set by the host)
    com::Ptr<com::IUnknown> GetUnkDBMEngine() const { return engine_; }
    void SetUnkDBMEngine(com::IUnknown* engine) { engine_ = engine; }

    // ---- items (list order is drawing order and tab order)
    ItemList& GetObjects() { return items_; }
    const ItemList& GetObjects() const { return items_; }
    int GetObjectCount() const { return static_cast<int>(items_.size()); }
    // The topmost item under the point.
    CTKItemObj* ObjectAt(const CPoint& point) const;
    bool IsExistObject(const CTKItemObj* item) const;
    // Appends the item and makes this its document; with undo an item-add record is pushed.
    void Add(std::shared_ptr<CTKItemObj> item, bool undo);
    // Takes the item out of the list and the view's selection. With undo an item-delete record
    // takes it over; without, the caller keeps the item answered.
    std::shared_ptr<CTKItemObj> Remove(CTKItemObj* item, bool undo);
    // The item whose control is that window; null for null.
    CTKItemObj* FindObjectFromCtrl(QWidget* ctrl) const;
    // The shared owner of an item of the list, or null.
    std::shared_ptr<CTKItemObj> SharedItem(const CTKItemObj* item) const;

    // ---- views
    CTKCardView* FindCardView() const;
    bool IsDesign() const;

    // ---- the record
    // The engine's open database (borrowed), or null. E_NOINTERFACE from the engine gives null;
    // any other failure to reach it raises com::OleException.
    dao::Database* GetDaoDatabase();
    bool LoadCardFromDB(int16_t type, int32_t id);
    bool SaveCardToDB();
    // False means the user cancelled or the save was refused (the edits stay).
    bool SaveCardModified(bool ask);
    bool IsCardDirty() const;
    void SetCardModifiedFlag(bool modified);
    void LockSpot(bool lock);
    bool IsReadOnly();

    // ---- keywords (table keyword)
    bool GetAllKeywords(std::vector<std::string>& keywords);
    bool AddKeyword(const std::string& word);
    bool RemoveKeyword(const std::string& word);

    // ---- form rows (tables form and item); database errors reach the caller
    // Reads the page settings and background of the recordset's current form row after pushing a
    // form-property undo record; answers its form_id, or -1 for a null or closed recordset.
    int32_t LoadFormPropertyFromDB(dao::Recordset* recordset, int16_t cardType, const std::string& name);
    // Replaces the items with the form's rows of table item, in row order.
    void LoadFormItemsFromDB(dao::Database* database, int32_t formId);

    // ---- the card form file: a compound file whose stream "Contents" holds the archived document
    bool OnOpenDocument(const std::string& path) override;
    // Reads a form file's bytes (a compound file, or its "Contents" stream alone); exceptions of
    // the storage and archive layers for damaged bytes.
    void LoadFormFile(std::span<const uint8_t> bytes);
    bool OnSaveDocument(const std::string& path) override;
    // Writes the stream "Contents" of the storage: the given object archived, or the document.
    void SaveToStorage(storage::CompoundFile& file, const framework::Serializable* object = nullptr);
    // The archived document: record type, form name, page settings, background and items.
    void Serialize(framework::Archive& ar);

    // ---- background
    void ChangeBackgroundColor(COLORREF color);
    // Pushes a form-property undo record, then replaces the picture by the file's (a static object
    // of its image); a file that is no image shows its message and changes nothing but the undo list.
    bool LoadBackgroundPicture(const std::string& path);
    // Pushes a form-property undo record and removes the picture.
    void ClearBackgroundPicture();
    // Takes the picture (null removes it) with the flag to match; no undo record, no redraw.
    void SetBackgroundPicture(std::unique_ptr<COleFieldItem> picture);
    // The picture only while the flag is 1.
    COleFieldItem* GetBackgroundPicture() const;
    int32_t GetPictureFlag() const { return pictureFlag_; }
    void SetPictureFlag(int32_t flag) { pictureFlag_ = flag; }

    // ---- page settings (margins in 1/10 mm: left, top, right, bottom)
    const std::array<int32_t, 4>& GetMargins() const { return margins_; }
    void SetMargins(const std::array<int32_t, 4>& margins) { margins_ = margins; }
    const std::array<std::string, 3>& GetHeaders() const { return headers_; }
    void SetHeaders(const std::array<std::string, 3>& texts) { headers_ = texts; }
    const std::array<std::string, 3>& GetFooters() const { return footers_; }
    void SetFooters(const std::array<std::string, 3>& texts) { footers_ = texts; }
    int16_t GetPaperSize() const { return paperSize_; }
    void SetPaperSize(int16_t size) { paperSize_ = size; }
    int16_t GetOrientation() const { return orientation_; }
    void SetOrientation(int16_t orientation) { orientation_ = orientation; }
    int16_t GetPaperSource() const { return paperSource_; }
    void SetPaperSource(int16_t source) { paperSource_ = source; }
    int32_t GetNotPrintPaint() const { return notPrintPaint_; }
    void SetNotPrintPaint(int32_t on) { notPrintPaint_ = on; }
    int32_t GetNotPrintPicture() const { return notPrintPicture_; }
    void SetNotPrintPicture(int32_t on) { notPrintPicture_ = on; }
    // Hosts bring their own page-setup dialog; this one only says so.
    void SetPageset();
    // Makes the card view work out its page size again.
    void NotifyUpdatePageset();

    // ---- saving and closing
    bool SaveModified() override;
    // A changed card keeps its title and each changed field's name and text in a text file (UTF-8);
    // a changed form keeps nothing of its layout, which only its database can hold.
    std::vector<std::string> KeepModified(const std::string& folder) override;
    bool SaveFormModified(bool ask);
    bool IsFormModified() const;
    void SetModifiedFlag(bool modified = true);
    void SetFormModifiedFlag(bool modified);
    void DeleteContents() override;

    // ---- undo
    void SetUndo(std::unique_ptr<CTKUndo> record);
    void SetUndoBlockBegin();
    void SetUndoBlockEnd();
    void SetUndoItemProperty(CTKItemObj* item);
    void SetUndoItemOrder(CTKItemObj* item);
    void SetUndoItemAdd(CTKItemObj* item);
    void SetUndoItemDel(CTKItemObj* item);
    void SetUndoFormProperty();
    void SetUndoFormPageset();
    void Undo();
    bool CanUndo() const { return !undo_.empty(); }
    void ClearUndo();
    const std::list<std::unique_ptr<CTKUndo>>& GetUndoList() const { return undo_; }

private:
    com::Ptr<com::IDispatch> EngineDispatch() const;
    dao::Database* DatabaseOf(com::IDispatch* engine) const;
    void DeleteAllItems();

    com::Ptr<com::IUnknown> engine_;
    ItemList items_;
    std::string formName_;
    int16_t spotType_ = kCardNone;
    int32_t cardId_ = -1;
    std::string cardName_;
    std::string attribName_;
    std::string longitudeString_;
    std::string latitudeString_;
    int32_t pictureFlag_ = 0;
    std::unique_ptr<COleFieldItem> picture_;
    COLORREF backgroundColor_ = kDefaultBackground;
    std::array<int32_t, 4> margins_{150, 150, 100, 150};
    std::array<std::string, 3> headers_{"File:%f", "", "%n"};
    std::array<std::string, 3> footers_{"", "-%p-", ""};
    int16_t paperSize_ = kPaperA4;
    int16_t orientation_ = kOrientationPortrait;
    int16_t paperSource_ = kPaperSourceManual;
    int32_t notPrintPaint_ = 0;
    int32_t notPrintPicture_ = 0;
    std::list<std::unique_ptr<CTKUndo>> undo_;  // newest first
    bool lock_ = false;

    static std::atomic<CTKCardDoc*> pThis_;
};

}  // namespace cardkit
