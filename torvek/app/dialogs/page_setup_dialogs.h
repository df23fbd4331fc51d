#pragma once
// The page-setup dialogs of the map view and the card view. The common part, CPageSetupDialogEx,
// holds the default printer's paper size, orientation and paper source as typed fields (the codes
// of printer_codes.h) and the margins in hundredths of a millimetre, and shows them with the
// printer button and a page sample. The two dialogs add three header and three footer texts, each
// with a "▼" button whose menu inserts a placeholder, and their print options.
//
// The views fill a dialog from their page settings, run it and read everything back after OK. The
// dialogs keep no settings of their own and change no printer setting of the process.
#include <QDialog>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLineEdit;
class QMenu;
class QPushButton;
class QRadioButton;
class QVBoxLayout;

namespace torvek {

// Margins in hundredths of a millimetre.
struct MarginRect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
    bool operator==(const MarginRect&) const = default;
};

class PageSample;

class CPageSetupDialogEx : public QDialog {
public:
    // The settings a dialog starts with when no printer gives its own.
    static constexpr int16_t kNoPrinterPaperSize = 9, kNoPrinterOrientation = 1, kNoPrinterSource = 4;
    // The ids of the dialog's items (each item's "controlId" property).
    static constexpr int kIdPaperGroup = 1073, kIdSizeLabel = 1089, kIdSize = 1137, kIdSourceLabel = 1090,
                         kIdSource = 1138, kIdOrientationGroup = 1072, kIdPortrait = 1056, kIdLandscape = 1057,
                         kIdMarginGroup = 1075, kIdLeftLabel = 1102, kIdLeft = 1155, kIdRightLabel = 1103,
                         kIdRight = 1157, kIdTopLabel = 1104, kIdTop = 1156, kIdBottomLabel = 1105, kIdBottom = 1158,
                         kIdPrinter = 1026, kIdSample = 1080, kIdOk = 1, kIdCancel = 2;

    // The default printer is fetched here, without showing anything; without one the dialog is
    // still built. A template id of 0 leaves the header and footer part out.
    CPageSetupDialogEx(int templateId, uint32_t flags, QWidget* parent = nullptr);
    ~CPageSetupDialogEx() override;

    int templateId() const { return templateId_; }
    // A printer is known; without one the settings are those of the PDF file a job writes.
    bool HasPrinter() const { return printerFound_; }
    QString GetPrinterName() const;

    // Fields of the printer's settings (of the PDF file without a printer).
    void SetPaperSize(int16_t size);
    int16_t GetPaperSize() const;
    void SetOrientation(int16_t orientation);
    int16_t GetOrientation() const;
    void SetDefaultSource(int16_t source);
    int16_t GetDefaultSource() const;
    void SetMarginRect(const MarginRect& margins) { margins_ = margins; }
    void GetMarginRect(MarginRect& margins) const { margins = margins_; }

    // Opens the dialog (the settings go into its items) and runs it modally; on OK the items'
    // values come back into the settings.
    int DoModal();
    // The item with the id, null when there is none.
    QWidget* GetDlgItem(int id) const;

protected:
    // The settings into the items; derived dialogs put their own values in after this.
    virtual void OnInitDialog();
    // The items' values back into the settings, on OK.
    virtual void OnOK();
    void accept() override;
    // Where a derived dialog adds its part, below the paper, orientation and margins.
    QVBoxLayout* extraLayout() const { return extra_; }
    // Gives a widget its item id.
    static void setItemId(QWidget* widget, int id);

private:
    struct Printer {
        QString name;
        int16_t paperSize = kNoPrinterPaperSize;
        int16_t orientation = kNoPrinterOrientation;
        int16_t source = kNoPrinterSource;
    };
    void fillPaperLists();
    void choosePrinter();
    void updateSample();

    int templateId_;
    uint32_t flags_;
    std::optional<Printer> printer_;
    bool printerFound_ = false;
    MarginRect margins_;
    QComboBox* size_ = nullptr;
    QComboBox* source_ = nullptr;
    QRadioButton* portrait_ = nullptr;
    QRadioButton* landscape_ = nullptr;
    std::array<QDoubleSpinBox*, 4> margin_{};  // left, right, top, bottom
    QPushButton* printerButton_ = nullptr;
    PageSample* sample_ = nullptr;
    QVBoxLayout* extra_ = nullptr;
};

// One placeholder of a header or footer menu.
struct Placeholder {
    int command;
    const char* itemText;
    const char* inserted;
};

// The six texts with their placeholder buttons, shared by the card and map dialogs.
class HeaderFooterPageSetup : public CPageSetupDialogEx {
public:
    // Header left, centre, right; footer left, centre, right.
    static constexpr std::array<int, 6> kEditIds{30, 31, 34, 35, 36, 37};
    static constexpr std::array<int, 6> kButtonIds{1000, 1001, 1002, 1003, 1004, 1005};
    static constexpr int kIdHeaderLabel = 32, kIdFooterLabel = 33;

    std::string m_headerLeft, m_headerCenter, m_headerRight;
    std::string m_footerLeft, m_footerCenter, m_footerRight;

    // Opens the placeholder menu below the edit (above it when there is no room below); the chosen
    // placeholder goes into it.
    void TrackPlaceholderMenu(QLineEdit* edit);
    // Replaces the target edit's selection (or inserts at the caret) with the command's
    // placeholder, without an undo step; the target stays for the next command.
    void OnPlaceholder(int command);
    QLineEdit* placeholderTarget() const { return target_; }
    // Where the last placeholder menu was opened, in screen coordinates.
    QPoint lastMenuPosition() const { return lastMenuPosition_; }

    // Where a menu of `menuSize` opens for an edit at `edit` on `desktop`: just below, or just above
    // when it does not fit below; never over the edit.
    static QPoint PlaceholderMenuPosition(const QRect& edit, const QSize& menuSize, const QRect& desktop);

protected:
    HeaderFooterPageSetup(int templateId, const char* caption, const char* menuTitle, const Placeholder* placeholders,
                          int count, QWidget* parent);
    void OnInitDialog() override;
    void OnOK() override;

private:
    std::string* textOf(int index);

    const char* menuTitle_;
    const Placeholder* placeholders_;
    int count_;
    std::array<QLineEdit*, 6> edits_{};
    std::array<QPushButton*, 6> buttons_{};
    QLineEdit* target_ = nullptr;
    QPoint lastMenuPosition_;
};

class CCardPageSetupDialog : public HeaderFooterPageSetup {
public:
    static constexpr int kTemplate = 131;
    static constexpr int kIdNoBackground = 1009, kIdNoFill = 1010;
    explicit CCardPageSetupDialog(QWidget* parent = nullptr);

    int32_t m_noBackground = 1;  // print without the background picture
    int32_t m_noFill = 1;        // print without fills

protected:
    void OnInitDialog() override;
    void OnOK() override;

private:
    QCheckBox* noBackground_;
    QCheckBox* noFill_;
};

class CMapPageSetupDialog : public HeaderFooterPageSetup {
public:
    static constexpr int kTemplate = 12;
    static constexpr int kIdHighQuality = 1006;  // then 1007, 1008
    explicit CMapPageSetupDialog(QWidget* parent = nullptr);

    int32_t m_printQuality = 1;  // 0 high, 1 medium, 2 draft

protected:
    void OnInitDialog() override;
    void OnOK() override;

private:
    QButtonGroup* quality_;
};

}  // namespace torvek
