#pragma once
// The camera map set wizard: the title picture (the set's title over a wide-area inset or the
// user's own picture, shown in a preview beside the pages), the card folder the set goes under,
// and the summary; Finish writes the set on a worker thread behind the progress dialog while the
// wizard stays open, and the wizard ends only once the set is whole: a card too small for the set
// (its pictures counted in the card's whole allocation units) or a failed run leaves the user on
// the summary with every choice kept.
#include <QWizard>
#include <QWizardPage>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;

namespace devsync {
class DriveCombo;
class VolumeSource;
}  // namespace devsync

namespace chartsetupce {

class CDscMapGenerator;

inline constexpr const char* kCameraWizardCaption = "デジカメ用マップデータのインストール";
inline constexpr const char* kCameraRangeQuestion =
    "指定された範囲は、デジカメ用マップデータに適合しません。\nこのまま処理を続ける場合、範囲は中心を基準に調整されます。\n処理を続けますか？";
inline constexpr const char* kCameraPrepareCaption = "地図データの準備中";
inline constexpr const char* kCameraPrepareText = "地図データの作成準備をしています。";
inline constexpr const char* kCameraGenerationFailed = "マップデータの生成に失敗しました。";
inline constexpr const char* kCameraNotSet = "<未設定>";
inline constexpr const char* kCameraCardFullText = "カードの空き容量が足りません。";
inline constexpr const char* kOwnPictureFilter =
    "JPEG Files (*.jpg)|*.jpg|TIFF Files(*.tif)|*.tif|GIF Files (*.gif)|*.gif|BMP Files (*.bmp)|*.bmp|All Files (*.*)|*.*||";

// The preview: the title picture's content area stretched into its 180 x 144 pixels.
class CTitlePreviewWnd : public QWidget {
public:
    explicit CTitlePreviewWnd(const CDscMapGenerator& generator, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    const CDscMapGenerator& generator_;
};

class CDSCMapWizard;

class CDSCMapWizardPage1 : public QWizardPage {
public:
    enum Id : int { kIdTitle = 1014, kIdWideArea = 1015, kIdOwnPicture = 1016, kIdPath = 1017, kIdBrowse = 1018 };
    explicit CDSCMapWizardPage1(CDSCMapWizard& wizard);
    void initializePage() override;

private:
    void recompose();
    CDSCMapWizard& wizard_;
    QPlainTextEdit* title_;
    QRadioButton* wideArea_;
    QRadioButton* own_;
    QLineEdit* path_;
    QPushButton* browse_;
};

class CDSCMapWizardPage2 : public QWizardPage {
public:
    enum Id : int { kIdCombo = 1027, kIdRoot = 1022, kIdFolder = 1023 };
    CDSCMapWizardPage2(CDSCMapWizard& wizard, std::unique_ptr<devsync::VolumeSource> volumes);
    void initializePage() override;
    bool isComplete() const override;
    devsync::DriveCombo* Combo() const { return combo_; }

private:
    void rootChanged(const std::string& root);
    CDSCMapWizard& wizard_;
    devsync::DriveCombo* combo_;
    QLineEdit* root_;
    QLineEdit* folder_;
};

class CDSCMapWizardPage3 : public QWizardPage {
public:
    enum Id : int { kIdSummary = 1021 };
    explicit CDSCMapWizardPage3(CDSCMapWizard& wizard);
    void initializePage() override;
    // Finish: true once the set is written.
    bool validatePage() override;

private:
    CDSCMapWizard& wizard_;
    QPlainTextEdit* summary_;
};

class CDSCMapWizard : public QWizard {
public:
    // `volumes`: the card volumes page 2 lists (the system's when null).
    explicit CDSCMapWizard(QWidget* parent = nullptr, std::unique_ptr<devsync::VolumeSource> volumes = nullptr);
    ~CDSCMapWizard() override;

    // Opens the package in the generator, takes its default title and composes the title picture;
    // false (and no wizard shown) when the package cannot be read or the map control is missing.
    bool Open(const std::string& packagePath, const std::string& root);

    // The values the pages edit.
    std::string title;
    int pictureChoice = 0;  // 0 the wide-area map, 1 the own picture
    std::string ownPicture;
    std::string root;
    std::string setFolder;  // the folder to be created; empty when none

    int32_t estimateKilobytes = 0;  // the summary's size

    void Recompose();
    CDscMapGenerator& Generator() { return *generator_; }
    std::shared_ptr<CDscMapGenerator> SharedGenerator() const { return generator_; }
    CTitlePreviewWnd* Preview() const { return preview_; }
    // The set was written whole (the wizard then ends accepted).
    bool Written() const { return written_; }
    bool Writing() const { return writing_; }

    // Nothing ends the wizard while its set is being written.
    void done(int result) override;

private:
    friend class CDSCMapWizardPage3;
    // Finish: the card's free space against what the set takes on it, then the run; false while
    // the set is not written yet.
    bool finish();

    std::shared_ptr<CDscMapGenerator> generator_;
    CTitlePreviewWnd* preview_ = nullptr;
    bool writing_ = false;
    bool written_ = false;
};

// The refusal of a card whose free space is below what the set takes on it: the set's size, what
// it takes of the card's free space (its pictures and folders in whole allocation units) and the
// free space.
std::string CameraCardFullMessage(int32_t neededKilobytes, int pictures, uint64_t bytesOnCard, uint64_t freeBytes,
                                  const std::string& setFolder);
// The failure of a run and why.
std::string CameraFailureMessage(const CDscMapGenerator& generator);

// Writes the set on a worker behind the progress dialog ("中止しますか?" asked on the GUI thread),
// `owner` disabled meanwhile; a failed run removes what it made on the card (only below the root)
// and shows the failure with its reason. Returns at once; `finished` runs on the GUI thread with
// true for a whole set.
void StartCameraGeneration(QWidget* owner, std::shared_ptr<CDscMapGenerator> generator, const std::string& root,
                           const std::string& setFolder, std::function<void(bool)> finished);

}  // namespace chartsetupce
