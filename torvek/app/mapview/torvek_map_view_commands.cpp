// The map view's commands from the frame's menus and bars: scale, the map's look, label sizes,
// the map's picture, drawing tools, spot styles through the picker pop-ups, text format, the font
// boxes and the zoom slider, home and page setup; and the zoom by Ctrl with the wheel.
//
// Update handlers run at every idle moment: a failing control there disables the command quietly,
// while a failing command shows its text (ui::guarded).
#include "chartview/chartview_ids.h"
#include "platform/com/control/control_site.h"
#include "platform/com/dispatch.h"
#include "platform/com/exceptions.h"
#include "platform/com/variant.h"
#include "platform/docview/command.h"
#include "platform/ui/event_guard.h"
#include "platform/ui/message_box.h"
#include "platform/ui/wait_cursor.h"
#include "torvek/app/mapview/map_view_commands.h"
#include "torvek/app/dialogs/page_setup_dialogs.h"
#include "torvek/app/dialogs/scale_names.h"
#include "torvek/app/dialogs/style_picker_popups.h"
#include "torvek/app/mapview/torvek_map_view.h"
#include "torvek/app/viewhost/frame_commands.h"
#include "torvek/app/viewhost/text_faces.h"
#include "torvek/app/viewhost/zoom_slider.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QCursor>
#include <QSlider>
#include <QToolButton>
#include <QWheelEvent>

#include <charconv>
#include <memory>
#include <string>

