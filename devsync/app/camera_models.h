#pragma once
// The rules of DevSync's camera functions without widgets: the map sets of a card, the map-set
// deletion, the camera export (spots or camera pictures into a map set) and the camera import
// (camera pictures into new spots). Refusals and results are told through ui::messageBox; the
// pages only show what the models hold.
#include "devsync/app/camera_spot_store.h"
#include "devsync/app/picture_date_folder.h"

#include <QImage>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace devsync {

// The messages of the camera functions (the import's completion and failure are the navigation
// import's, navi_import_model.h).
inline constexpr const char* kFolderMissingText = "フォルダが存在しません";                       // 410
inline constexpr const char* kNoFilesText = "ファイルが選択されていません";                       // 411
inline constexpr const char* kDiskFullText = "空き容量が不足しています";                         // 412
inline constexpr const char* kNoSpotSelectedText = "エクスポートするスポットを選択して下さい";    // 415
inline constexpr const char* kNoExportableSpotText = "エクスポート可能なスポットを選択して下さい";  // 416
inline constexpr const char* kChoosePictureText = "画像ファイルを選択して下さい";                 // 427
inline constexpr const char* kNotCameraCardText = "デジカメフォルダではありません";               // 429
inline constexpr const char* kNoMapSetText = "地図が選択されていません";                         // 430
inline constexpr const char* kNothingToDeleteText = "削除するファイルがありませんでした";         // 431
inline constexpr const char* kDeleteRelatedQuestion = "既にある関連情報画像を削除しますか";       // 432
inline constexpr const char* kOutsideAreaText = "地図範囲外のデジカメ画像ファイルは追加出来ませんでした";  // 434
inline constexpr const char* kExportDoneText = "エクスポートが完了しました";                     // 437
// The export's end when some pictures found no free name at their place in the set.
inline constexpr const char* kExportPlaceFullFormat =
    "エクスポートが完了しましたが、%lu個の画像をカードに書き込めませんでした。";
inline constexpr const char* kPlaceFullReason = "その場所の画像のファイル名がすべて使われています";
inline constexpr const char* kDeleteDoneText = "削除が完了しました";                             // 438
// A picture of the set that could not be written, with its file and why on lines of their own.
inline constexpr const char* kWriteFailedText = "デジカメ画像の書き込みに失敗しました";
inline constexpr const char* kDeletedCountFormat = "%ld個削除しました";
// The deletions ask first, naming the folder, and touch nothing that is not a camera's map set.
inline constexpr const char* kConfirmDeleteSetText = "次の地図データをフォルダごと削除します。よろしいですか？";
inline constexpr const char* kConfirmDeleteRelatedFormat = "次の地図データの関連情報画像%ld個を削除します。よろしいですか？";
inline constexpr const char* kNotMapSetText = "カメラの地図データではないため削除しません。";
// Asked before pictures with neither a description nor a position become spots without a name at
// the home position.
inline constexpr const char* kUnnamedAtHomeFormat =
    "名前も位置もない画像が%ld個あります。名前のないスポットとして自宅の位置に登録しますか？";

// The export's spot page: what its marks mean, and why a spot marked ✗ cannot go.
inline constexpr const char* kCameraSpotsHint =
    "✓ のスポットの画像を地図に書き出せます。✗ のスポットは画像がないか、地図の範囲外にあるため書き出せません。";
inline constexpr const char* kSpotExportableText = "書き出せます";
inline constexpr const char* kSpotNoPictureText = "画像がないため書き出せません";
inline constexpr const char* kSpotOutsideText = "地図の範囲外か、その場所に画像を置く空きがないため書き出せません";
inline constexpr const char* kSpotNoPictureOutsideText = "画像がなく、地図の範囲外のため書き出せません";

// Asked, naming the file, for each picture added to the import that was cut short: Yes leaves it
// out, No takes it as it is.
inline constexpr const char* kCutPictureText =
    "次の画像ファイルは途中で切れています。このまま読み込むと、欠けた部分は灰色になります。";
inline constexpr const char* kSkipCutPictureQuestion = "この画像を読み込まずに飛ばしますか？";
// The same for an empty file (0 bytes), a copy that never began: nothing of it would come in.
inline constexpr const char* kEmptyPictureText =
    "次の画像ファイルは空です（0 バイト）。このまま読み込むと、名前も画像もないスポットになります。";

// The file dialog of the picture lists.
inline constexpr const char* kAddPicturesTitle = "デジカメ画像を追加";
inline constexpr const char* kPictureFilter = "画像ファイル(*.jpg)|*.jpg|全てのファイル(*.*)|*.*||";

// Pictures written into a map set.
inline constexpr int kCameraPictureWidth = 640;
inline constexpr int kCameraPictureHeight = 480;
inline constexpr int kMapSetPictureWidth = 160;
inline constexpr int kMapSetPictureHeight = 120;

// 1/256 arc-second to the map sets' 1/100.
int32_t ToHundredths(int32_t mapUnits);

// ---- map sets of a card

struct CameraMapSet {
    std::string folder;
    std::string name;  // the folder's name
    QImage picture;    // 160 × 120: the title picture's thumbnail on white
};

// Every map set of the card in number order; nothing when the card has no map folder or a set
// cannot be opened.
std::optional<std::vector<CameraMapSet>> ListMapSets(std::string_view cardRoot);
// The title picture's thumbnail centred in a white 160 × 120 image (only white without one).
QImage MapSetPicture(const std::string& titlePicture);

