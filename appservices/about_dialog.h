#pragma once
// The suite's common About box. Its layout follows the old template (dialog units, font
// "ＭＳ Ｐゴシック" 9 points, 275 x 187): banner 0,-1 228x44; icon 18,55; name line 59,55;
// version line 59,65; a copyright line 59,75 (the template had none although the box fills one);
// the two-line note on the toolkit 59,89; owner line 59,135; organisation line 59,145;
// OK 218,166 50x14. Escape and the close box answer "cancel".
//
// The texts come from a property bag (ICoreBag):
//   "AppName" (VT_BSTR)        title "<AppName>のバージョン情報" and the name line
//   "Version", "Build" (VT_BSTR), "Service Pack", "Option Pack" (VT_I4)   the version line
//   "Copyright", "RegisteredOwner", "RegisteredOrganization" (VT_BSTR)    their lines
//   "Icon" (VT_DISPATCH or VT_UNKNOWN holding a picture)                  the icon
// An entry of another type counts as absent. Without a bag the template's texts stay.
#include "platform/com/unknown.h"

#include <QDialog>

#include <cstdint>
#include <string>

class QLabel;

namespace appservices {

// "Version 5.0 (Build 32 : Service Pack 2 : Option Pack 3)": the service pack part only above 0,
// the option pack part only above 0, with its number only above 1.
std::string FormatVersionLine(const std::string& version, const std::string& build, int32_t servicePack,
                              int32_t optionPack);

class AboutDialog : public QDialog {
public:
    explicit AboutDialog(QWidget* parent = nullptr);
    ~AboutDialog() override;

    // Takes the object's ICoreBag; an object without one leaves the dialog without a bag.
    void AttachBag(com::IUnknown* object);
    // Fills the controls from the bag (the template's texts stay without one).
    void InitDialog();

    QLabel* nameLine() const { return name_; }
    QLabel* versionLine() const { return version_; }
    QLabel* copyrightLine() const { return copyright_; }
    QLabel* ownerLine() const { return owner_; }
    QLabel* organisationLine() const { return organisation_; }
    QLabel* iconLabel() const { return icon_; }

private:
    struct Bag;
    Bag* bag_;
    QLabel* icon_;
    QLabel* name_;
    QLabel* version_;
    QLabel* copyright_;
    QLabel* owner_;
    QLabel* organisation_;
};

}  // namespace appservices