namespace torvek {

namespace {

namespace L = chartview::lumvix;

// The Qt object names under which applyFontBox and updateFontBox look for the two boxes in the
// window. They must equal the names the boxes are given where they are created: with a wrong name
// the lookup yields null and a choice in the box changes nothing.
constexpr const char* kFontNameBox = "FontName";
constexpr const char* kFontSizeBox = "FontSize";
// The figure mask that shows every kind of figure.
constexpr int32_t kAllFigures = -1;

// A row ties a command id to a drawing tool of the control. addViewCommands registers a handler
// and an update rule for each row, so a further tool needs only a row here.
struct ToolCommand {
    unsigned id;
    int16_t tool;
};
constexpr ToolCommand kToolCommands[] = {
    {kCmdToolSelect, chartview::lumvixToolSelecter},      {kCmdToolLine, chartview::lumvixToolLiner},
    {kCmdToolRectangle, chartview::lumvixToolRectangler}, {kCmdToolEllipse, chartview::lumvixToolEllipser},
    {kCmdToolPolyline, chartview::lumvixToolPolyliner},   {kCmdToolPolygon, chartview::lumvixToolPolygoner},
    {kCmdToolTextBox, chartview::lumvixToolTextWithoutArrow},
    {kCmdToolArrowTextBox, chartview::lumvixToolTexter},  {kCmdToolNewRoute, chartview::lumvixToolRouter},
};

struct AlignCommand {
    unsigned id;
    int16_t align;
};
constexpr AlignCommand kAlignCommands[] = {
    {kCmdAlignLeft, chartview::lumvixAlignTopLeft},
    {kCmdAlignCenter, chartview::lumvixAlignCenter},
    {kCmdAlignRight, chartview::lumvixAlignTopRight},
};

// The effect is a single bit that serves twice: as the state in TextFormat::effects and as the
// mark in TextFormat::mask that the state is known or is to be changed.
struct EffectCommand {
    unsigned id;
    uint32_t effect;
};
constexpr EffectCommand kEffectCommands[] = {
    {kCmdBold, TextFormat::kBold}, {kCmdItalic, TextFormat::kItalic}, {kCmdUnderline, TextFormat::kUnderline}};

// Which picker a style command opens and which field of the style it changes.
enum class Picker { Colour, Pattern, Width };
// The mask must hold exactly one bit, because fieldOf and setField switch on its whole value. Two
// bits combined would match no case and end up at the line width.
struct StyleCommand {
    unsigned id;
    uint32_t mask;
    Picker picker;
};
constexpr StyleCommand kStyleCommands[] = {
    {kCmdLineColor, SpotStyle::kLineColor, Picker::Colour}, {kCmdFillColor, SpotStyle::kForeColor, Picker::Colour},
    {kCmdTextColor, SpotStyle::kTextColor, Picker::Colour}, {kCmdFillPattern, SpotStyle::kFillStyle, Picker::Pattern},
    {kCmdLineWidth, SpotStyle::kLineWidth, Picker::Width},
};

// The style field a mask bit names, as the pickers exchange it.
int32_t fieldOf(const SpotStyle& style, uint32_t mask) {
    // Colours are unsigned in the style but pass through the pickers as int32_t. The cast keeps
    // the bit pattern, so 0xFF000000 becomes a negative number here and setField turns it back
    // into the same colour.
    switch (mask) {
    case SpotStyle::kTextColor: return static_cast<int32_t>(style.textColor);
    case SpotStyle::kForeColor: return static_cast<int32_t>(style.foreColor);
    case SpotStyle::kLineColor: return static_cast<int32_t>(style.lineColor);
    case SpotStyle::kFillStyle: return style.fillStyle;
    default: return style.lineWidth;
    }
}

// The counterpart of fieldOf: both switches must treat a mask alike, or a picker would open on one
// field and change another. A new style field needs a case in both.
void setField(SpotStyle& style, uint32_t mask, int32_t value) {
    switch (mask) {
    case SpotStyle::kTextColor: style.textColor = static_cast<uint32_t>(value); break;
    case SpotStyle::kForeColor: style.foreColor = static_cast<uint32_t>(value); break;
    case SpotStyle::kLineColor: style.lineColor = static_cast<uint32_t>(value); break;
    case SpotStyle::kFillStyle: style.fillStyle = static_cast<int16_t>(value); break;
    default: style.lineWidth = value; break;
    }
}

// The popup has a Qt parent and a unique_ptr as well. The unique_ptr destroys it at the end of
// PickSpotStyle, and a destroyed child leaves its parent's list, so the parent does not delete it
// again.
std::unique_ptr<CPickerPopupBase> makePicker(Picker picker, QWidget* parent) {
    switch (picker) {
    case Picker::Colour: return std::make_unique<CColorPickerPopup>(parent);
    case Picker::Pattern: return std::make_unique<CPatternPickerPopup>(parent);
    default: return std::make_unique<CWidthPickerPopup>(parent);
    }
}

// An update that cannot ask the control leaves the command disabled; nothing is shown at idle.
template <class F>
void quietly(docview::CommandUi& ui, F&& f) {
    // The rule may have enabled the command before it threw, as updateZoomSlider does first of
    // all. Disabling in the handler overrides that; a check mark set earlier in the rule stays as
    // it was.
    try {
        f();
    } catch (const std::exception&) {
        ui.Enable(false);
    }
}

// Where a pop-up of the command drops from: its toolbar button on the screen, or the mouse
// pointer when no bar shows such a button.
QRect anchorOf(QWidget* window, unsigned id) {
    if (window) {
        for (const QToolButton* button : window->findChildren<QToolButton*>()) {
            const QAction* action = button->defaultAction();
            // A button without a default action is skipped, and an action without the property
            // reads as 0, which matches no real command id. A button in a hidden bar does not
            // count, since the popup would drop from a place where the user sees nothing.
            if (action && action->property("commandId").toUInt() == id && button->isVisible())
                return QRect(button->mapToGlobal(QPoint(0, 0)), button->size());
        }
    }
    // The empty size makes the anchor a single point: with the pointer at (300, 200),
    // PickSpotStyle passes 300, 200, 300, 200.
    return QRect(QCursor::pos(), QSize(0, 0));
}

}  // namespace

// Throws when there is no control instead of returning some level. In a command the error is
// shown, and in an update rule it disables the entry.
int32_t CTorvekMapView::currentScaleLevel() {
    com::IDispatch* map = GetControl().get();
    if (!map)
        throw com::OleException(com::E_POINTER);
    return ScaleFlagToLevel(com::call(map, L::GetScale).toInt32());
}

void CTorvekMapView::CopyMap() {
    com::IDispatch* map = GetControl().get();
    if (!map)
        throw com::OleException(com::E_POINTER);
    ui::WaitCursor wait;
    com::call(map, L::EditCopyMap);
    // Returning to the browse tool ends an area selection still in progress, also when the copy
    // was chosen from the menu and not by dragging an area.
    com::putProperty(map, L::DrawTool, int16_t{chartview::lumvixToolBrowse});
    com::call(map, L::Refresh);
    // The area the user dragged is drawn over the map until the control is painted afresh.
    if (control::ControlSite* site = GetControlSite())
        if (QWidget* window = site->widget())
            window->update();
}

// Runs when the user has finished dragging with the tool that kCmdSelectMapArea sets. The four
// coordinates are not used: CopyMap asks the control for its picture without naming an area. A
// missing control is passed over in silence here, while CopyMap itself would throw.
void CTorvekMapView::OnMapAfterSelectArea(int32_t, int32_t, int32_t, int32_t) {
    ui::guarded([this] {
        com::IDispatch* map = GetControl().get();
        if (!map)
            return;
        com::putProperty(map, L::DrawTool, int16_t{chartview::lumvixToolBrowse});
        CopyMap();
    });
}

void CTorvekMapView::SetHomeToCentre() {
    if (ui::messageBox(kSetHomeQuestion, ui::Buttons::OkCancel, ui::Icon::Question) != ui::IDOK)
        return;
    com::IDispatch* map = GetControl().get();
    ViewHost* host = Host();
    if (!map || !host)
        throw com::OleException(com::E_POINTER);
    // The centre and the scale are both read before the home position is touched, so a control
    // that fails here leaves the old home in place.
    int32_t longitude = 0, latitude = 0;
    GetMapCentre(map, longitude, latitude);
    const int32_t scale = com::getProperty(map, L::nRealScale).toInt32();
    host->SetHomePosition(longitude, latitude, scale);
    host->SyncHomePosition();
}

// Reads the style of the spots, lets the picker change the one field the command stands for, and
// writes the style back. An id outside kStyleCommands does nothing, and a popup closed without a
// choice leaves the spots untouched.
void CTorvekMapView::PickSpotStyle(unsigned id) {
    const StyleCommand* command = nullptr;
    for (const StyleCommand& c : kStyleCommands)
        if (c.id == id)
            command = &c;
    if (!command)
        return;
    SpotStyle style;
    style.mask = command->mask;
    GetSpotStyle(style);
    const std::unique_ptr<CPickerPopupBase> popup = makePicker(command->picker, this);
    popup->m_value = fieldOf(style, command->mask);
    // The right and bottom edges are computed from the size because QRect::right() is left + width
    // - 1: a button at 100 with width 24 must give 124, not 123.
    const QRect anchor = anchorOf(window(), id);
    // The anchor's right and bottom are exclusive for the pop-up.
    if (popup->ShowAt(anchor.left(), anchor.top(), anchor.left() + anchor.width(), anchor.top() + anchor.height(),
                      true) != QDialog::Accepted)
        return;
    setField(style, command->mask, popup->m_value);
    SetSpotStyle(style);
}

void CTorvekMapView::toggleTextEffect(uint32_t effect) {
    TextFormat format;
    GetTextStyle(format);
    // The exclusive or flips one bit and keeps the others: bold and italic text toggled with
    // italic stays bold.
    format.effects ^= effect;
    // Set after GetTextStyle, which fills the mask itself. Narrowed to the one effect, the mask
    // keeps the other effects, the face and the size out of the change.
    format.mask = effect;
    SetTextStyle(format);
}

// Serves both boxes: an id other than kCmdFontName is taken as the size. Empty or unusable text,
// and a value already in effect, return without touching the spots.
void CTorvekMapView::applyFontBox(unsigned id) {
    auto* box = window() ? window()->findChild<QComboBox*>(id == kCmdFontName ? kFontNameBox : kFontSizeBox) : nullptr;
    if (!box)
        return;
    const std::string text = box->currentText().toStdString();
    TextFormat current;
    GetTextStyle(current);
    // A fresh format goes to SetTextStyle, not the one just read, so that it carries only the
    // field chosen in the box.
    TextFormat format;
    if (id == kCmdFontName) {
        // The face in effect already: choosing it again is no change of the spots.
        if (text.empty() ||
            ((current.mask & TextFormat::kFace) && (current.face == text || InstalledFontFamily(current.face) == text)))
            return;
        format.mask = TextFormat::kFace;
        format.face = text;
    } else {
        int32_t points = 0;
        // Parsing stops at the first character that is not a digit, so "12pt" gives 12. Empty
        // text, text that starts with a letter or a space, and a number too large for int32_t all
        // report an error and leave the spots alone.
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), points);
        if (error != std::errc() || points <= 0)
            return;
        // The current height counts only if GetTextStyle marked it in the mask. Without the mark
        // the size is applied even when the numbers are equal.
        if ((current.mask & TextFormat::kSize) && current.height == points)
            return;
        format.mask = TextFormat::kSize;
        format.height = points;
    }
    SetTextStyle(format);
}

