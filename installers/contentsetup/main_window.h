#pragma once
// CContentSetupDialog: ContentSetup's main window: the facility page and the address page on two
// tabs (the facility page first), Close and Help, and a Help menu with help and About (in place
// of the system menu's items). Closing runs each page's close step, facility page first.
#include <QDialog>

class QTabWidget;
class QPushButton;

namespace contentsetup {

class CAddressDataDialog;
class CGuideDataDialog;

class CContentSetupDialog final : public QDialog {
public:
    explicit CContentSetupDialog(QWidget* parent = nullptr);
    ~CContentSetupDialog() override;

    void OnInitDialog();
    void Close();
    void OnHelp();
    void OnAbout();

    QTabWidget* Tabs() const { return tabs_; }
    CGuideDataDialog* GuidePage() const { return guide_; }
    CAddressDataDialog* AddressPage() const { return address_; }
    QPushButton* CloseButton() const { return close_; }
    QPushButton* HelpButton() const { return help_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    QTabWidget* tabs_ = nullptr;
    CGuideDataDialog* guide_ = nullptr;
    CAddressDataDialog* address_ = nullptr;
    QPushButton* close_ = nullptr;
    QPushButton* help_ = nullptr;
    bool closing_ = false;
};

}  // namespace contentsetup
