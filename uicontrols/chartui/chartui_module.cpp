// The ChartUI32 module: the four style pickers, the longitude and latitude field, the width picker's property page, and the type
// library ChartUI32Lib 5.0. The test hooks at the end let tests reset the colour table's custom
// slots and the LonLat Type counter and answer the colour dialog instead of a user.
#include "platform/com/control/property_sheet.h"
#include "platform/com/dispatch.h"
#include "platform/com/server.h"
#include "platform/ui/event_guard.h"
#include "uicontrols/chartui/chartui_hooks.h"
#include "uicontrols/chartui/lonlat.h"
#include "uicontrols/chartui/selecters.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>
#include <QValidator>
#include <QWidget>

namespace chartui {
namespace {

constexpr com::TypeLibInfo kTypeLib{.libid = LIBID_ChartUI32Lib, .name = kTypeLibName, .version = kTypeLibVersion};

// A system key: any key pressed with Alt held, Alt itself, or F10.
bool isSystemKey(const QKeyEvent& key) {
    return (key.modifiers() & Qt::AltModifier) || key.key() == Qt::Key_Alt || key.key() == Qt::Key_F10;
}

// While the page shows, system keys meant for any other window of its sheet (the sheet's tabs and
// buttons, or the page's own window) go nowhere; the page's fields still get theirs.
class SystemKeyGuard : public QObject {
public:
    explicit SystemKeyGuard(QWidget& page) : QObject(&page), page_(page) { qApp->installEventFilter(this); }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride)
            return false;
        if (!isSystemKey(*static_cast<QKeyEvent*>(event)))
            return false;
        auto* target = qobject_cast<QWidget*>(watched);
        if (!target || !page_.isVisible() || target->window() != page_.window() || page_.isAncestorOf(target))
            return false;
        // Taken as an override too, so that no mnemonic or shortcut of the sheet acts on it.
        event->accept();
        return true;
    }

private:
    QWidget& page_;
};

// The width picker's page: DrawWidth as a long in 1/100 mm.
class CWidthSelecterPropPage : public control::PropertyPage<CWidthSelecterPropPage> {
public:
    static constexpr com::ClassInfo classInfo{.clsid = CLSID_WidthSelecterPropPage,
                                              .name = "CWidthSelecterPropPage",
                                              .progId = kWidthSelecterPropPageProgId,
                                              .description = kWidthSelecterPropPageTypeName,
                                              .typeLib = LIBID_ChartUI32Lib,
                                              .version = kTypeLibVersion};

protected:
    QWidget* createPage(QWidget* parent) override {
        int32_t width = 0;
        if (com::Ptr<com::IDispatch> target = object()) {
            ui::guarded(ui::silentBecause("an object without a readable DrawWidth starts the page from 0"), [&] {
                width = com::getProperty(target.get(), DISPID_DRAWWIDTH).toInt32();
            });
        }
        auto* page = new QWidget(parent);
        auto* layout = new QVBoxLayout(page);
        auto* edit = new QLineEdit(QString::number(width), page);
        edit->setObjectName(kWidthSelecterPropPageField);
        edit->setValidator(new QIntValidator(page));
        layout->addWidget(edit);
        layout->addWidget(new QLabel(QString::fromUtf8(kWidthSelecterPropPageUnit), page));
        layout->addStretch();
        page->setProperty("helpFile", QString::fromLatin1(kWidthSelecterPropPageHelpFile));
        page->setProperty("helpContext", kWidthSelecterPropPageHelpContext);
        new SystemKeyGuard(*page);
        QObject::connect(edit, &QLineEdit::textChanged, page, [this] { setDirty(); });
        edit_ = edit;
        return page;
    }
    void apply() override {
        if (!edit_) return;
        bool ok = false;
        const int32_t width = edit_->text().toInt(&ok);
        if (!ok) return;
        for (const com::Ptr<com::IUnknown>& target : objects()) {
            com::Ptr<com::IDispatch> d = target.query<com::IDispatch>();
            if (d) com::putProperty(d.get(), DISPID_DRAWWIDTH, width);
        }
    }
    std::string title() const override { return kWidthSelecterPropPageCaption; }

private:
    QPointer<QLineEdit> edit_;
};

const com::ServerDefinition& serverDefinition() {
    static const com::ServerDefinition definition =
        com::serverDefinition<CColorSelecterCtrl, CLineSelecterCtrl, CPatSelecterCtrl, CWidthSelecterCtrl,
                              CLonLatCtrl, CWidthSelecterPropPage>(&kTypeLib);
    return definition;
}

// Taken from a function of internal linkage: every server exports the same entry point names.
std::string modulePath() { return com::modulePathOf(reinterpret_cast<const void*>(&serverDefinition)); }

}  // namespace
}  // namespace chartui

TORVEK_COM_EXPORT_C com::HRESULT DllGetClassObject(const com::CLSID& clsid, const com::IID& iid, void** out) {
    return com::serverGetClassObject(chartui::serverDefinition(), clsid, iid, out);
}

TORVEK_COM_EXPORT_C com::HRESULT DllCanUnloadNow() { return com::moduleLockCount() == 0 ? com::S_OK : com::S_FALSE; }

TORVEK_COM_EXPORT_C com::HRESULT DllRegisterServer() {
    return com::serverRegister(chartui::serverDefinition(), chartui::modulePath());
}

TORVEK_COM_EXPORT_C com::HRESULT DllUnregisterServer() { return com::serverUnregister(chartui::serverDefinition()); }

TORVEK_COM_EXPORT_C void ChartUI32ResetForTest() {
    chartui::resetCustomColors();
    chartui::resetLonLatTypeCounter();
}

TORVEK_COM_EXPORT_C void ChartUI32SetColorChooserForTest(chartui::TestColorChooser chooser, void* context) {
    if (!chooser) {
        chartui::setColorChooser(nullptr);
        return;
    }
    chartui::setColorChooser([chooser, context](const QColor& initial, QWidget*) -> std::optional<QColor> {
        uint32_t rgb = 0;
        if (!chooser(context, control::oleColorOf(initial), &rgb)) return std::nullopt;
        return QColor(static_cast<int>(rgb & 0xFF), static_cast<int>((rgb >> 8) & 0xFF), static_cast<int>((rgb >> 16) & 0xFF));
    });
}