void CTorvekMapView::updateFontBox(unsigned id, docview::CommandUi& ui) {
    auto* box = window() ? window()->findChild<QComboBox*>(id == kCmdFontName ? kFontNameBox : kFontSizeBox) : nullptr;
    TextFormat format;
    GetTextStyle(format);
    // A height of 0 stands for no size and becomes an empty string, so it takes the same path as a
    // missing face: the box is cleared and the command disabled.
    const std::string value =
        id == kCmdFontName ? format.face : (format.height != 0 ? std::to_string(format.height) : std::string());
    if (value.empty()) {
        if (box)
            box->setCurrentIndex(-1);
        ui.Enable(false);
        return;
    }
    // The user's own choice in progress is left alone.
    if (box && !box->hasFocus() && !(box->view() && box->view()->isVisible())) {
        // findText answers -1 when the box does not list the value. That index is then set as well
        // and leaves no entry selected, though the command stays enabled.
        int index = box->findText(QString::fromStdString(value));
        // A stored Windows face the box does not list shows as the family it is drawn with.
        if (index < 0 && id == kCmdFontName)
            index = box->findText(QString::fromStdString(InstalledFontFamily(value)));
        if (index != box->currentIndex())
            box->setCurrentIndex(index);
    }
    ui.Enable(true);
}

