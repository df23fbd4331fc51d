#pragma once
// The opening-picture wizard: a picture of the user's turned into the opening picture a
// car-navigation system shows at start, previewed in a drawing of its screen and written to the
// memory card as an 8-bit GIF. The rules are NaviOpeningModel's; the pages only show them.
#include "devsync/app/shared_pages.h"
#include "devsync/camera/camera_pictures.h"

#include <QImage>
#include <QWizard>
#include <QWizardPage>

#include <functional>
#include <memory>
#include <string>

namespace devsync {

class CDevSyncApp;
class VolumeSource;

inline constexpr const char* kOpenPictureTitle = "画像ファイルを開く";
inline constexpr const char* kOpeningPictureFilter =
    "GIFファイル (*.gif)|*.gif|ビットマップファイル (*.bmp)|*.bmp|JPEGファイル (*.jpg)|*.jpg||";
inline constexpr const char* kChooseCardDriveText = "PC Card ドライブを選択して下さい";  // 428
inline constexpr const char* kOpeningDoneText = "オープニング作成が完了しました";          // 439
inline constexpr const char* kOpeningFailedText = "オープニング画像を作成できませんでした";
// What follows kOpeningFailedText when the chosen file gave no picture (the file named after it).
inline constexpr const char* kOpeningUnreadableText = kUnreadablePictureText;

// The pages' titles and what each asks of the user.
inline constexpr const char* kOpeningTimeTitle = "時間帯と画面";
inline constexpr const char* kOpeningTimeText = "画像を表示する時間帯と、ナビゲーションの画面の種類を選んでください。";
inline constexpr const char* kOpeningSourceTitle = "画像ファイル";
inline constexpr const char* kOpeningSourceText =
    "オープニングにする画像ファイル（GIF、ビットマップ、JPEG）を「参照...」で選ぶか、パスを入力してください。";
inline constexpr const char* kOpeningPreviewTitle = "確認";
inline constexpr const char* kOpeningPreviewText = "ナビゲーションの画面にはこのように表示されます。";
inline constexpr const char* kOpeningDriveTitle = "書き込み先";
inline constexpr const char* kOpeningDriveText = "画像を書き込む PC Card のドライブを選び、「完了」を押してください。";
inline constexpr const char* kOpeningNote = "注．ロードディスク TypeIIではこの機能に対応しておりません";

// Where the page draws: the monitor at (0, 32), the picture at these offsets over it.
inline constexpr int kMonitorTop = 32;
inline constexpr int kMonitorWidth = 480;
inline constexpr int kMonitorHeight = 300;

class NaviOpeningModel {
public:
    enum TimeOfDay { kMorning = 1, kDay, kNight, kMidnight };
    enum ScreenType { kNormal = 1, kWide };

    int timeOfDay = kMorning;
    int screenType = kWide;
    std::string source;

    // "MYOPMORN.GIF" ... "MYOPMIDN.GIF"; "" for an unknown time.
    static const char* FileName(int timeOfDay);
    // 320 × 240 or 448 × 240.
    static QSize ScreenSize(int screenType);
    // Where the picture lies over the page: (80, 53) normal, (16, 58) wide.
    static QPoint PictureOffset(int screenType);
    // The drawing of the navigation screen the preview uses (a normal or a wide one).
    static QImage MonitorPicture(int screenType);

    // Page 2, Next: 427 for an empty path, and the file checked as CheckSource does.
    bool SourceNext() const;
    // A file chosen as the source (by 参照... or typed, on Next): false, after naming it
    // (kOpeningUnreadableText), when it gives no picture: missing, empty, or no GIF, bitmap or JPEG.
    bool CheckSource(const std::string& path) const;
    // Page 3 entered forward: the previous picture goes; an existing source is loaded and scaled
    // to exactly the screen size (the aspect ratio is not kept).
    void Convert();
    const QImage& converted() const { return converted_; }
    // The page's drawing: the monitor and the picture over it, on white.
    QImage Preview() const;

    // Finish: 428 for an empty drive; otherwise the picture written as "<drive>/<file>", replacing
    // a file of that name, then 439. A failure shows our text with why (the picture file that gave
    // no picture, or the file that could not be written and the system's reason, a full card among
    // them) and keeps the wizard open: false then.
    bool Finish(const std::string& drive) const;

private:
    QImage converted_;
};

// Writes the picture as an 8-bit GIF (any reduction to 256 colours), replacing the file whole: a
// failed write leaves what was there, and `osError` (when given) gets the system's error number
// (0 when the failure was not the system's).
bool WriteOpeningGif(const QImage& picture, const std::string& path, int* osError = nullptr);

struct OpeningWindowOptions {
    std::function<std::unique_ptr<VolumeSource>()> volumes;  // the system's volumes when empty
};

class CNaviOpeningSheet : public QWizard {
public:
    enum PageId : int { kPageTime = 1, kPageSource, kPagePreview, kPageDrive };
    CNaviOpeningSheet(CDevSyncApp& app, OpeningWindowOptions options = {}, QWidget* parent = nullptr);
    ~CNaviOpeningSheet() override;
    NaviOpeningModel& Model() { return model_; }
    CDevSyncApp& app() { return app_; }
    const OpeningWindowOptions& options() const { return options_; }

private:
    CDevSyncApp& app_;
    OpeningWindowOptions options_;
    NaviOpeningModel model_;
};

void RunNaviOpening(CDevSyncApp& app, OpeningWindowOptions options, QWidget* parent);

}  // namespace devsync