// A camera's map set: a folder "MAP" + five digits, no link, inside a card's "MAP" folder, holding
// files only, that opens as a set.
bool IsCameraMapSet(const std::string& folder);
// The deletion dialog's buttons; `selected` is null unless exactly one set is selected. Each asks
// first with the set's full path and refuses a folder that is no camera map set. Whole set: true
// when the folder was removed (its item goes). Related pictures: the number deleted.
bool DeleteWholeMapSet(const CameraMapSet* selected);
int DeleteMapSetRelatedPictures(const CameraMapSet* selected);

// ---- picture lists

// Files in the order added, each once (paths compared without regard to case).
class PictureFileList {
public:
    bool Contains(std::string_view path) const;
    // False when already listed.
    bool Add(std::string path);
    // Removes the rows given (any order, out-of-range rows ignored).
    void Remove(std::vector<int> rows);
    const std::vector<std::string>& entries() const { return entries_; }
    bool empty() const { return entries_.empty(); }

private:
    std::vector<std::string> entries_;
};

// The folder of a file path ("" for a bare name).
std::string FolderOf(std::string_view path);

// What the pages show of a chosen picture: its description, its thumbnail and where the map goes.
struct PicturePreview {
    std::string description;
    QImage thumbnail;
    std::optional<std::pair<int32_t, int32_t>> position;  // 1/256 arc-second, when it has one
};
PicturePreview ReadPicturePreview(const std::string& path);

// Free bytes of the volume holding a path.
using FreeSpaceFunction = std::function<uint64_t(std::string_view path)>;
// Progress from 0 to 100.
using ProgressFunction = std::function<void(int percent)>;

// ---- camera export

class CameraExportModel {
public:
    enum Source { kFromDatabase = 1, kFromPictures = 2 };
    enum class Outcome {
        Stay,   // refused: the wizard stays on its page
        Done,   // written, 437 shown
        Ended,  // stopped by 412 after what was already written
    };

    CameraExportModel();

    // Page 1, Next: exactly one set must be selected.
    bool ChooseMapSet(const CameraMapSet* selected);
    const std::string& mapSetFolder() const { return folder_; }

    Source source = kFromDatabase;

    // ---- source 2: picture files
    PictureFileList pictures;
    // Appends each file whose position lies in the set's area with a free name in its cell; the
    // camera folder becomes the folder of each file taken. 434 once when any was refused. The
    // number appended.
    int AddPictures(const std::vector<std::string>& files, std::string& cameraFolder);
    // Finish of source 2.
    Outcome FinishPictures(const ProgressFunction& progress = {});

    // ---- source 1: spots of the database
    struct SpotRow {
        CameraSpot spot;
        bool placeable = false;  // in the set's area, with a free name in its cell
    };
    // Why the row's spot cannot go (one of the texts above), or kSpotExportableText.
    static const char* RowText(const SpotRow& row);
    // Page 4, entered: the spots of the store with what the columns show.
    const std::vector<SpotRow>& LoadSpots(CameraSpotStore& store);
    const std::vector<SpotRow>& spots() const { return rows_; }
    // Finish of source 1 for the rows selected (indexes of spots()).
    Outcome FinishSpots(CameraSpotStore& store, const std::vector<size_t>& selected,
                        const ProgressFunction& progress = {});

    // The free-space reader (GetDiskFreeBytes unless a test gives another).
    FreeSpaceFunction freeSpace;

private:
    // 432 when the set holds related pictures; yes deletes them.
    void OfferRelatedDeletion();

    std::string folder_;
    std::vector<SpotRow> rows_;
};

// ---- camera import

class CameraImportModel {
public:
    PictureFileList pictures;
    // Every new file is appended; the camera folder becomes the folder of the last one taken. A
    // picture cut short (kCutPictureText) or an empty file (kEmptyPictureText) is named and the
    // user asked first: Yes skips it. A file that gives no picture at all (a text named ".jpg") is
    // named (kUnreadablePictureText) and left out.
    int AddPictures(const std::vector<std::string>& files, std::string& cameraFolder);
    // Page 1, Next: 411 for an empty list.
    bool Next() const;

    // The spot records of the listed files: record type 1, the attribute, the name from the
    // description, the position from the GPS tags or the home position, the picture in the first
    // OLE-object field, and the copy in the day's folder below the pictures folder as the one link.
    // `copies` gets what each file's copy gave (without a pictures folder, each refused with why).
    std::vector<recgrid::SpotObjInfoSpot> MakeSpots(int32_t attribute, int32_t homeLongitude, int32_t homeLatitude,
                                                    const PicturesFolder& picturesFolder,
                                                    std::vector<PictureCopy>& copies,
                                                    const ProgressFunction& progress = {}) const;
    // How many listed pictures would become spots without a name at the home position: no
    // description, and no position of their own.
    std::size_t CountUnnamedAtHome() const;
    // Before Finish: when there are such pictures the user is asked (kUnnamedAtHomeFormat); true
    // to go on, false when the user said No.
    bool ConfirmUnnamedAtHome() const;
    // Finish: the spots stored in one call, then 436, or, when pictures could not be copied, how many
    // with the first one's file and why (no pictures folder is such a case). False when the store
    // refused them; the copies made for them are removed again.
    bool Finish(CameraSpotStore& store, int32_t attribute, int32_t homeLongitude, int32_t homeLatitude,
                const PicturesFolder& picturesFolder, const ProgressFunction& progress = {}) const;
};

}  // namespace devsync