// Keeps slider and map in step from the idle loop, in both directions: a slider the user has let
// go of sets the map's scale, and otherwise the map's scale moves the slider. Without a slider or
// a control it only enables the command.
void CTorvekMapView::updateZoomSlider(docview::CommandUi& ui) {
    ui.Enable(true);
    auto* bar = window() ? window()->findChild<QSlider*>(kZoomSliderName) : nullptr;
    auto* slider = dynamic_cast<ZoomSlider*>(bar);
    com::IDispatch* map = GetControl().get();
    if (!slider || !map)
        return;
    const int level = com::getProperty(map, L::nScale).toInt16();
    // With the map at 5 and the slider let go at 8, this pass writes 8 to the map. The mark is
    // cleared before the write, so a write that throws is not repeated at every idle moment.
    if (slider->released()) {
        // The mark goes either way: a slider left at the map's own level follows the map again.
        slider->clearReleased();
        if (bar->value() != level)
            com::putProperty(map, L::nScale, static_cast<int16_t>(bar->value()));
    } else if (!slider->dragging() && bar->value() != level) {
        // Skipped during a drag, since the idle loop would otherwise pull the slider back to the
        // map's level under the user's hand.
        bar->setValue(level);
    }
}

void CTorvekMapView::OnFilePageSetup() {
    // A reference to the printer's own settings, so the assignments after the dialog take effect
    // at once. Nothing is written before the dialog is accepted, and cancelling keeps every
    // setting.
    MapPageSettings& page = printer_.settings();
    CMapPageSetupDialog dialog(this);
    dialog.SetPaperSize(page.paperSize);
    dialog.SetOrientation(page.orientation);
    // The paper source is optional: when none is stored, the dialog is left with the source it
    // starts with.
    if (page.paperSource)
        dialog.SetDefaultSource(*page.paperSource);
    dialog.m_printQuality = page.printQuality;
    // The dialog works in hundredths of a millimetre, the view in tenths.
    dialog.SetMarginRect({page.leftMargin * 10, page.topMargin * 10, page.rightMargin * 10, page.bottomMargin * 10});
    dialog.m_headerLeft = page.headerLeft;
    dialog.m_headerCenter = page.headerCenter;
    dialog.m_headerRight = page.headerRight;
    dialog.m_footerLeft = page.footerLeft;
    dialog.m_footerCenter = page.footerCenter;
    dialog.m_footerRight = page.footerRight;
    if (dialog.DoModal() != QDialog::Accepted)
        return;
    page.paperSize = dialog.GetPaperSize();
    page.orientation = dialog.GetOrientation();
    page.paperSource = dialog.GetDefaultSource();
    page.printQuality = dialog.m_printQuality;
    MarginRect margins;
    dialog.GetMarginRect(margins);
    // Integer division drops the last digit: 1234 hundredths become 123 tenths, which is 12.3 mm.
    // A margin the user did not edit comes back exactly, as 125 goes in as 1250 and returns as
    // 125.
    page.leftMargin = margins.left / 10;
    page.topMargin = margins.top / 10;
    page.rightMargin = margins.right / 10;
    page.bottomMargin = margins.bottom / 10;
    page.headerLeft = dialog.m_headerLeft;
    page.headerCenter = dialog.m_headerCenter;
    page.headerRight = dialog.m_headerRight;
    page.footerLeft = dialog.m_footerLeft;
    page.footerCenter = dialog.m_footerCenter;
    page.footerRight = dialog.m_footerRight;
}

