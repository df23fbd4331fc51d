// Choices made here where the opening pictures leave them open: the wizard tells the user when the
// chosen file gives no picture (as soon as it is chosen, so the preview never shows an empty screen
// as if all were well), when no picture could be made or the card could not be written, and
// completion comes only after the file is in place; the file is written beside its name and renamed
// over it.
#include "devsync/app/opening_wizard.h"

#include "devsync/app/camera_wizards.h"
#include "devsync/app/devsync_settings.h"
#include "devsync/files/volume_source.h"
#include "platform/art/art.h"
#include "platform/framework/byte_stream.h"
#include "platform/framework/exceptions.h"
#include "platform/gif/gif_writer.h"
#include "platform/ipc/runtime_folder.h"
#include "platform/ui/message_box.h"
#include "platform/ui/runners.h"

#include <QAbstractFileIconProvider>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QButtonGroup>
#include <QVBoxLayout>

#include <filesystem>
#include <system_error>

namespace devsync {

namespace {

void refuse(const char* text) { ui::messageBox(text, ui::Buttons::Ok, ui::Icon::Warning); }

std::string joinPath(std::string_view folder, std::string_view name) {
    std::string out(folder);
    if (!out.empty() && out.back() != '/') out += '/';
    out += name;
    return out;
}

class TimePage final : public QWizardPage {
public:
    explicit TimePage(NaviOpeningModel& model) : model_(model) {
        setObjectName(QStringLiteral("310"));
        setTitle(QString::fromUtf8(kOpeningTimeTitle));
        setSubTitle(QString::fromUtf8(kOpeningTimeText));
        setMinimumSize(480, 370);
        auto* layout = new QVBoxLayout(this);
        auto radio = [&](int id, const char* text, QButtonGroup* group) {
            auto* r = new QRadioButton(QString::fromUtf8(text), this);
            r->setObjectName(QString::number(id));
            group->addButton(r, id);
            layout->addWidget(r);
            return r;
        };
        times_ = new QButtonGroup(this);
        for (const auto& [id, text] : {std::pair{1011, "朝"}, std::pair{1012, "昼"}, std::pair{1013, "夜"},
                                       std::pair{1014, "深夜"}})
            radio(id, text, times_);
        screens_ = new QButtonGroup(this);
        radio(1015, "ノーマル（320×240）", screens_);
        radio(1016, "ワイド（448×240）", screens_);
        layout->addStretch(1);
        times_->button(1011)->setChecked(true);
        screens_->button(1016)->setChecked(true);
    }
    bool validatePage() override {
        model_.timeOfDay = times_->checkedId() - 1010;
        model_.screenType = screens_->checkedId() - 1014;
        return true;
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        QFont font(QString::fromUtf8("ＭＳ ゴシック"));
        font.setPixelSize(12);
        p.setFont(font);
        p.setPen(QColor(255, 0, 0));
        p.drawText(QPoint(40, 355 + QFontMetrics(font).ascent()), QString::fromUtf8(kOpeningNote));
    }

private:
    NaviOpeningModel& model_;
    QButtonGroup* times_ = nullptr;
    QButtonGroup* screens_ = nullptr;
};

class SourcePage final : public QWizardPage {
public:
    explicit SourcePage(NaviOpeningModel& model) : model_(model) {
        setObjectName(QStringLiteral("311"));
        setTitle(QString::fromUtf8(kOpeningSourceTitle));
        setSubTitle(QString::fromUtf8(kOpeningSourceText));
        auto* layout = new QHBoxLayout(this);
        path_ = new QLineEdit(this);
        path_->setObjectName(QStringLiteral("1008"));
        auto* browse = new QPushButton(QString::fromUtf8("参照..."), this);
        browse->setObjectName(QStringLiteral("1000"));
        layout->addWidget(path_);
        layout->addWidget(browse);
        connect(browse, &QPushButton::clicked, this, [this] {
            const std::string chosen =
                ui::chooseFile({.title = kOpenPictureTitle, .filter = kOpeningPictureFilter, .owner = this});
            // A file that is no picture is named now, not after the preview has shown nothing.
            if (!chosen.empty() && model_.CheckSource(chosen)) path_->setText(toQString(chosen));
        });
    }
    void initializePage() override { path_->clear(); }
    bool validatePage() override {
        model_.source = path_->text().toStdString();
        return model_.SourceNext();
    }

private:
    NaviOpeningModel& model_;
    QLineEdit* path_ = nullptr;
};

class PreviewPage final : public QWizardPage {
public:
    explicit PreviewPage(NaviOpeningModel& model) : model_(model) {
        setObjectName(QStringLiteral("312"));
        setTitle(QString::fromUtf8(kOpeningPreviewTitle));
        setSubTitle(QString::fromUtf8(kOpeningPreviewText));
        setMinimumSize(kMonitorWidth, kMonitorTop + kMonitorHeight);
    }
    void initializePage() override {
        model_.Convert();
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.drawImage(0, kMonitorTop, NaviOpeningModel::MonitorPicture(model_.screenType));
        if (!model_.converted().isNull())
            p.drawImage(NaviOpeningModel::PictureOffset(model_.screenType), model_.converted());
    }

private:
    NaviOpeningModel& model_;
};

class DrivePage final : public QWizardPage {
public:
    explicit DrivePage(CNaviOpeningSheet& sheet) : sheet_(sheet) {
        setObjectName(QStringLiteral("313"));
        setTitle(QString::fromUtf8(kOpeningDriveTitle));
        setSubTitle(QString::fromUtf8(kOpeningDriveText));
        auto* grid = new QGridLayout(this);
        grid->addWidget(new QLabel(QString::fromUtf8("PC Card ドライブ"), this), 0, 0, 1, 2);
        drive_ = new QLineEdit(this);
        drive_->setObjectName(QStringLiteral("1008"));
        auto* browse = new QPushButton(QString::fromUtf8("参照..."), this);
        browse->setObjectName(QStringLiteral("1000"));
        grid->addWidget(drive_, 1, 0);
        grid->addWidget(browse, 1, 1);
        grid->setRowStretch(2, 1);
        connect(browse, &QPushButton::clicked, this, [this] { OnBrowse(); });
    }
    // Filled once: a drive typed here stays when the user goes back and comes forward again.
    void initializePage() override {
        if (filled_) return;
        drive_->setText(toQString(sheet_.app().cardDrive));
        filled_ = true;
    }
    void OnBrowse() {
        std::unique_ptr<VolumeSource> volumes = sheet_.options().volumes ? sheet_.options().volumes() : nullptr;
        const std::optional<std::string> chosen = SelectDrive(this, sheet_.app().cardDrive, std::move(volumes));
        if (!chosen) return;
        std::string drive = *chosen;
        if (drive.size() > 1 && drive.back() == '/') drive.pop_back();
        drive_->setText(toQString(drive));
        sheet_.app().cardDrive = drive;
    }
    bool validatePage() override { return sheet_.Model().Finish(drive_->text().toStdString()); }

private:
    CNaviOpeningSheet& sheet_;
    QLineEdit* drive_ = nullptr;
    bool filled_ = false;
};

}  // namespace

const char* NaviOpeningModel::FileName(int timeOfDay) {
    switch (timeOfDay) {
    case kMorning: return "MYOPMORN.GIF";
    case kDay: return "MYOPDAY.GIF";
    case kNight: return "MYOPNIGH.GIF";
    case kMidnight: return "MYOPMIDN.GIF";
    default: return "";
    }
}

QSize NaviOpeningModel::ScreenSize(int screenType) { return screenType == kNormal ? QSize(320, 240) : QSize(448, 240); }

QPoint NaviOpeningModel::PictureOffset(int screenType) {
    return screenType == kNormal ? QPoint(80, 53) : QPoint(16, 58);
}

QImage NaviOpeningModel::MonitorPicture(int screenType) {
    // Bitmaps 503 (normal) and 502 (wide): the navigation unit with its screen where the picture goes.
    QImage unit(kMonitorWidth, kMonitorHeight, QImage::Format_RGB32);
    unit.fill(Qt::white);
    QPainter p(&unit);
    p.drawImage(0, 0, art::picture(screenType == kNormal ? "devsync/monitor-normal" : "devsync/monitor-wide",
                                   kMonitorWidth, kMonitorHeight));
    return unit;
}

namespace {

// The picture of a file; a null image for anything else. A path the system cannot look at (too
// long, a folder that may not be read) is no picture either, never an exception out of the page.
QImage loadedPicture(const std::string& path) {
    std::error_code error;
    if (path.empty() || !std::filesystem::is_regular_file(path, error)) return QImage();
    return QImage(toQString(path));
}

}  // namespace

bool NaviOpeningModel::SourceNext() const {
    if (source.empty()) {
        refuse(kChoosePictureText);
        return false;
    }
    return CheckSource(source);
}

bool NaviOpeningModel::CheckSource(const std::string& path) const {
    if (!loadedPicture(path).isNull()) return true;
    ui::messageBox(std::string(kOpeningUnreadableText) + "\n" + path, ui::Buttons::Ok, ui::Icon::Warning);
    return false;
}

void NaviOpeningModel::Convert() {
    converted_ = QImage();
    QImage loaded = loadedPicture(source);
    if (loaded.isNull()) return;
    loaded = loaded.convertToFormat(QImage::Format_RGB888);
    const QSize size = ScreenSize(screenType);
    if (loaded.size() != size) loaded = loaded.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    converted_ = std::move(loaded);
}

QImage NaviOpeningModel::Preview() const {
    QImage out(kMonitorWidth, kMonitorTop + kMonitorHeight, QImage::Format_RGB32);
    out.fill(Qt::white);
    QPainter p(&out);
    p.drawImage(0, kMonitorTop, MonitorPicture(screenType));
    if (!converted_.isNull()) p.drawImage(PictureOffset(screenType), converted_);
    return out;
}

bool NaviOpeningModel::Finish(const std::string& drive) const {
    if (drive.empty()) {
        refuse(kChooseCardDriveText);
        return false;
    }
    if (converted_.isNull()) {
        ui::messageBox(std::string(kOpeningFailedText) + "\n" + kOpeningUnreadableText + "\n" + source, ui::Buttons::Ok,
                       ui::Icon::Warning);
        return false;
    }
    const std::string path = joinPath(drive, FileName(timeOfDay));
    int error = 0;
    if (!WriteOpeningGif(converted_, path, &error)) {
        ui::messageBox(ipc::fileErrorMessage(kOpeningFailedText, path, error), ui::Buttons::Ok, ui::Icon::Warning);
        return false;
    }
    ui::messageBox(kOpeningDoneText, ui::Buttons::Ok, ui::Icon::Information);
    return true;
}

bool WriteOpeningGif(const QImage& picture, const std::string& path, int* osError) {
    if (osError) *osError = 0;
    if (picture.isNull()) return false;
    const QImage indexed = picture.convertToFormat(QImage::Format_Indexed8);
    gif::Picture8 view;
    view.width = indexed.width();
    view.height = indexed.height();
    view.pixels = indexed.constBits();
    view.stride = indexed.bytesPerLine();
    for (const QRgb colour : indexed.colorTable()) view.palette.push_back(colour & 0xFFFFFF);
    std::vector<uint8_t> bytes;
    if (!gif::WriteGif87a(view, bytes)) return false;
    try {
        framework::FileStream file(path, framework::FileStream::Mode::Replace);
        file.write(bytes.data(), bytes.size());
        file.commit();
    } catch (const framework::FileException& e) {
        if (osError) *osError = e.osError();
        return false;
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

CNaviOpeningSheet::CNaviOpeningSheet(CDevSyncApp& app, OpeningWindowOptions options, QWidget* parent)
    : QWizard(parent), app_(app), options_(std::move(options)) {
    setWindowTitle(QString::fromUtf8("オープニング作成"));
    setPage(kPageTime, new TimePage(model_));
    setPage(kPageSource, new SourcePage(model_));
    setPage(kPagePreview, new PreviewPage(model_));
    setPage(kPageDrive, new DrivePage(*this));
    setStartId(kPageTime);
}

CNaviOpeningSheet::~CNaviOpeningSheet() = default;

void RunNaviOpening(CDevSyncApp& app, OpeningWindowOptions options, QWidget* parent) {
    CNaviOpeningSheet sheet(app, std::move(options), parent);
    ui::runDialog(sheet);
}

}  // namespace devsync
