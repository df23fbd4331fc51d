/*
 * Draws the About box and composes its version line. The constructor lays out every control in
 * dialog units and fills in placeholder texts; AttachBag then stores a property bag, and
 * InitDialog copies its entries into the labels. InitDialog must come after AttachBag, because it
 * reads the bag once and returns at once without one. The labels are children of the dialog, so Qt
 * deletes them with it, while the bag holder is deleted by the destructor.
 */
#include "appservices/about_dialog.h"

#include "platform/com/gui/ole_picture.h"
#include "platform/com/property_bag.h"
#include "platform/com/variant.h"

#include <QFont>
#include <QFontMetrics>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>


namespace appservices {

// With "5.0", "32", 2 and 1 the result is "Version 5.0 (Build 32 : Service Pack 2 : Option Pack)".
// Zero and negative levels add nothing, which lets InitDialog pass -1 for a missing entry.
std::string FormatVersionLine(const std::string& version, const std::string& build, int32_t servicePack,
                              int32_t optionPack) {
    std::string line = "Version ";
    line += version;
    line += " (Build ";
    line += build;
    if (servicePack > 0) {
        line += " : Service Pack ";
        line += std::to_string(servicePack);
    }
    if (optionPack > 0) {
        line += " : Option Pack";
        if (optionPack > 1) {
            line += ' ';
            line += std::to_string(optionPack);
        }
    }
    line += ')';
    return line;
}

// Defined here so that the header needs no property bag type; the smart pointer keeps the bag
// alive as long as the dialog.
struct AboutDialog::Bag {
    com::Ptr<com::IPropertyBag> bag;
};

namespace {

// Dialog units of the template's font to pixels.
struct Units {
    double x, y;
    // Position and size are rounded separately: at x = 1.75 a left of 59 becomes 103 and a width
    // of 209 becomes 366.
    QRect rect(int l, int t, int w, int h) const {
        return QRect(qRound(l * x), qRound(t * y), qRound(w * x), qRound(h * y));
    }
};

QPixmap banner(QSize size) {
    QPixmap p(size);
    QPainter painter(&p);
    QLinearGradient g(0, 0, size.width(), 0);
    g.setColorAt(0, QColor(0xEE, 0x9C, 0x00));
    g.setColorAt(1, QColor(0xFF, 0xD9, 0x92));
    painter.fillRect(p.rect(), g);
    painter.setPen(Qt::white);
    QFont f = painter.font();
    // Half the banner's height, but at least 8, since Qt accepts only a pixel size above zero.
    f.setPixelSize(std::max(8, size.height() / 2));
    f.setBold(true);
    painter.setFont(f);
    painter.drawText(p.rect().adjusted(12, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("Torvek"));
    return p;
}

}  // namespace

AboutDialog::AboutDialog(QWidget* parent) : QDialog(parent), bag_(new Bag) {
    QFont font(QStringLiteral("ＭＳ Ｐゴシック"));
    font.setPointSize(9);
    setFont(font);
    const QFontMetrics metrics(font);
    // A horizontal unit is a quarter of the average character width, a vertical one an eighth of
    // the font height. With 6 and 12 pixels both factors are 1.5, and the box measures 413 x 281.
    const Units u{metrics.averageCharWidth() / 4.0, metrics.height() / 8.0};
    setWindowTitle(QStringLiteral("バージョン情報"));  // the template's placeholder
    setFixedSize(u.rect(0, 0, 275, 187).size());

    auto* bannerLabel = new QLabel(this);
    bannerLabel->setGeometry(u.rect(0, -1, 228, 44));
    // The label needs its geometry first, because the picture is drawn to the label's size.
    bannerLabel->setPixmap(banner(bannerLabel->size()));
    icon_ = new QLabel(this);
    icon_->setObjectName(QStringLiteral("icon"));
    icon_->setGeometry(u.rect(18, 55, 20, 21));
    auto line = [&](const char* objectName, int top, int height, const QString& text) {
        auto* l = new QLabel(text, this);
        l->setObjectName(QString::fromLatin1(objectName));
        l->setGeometry(u.rect(59, top, 209, height));
        return l;
    };
    name_ = line("name", 55, 8, QStringLiteral("アプリケーション名"));
    // Shown literally until InitDialog replaces the whole text; nothing formats this string.
    version_ = line("version", 65, 8, QStringLiteral("Version %s (Build %s)"));
    copyright_ = line("copyright", 75, 8, QString());
    // Every program of the suite shows this box, LinkOpen too, which reads and writes no picture:
    // the note credits the toolkit with what it does for each of them.
    line("notice", 89, 16, QStringLiteral("この製品は、画面の表示などに\nQt を使用しています。"));
    owner_ = line("owner", 135, 8, QStringLiteral("登録者名"));
    organisation_ = line("organisation", 145, 8, QStringLiteral("組織名称"));
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("ok"));
    ok->setGeometry(u.rect(218, 166, 50, 14));
    ok->setDefault(true);
    // accept gives the Accepted result that the caller of the dialog tests for.
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
}

AboutDialog::~AboutDialog() { delete bag_; }

void AboutDialog::AttachBag(com::IUnknown* object) {
    // The old bag goes first, so a null or refusing object cannot leave the previous one in use.
    bag_->bag = nullptr;
    if (!object) return;
    const com::HRESULT hr = object->QueryInterface(com::IPropertyBag::iid, bag_->bag.putVoid());
    if (hr == com::E_NOINTERFACE) return;
    com::check(hr);
}

void AboutDialog::InitDialog() {
    com::IPropertyBag* bag = bag_->bag.get();
    if (!bag) return;
    // The result of Read is ignored; the helpers below judge an entry by its variant type alone.
    auto read = [&](const char* name) {
        com::Variant v;
        bag->Read(name, &v, nullptr);
        return v;
    };
    auto text = [&](const char* name) {
        com::Variant v = read(name);
        // The text is copied into a std::string while the local variant still holds it.
        return v.vt == com::VT_BSTR ? std::string(com::bstrView(v.bstrVal)) : std::string();
    };
    auto level = [&](const char* name) {
        com::Variant v = read(name);
        return v.vt == com::VT_I4 ? v.lVal : -1;
    };
    const std::string appName = text("AppName");
    const std::string copyright = text("Copyright");
    const std::string version = text("Version");
    const std::string build = text("Build");
    const std::string owner = text("RegisteredOwner");
    const std::string organisation = text("RegisteredOrganization");
    const int32_t servicePack = level("Service Pack");
    const int32_t optionPack = level("Option Pack");

    QImage icon;
    com::Variant iconEntry = read("Icon");
    // iconEntry stays in scope during the conversion and so keeps the picture alive; both object
    // kinds are passed on as IUnknown.
    if (iconEntry.vt == com::VT_DISPATCH || iconEntry.vt == com::VT_UNKNOWN)
        icon = com::pictureImage(iconEntry.vt == com::VT_DISPATCH ? static_cast<com::IUnknown*>(iconEntry.pdispVal)
                                                                   : iconEntry.punkVal);

    setWindowTitle(QString::fromStdString(appName + "のバージョン情報"));
    icon_->setPixmap(icon.isNull() ? QPixmap() : QPixmap::fromImage(icon));
    name_->setText(QString::fromStdString(appName));
    version_->setText(QString::fromStdString(FormatVersionLine(version, build, servicePack, optionPack)));
    copyright_->setText(QString::fromStdString(copyright));
    owner_->setText(QString::fromStdString(owner));
    organisation_->setText(QString::fromStdString(organisation));
}

}  // namespace appservices