void CTorvekMapView::wheelEvent(QWheelEvent* event) {
    if (event->modifiers() & Qt::ControlModifier) {
        // A positive vertical angle means the wheel was turned away from the user. A failure to
        // zoom is dealt with inside ui::guarded, so the base class still gets the event.
        ui::guarded([this, up = event->angleDelta().y() > 0] {
            if (up)
                ScaleUp();
            else
                ScaleDown();
        });
    }
    CTKMapView::wheelEvent(event);
}

// Registers the handlers and update rules of the view. They run long after this function has
// returned, so the lambdas hold ids, levels and the helpers below by value; a reference to a local
// or a loop variable would dangle.
void CTorvekMapView::addViewCommands() {
    auto command = [this](unsigned id, auto action) {
        onCommand(id, [action] { ui::guarded(action); });
    };
    auto update = [this](unsigned id, auto rule) {
        onUpdate(id, [rule](docview::CommandUi& ui) { quietly(ui, [&] { rule(ui); }); });
    };
    // Asks for the control at each use instead of keeping a pointer from registration time. A
    // missing control throws, which shows the error in a command and disables the entry in an
    // update.
    auto map = [this] {
        com::IDispatch* control = GetControl().get();
        if (!control)
            throw com::OleException(com::E_POINTER);
        return control;
    };
    auto flag = [map](com::DISPID id) { return com::getProperty(map(), id).toBool(); };

    // Scale.
    for (unsigned id = kCmdScaleLevelFirst; id <= kCmdScaleLevelLast; ++id) {
        // The level is the distance from the first id: kCmdScaleLevelFirst is level 0 and the next
        // id level 1. The ids must therefore stay consecutive and in the order of the levels.
        const auto level = static_cast<int32_t>(id - kCmdScaleLevelFirst);
        command(id, [this, level] { SetScaleLevel(level); });
        update(id, [this, level](docview::CommandUi& ui) {
            ui.SetCheck(currentScaleLevel() == level ? 1 : 0);
            ui.Enable(IsScaleLevelAvailable(level));
        });
    }
    command(kCmdScaleDown, [this] { ScaleDown(); });
    // At level 0 this asks about level -1, and the rule for scaling up asks about one past the
    // highest. IsScaleLevelAvailable has to answer for such levels too, as no range is checked
    // here.
    update(kCmdScaleDown,
           [this](docview::CommandUi& ui) { ui.Enable(IsScaleLevelAvailable(currentScaleLevel() - 1)); });
    command(kCmdScaleUp, [this] { ScaleUp(); });
    update(kCmdScaleUp, [this](docview::CommandUi& ui) { ui.Enable(IsScaleLevelAvailable(currentScaleLevel() + 1)); });

    // The map's look.
    command(kCmdDisplayPlain, [map] { com::putProperty(map(), L::bDispKunsen, false); });
    // Plain and relief are two entries over one property, tested in opposite senses, so exactly
    // one of them is checked.
    update(kCmdDisplayPlain, [flag](docview::CommandUi& ui) { ui.SetCheck(flag(L::bDispKunsen) ? 0 : 1); });
    command(kCmdDisplayRelief, [map] { com::putProperty(map(), L::bDispKunsen, true); });
    update(kCmdDisplayRelief, [flag](docview::CommandUi& ui) { ui.SetCheck(flag(L::bDispKunsen) ? 1 : 0); });
    for (const auto& [id, property] : {std::pair{kCmdDisplayMono, L::bDispMono}, std::pair{kCmdShowSpots, L::bDispSpot},
                                       std::pair{kCmdShowSpotLabels, L::bDispSpotLabel}}) {
        // Each of these is a switch: the handler reads the property from the control, writes the
        // opposite and has the map redrawn. No copy of the state is kept in the view.
        command(id, [map, flag, property] {
            com::putProperty(map(), property, !flag(property));
            com::call(map(), L::Refresh);
        });
        update(id, [flag, property](docview::CommandUi& ui) { ui.SetCheck(flag(property) ? 1 : 0); });
    }
    command(kCmdShowFigures, [map] {
        // Only the full mask counts as shown. A mask with just some kinds set goes to all figures
        // on the first use and to 0, which shows none, on the second.
        const bool all = com::getProperty(map(), L::DispSpotObjectMask).toInt32() == kAllFigures;
        com::putProperty(map(), L::DispSpotObjectMask, all ? int32_t{0} : kAllFigures);
        com::call(map(), L::Refresh);
    });
    update(kCmdShowFigures, [map](docview::CommandUi& ui) {
        ui.SetCheck(com::getProperty(map(), L::DispSpotObjectMask).toInt32() == kAllFigures ? 1 : 0);
    });
    for (unsigned id = kCmdLabelSizeFirst; id <= kCmdLabelSizeLast; ++id) {
        const auto index = static_cast<int32_t>(id - kCmdLabelSizeFirst);
        command(id, [this, index] { SetLabelFontIndex(index); });
        update(id, [this, index](docview::CommandUi& ui) { ui.SetRadio(GetLabelFontIndex() == index); });
    }
    command(kCmdDisplaySettings, [this] { ShowDisplaySettings(); });

    // The map's picture.
    command(kCmdCopyMap, [this] { CopyMap(); });
    // Only changes the tool. The copy itself follows in OnMapAfterSelectArea once the user has
    // dragged an area.
    command(kCmdSelectMapArea, [this] { ChangeDrawTool(chartview::lumvixToolCutter); });
    update(kCmdSelectMapArea,
           [this](docview::CommandUi& ui) { ui.SetCheck(GetDrawTool() == chartview::lumvixToolCutter ? 1 : 0); });
    // The slider has an update rule but no command here: its movements reach the map through
    // updateZoomSlider at the next idle moment.
    onUpdate(kZoomSliderId, [this](docview::CommandUi& ui) { quietly(ui, [&] { updateZoomSlider(ui); }); });

    // Drawing tools; the figure button only drops its menu.
    for (const ToolCommand& t : kToolCommands) {
        command(t.id, [this, tool = t.tool] { ChangeDrawTool(tool); });
        // The select tool makes no records and is left out of the read-only test. The route tool
        // shows a check mark, the others a radio mark.
        update(t.id, [this, t](docview::CommandUi& ui) {
            // The tools that make figures and routes make records: a read-only database takes none.
            if (t.id != kCmdToolSelect) ui.Enable(!isDatabaseReadOnly());
            if (t.id == kCmdToolNewRoute)
                ui.SetCheck(GetDrawTool() == t.tool ? 1 : 0);
            else
                ui.SetRadio(GetDrawTool() == t.tool);
        });
    }
    onCommand(kCmdShapes, [] {});

    // Spot styles and text format.
    for (const StyleCommand& s : kStyleCommands)
        command(s.id, [this, id = s.id] { PickSpotStyle(id); });
    for (const EffectCommand& e : kEffectCommands) {
        command(e.id, [this, effect = e.effect] { toggleTextEffect(effect); });
        update(e.id, [this, effect = e.effect](docview::CommandUi& ui) {
            TextFormat format;
            GetTextStyle(format);
            ui.SetCheck((format.effects & effect) ? 1 : 0);
            // Enabled only if GetTextStyle marked this effect in the mask. Whether it is on is a
            // separate question, answered by the effects bits above.
            ui.Enable((format.mask & effect) != 0);
        });
    }
    for (const AlignCommand& a : kAlignCommands) {
        command(a.id, [this, align = a.align] { SetTextAlign(align); });
        update(a.id, [this, align = a.align](docview::CommandUi& ui) { UpdateTextAlign(align, ui); });
    }
    for (unsigned id : {kCmdFontName, kCmdFontSize}) {
        command(id, [this, id] { applyFontBox(id); });
        update(id, [this, id](docview::CommandUi& ui) { updateFontBox(id, ui); });
    }

    // Home and page.
    command(kCmdSetHome, [this] { SetHomeToCentre(); });
    command(kCmdPageSetup, [this] { OnFilePageSetup(); });
}

}  // namespace torvek
