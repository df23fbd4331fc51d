#include "torvek/app/dialogs/style_picker_popups.h"

#include "platform/com/control/control_site.h"
#include "platform/com/exceptions.h"
#include "programkit/control_helpers.h"
#include "torvek/app/dialogs/dialog_units.h"
#include "uicontrols/chartui/chartui_ids.h"

namespace torvek {
namespace {

// The font the pop-ups' templates are laid out in.
constexpr const char* kTemplateFace = "ＭＳ Ｐゴシック";
constexpr int kTemplatePoints = 9;

}  // namespace

const PickerTemplate CColorPickerPopup::kTemplate{139, 77, 92, 1003, chartui::CLSID_ColorSelecter};
const PickerTemplate CPatternPickerPopup::kTemplate{141, 93, 165, 1007, chartui::CLSID_PatSelecter};
const PickerTemplate CWidthPickerPopup::kTemplate{144, 53, 133, 1008, chartui::CLSID_WidthSelecter};

CPickerPopupBase::CPickerPopupBase(const PickerTemplate& layout, QWidget* parent)
    : CTKDialogBase(layout.id, parent), layout_(layout) {
    setFont(TemplateFont(kTemplateFace, kTemplatePoints));
    resize(DialogUnits(font()).size(layout.width, layout.height));
}

CPickerPopupBase::~CPickerPopupBase() {
    // The control goes before the reference the pop-up holds on it.
    site_.reset();
    dispatch_ = nullptr;
}

bool CPickerPopupBase::OnInitDialog() {
    // The control is made once; a pop-up shown again keeps it and its events.
    if (!site_) {
        site_ = CreateControlFromClsid(layout_.control, this, {.id = layout_.controlId, .rect = rect()});
        if (!site_) {
            EndDialog(-1);
            return true;
        }
        // The picker keeps its own size; the template was laid out for it to cover the pop-up.
        if (QWidget* w = site_->widget()) {
            w->move(0, 0);
            resize(w->size());
            setHostedControl(w);
        }
        dispatch_ = site_->object().query<com::IDispatch>();
    }
    CTKDialogBase::OnInitDialog();
    if (!dispatch_) {
        // Nothing can be read from such a picker: the caller must change nothing.
        EndDialog(Rejected);
        return true;
    }
    try {
        InitPicker();
    } catch (const std::exception&) {
        // A picker refusing the value still offers its choices; what is picked is read back.
    }
    return true;
}

// ---- colour

CColorPickerPopup::CColorPickerPopup(QWidget* parent) : CPickerPopupBase(kTemplate, parent) {}

void CColorPickerPopup::InitPicker() {
    site_->onEvent(chartui::colorselecter::SelectColor, [this](control::EventArgs&) { OnSelectColor(); });
    site_->onEvent(chartui::colorselecter::SelectTransparent, [this](control::EventArgs&) { OnSelectTransparent(); });
    com::putProperty(dispatch_.get(), chartui::colorselecter::clrCurrent, m_value);
    const bool transparent = (static_cast<uint32_t>(m_value) & kTransparentColorBit) != 0;
    com::putProperty(dispatch_.get(), chartui::colorselecter::bTransparent, transparent);
}

void CColorPickerPopup::OnSelectColor() {
    Picked([this] { return com::getProperty(dispatch_.get(), chartui::colorselecter::clrCurrent).toInt32(); });
}

void CColorPickerPopup::OnSelectTransparent() {
    Picked([this] {
        const auto colour = static_cast<uint32_t>(
            com::getProperty(dispatch_.get(), chartui::colorselecter::clrCurrent).toInt32());
        return static_cast<int32_t>(colour | kTransparentColorBit);
    });
}

// ---- pattern

CPatternPickerPopup::CPatternPickerPopup(QWidget* parent) : CPickerPopupBase(kTemplate, parent) {}

void CPatternPickerPopup::InitPicker() {
    site_->onEvent(chartui::DISPID_SELECT, [this](control::EventArgs& e) {
        // The pattern is a 16-bit value whatever integer type carries it.
        OnSelectPattern(e.count() > 0 ? static_cast<int16_t>(e.value(0).toInt32()) : int16_t{0});
    });
    com::putProperty(dispatch_.get(), control::DISPID_FILLSTYLE, m_value);
}

void CPatternPickerPopup::OnSelectPattern(int16_t pattern) {
    Picked([pattern] { return static_cast<int32_t>(pattern); });
}

// ---- width

CWidthPickerPopup::CWidthPickerPopup(QWidget* parent) : CPickerPopupBase(kTemplate, parent) {}

void CWidthPickerPopup::InitPicker() {
    site_->onEvent(chartui::DISPID_SELECT, [this](control::EventArgs&) { OnSelectWidth(); });
    com::putProperty(dispatch_.get(), chartui::DISPID_DRAWWIDTH, m_value);
}

void CWidthPickerPopup::OnSelectWidth() {
    Picked([this] { return com::getProperty(dispatch_.get(), chartui::DISPID_DRAWWIDTH).toInt32(); });
}

}  // namespace torvek
