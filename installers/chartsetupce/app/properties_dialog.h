#pragma once
// The map's properties: its title (read only) and what the package holds.
#include <QDialog>

#include <string>

class QLabel;
class QLineEdit;

namespace chartsetupce {

class CMapPropertiesDialog : public QDialog {
public:
    explicit CMapPropertiesDialog(QWidget* parent = nullptr);
    // The title is cut to 255 characters.
    void SetContent(const std::string& title, const std::string& information);
    QString Title() const;
    QString Information() const;

private:
    QLineEdit* title_;
    QLabel* information_;
};

}  // namespace chartsetupce
