#pragma once
// LonLat "qRC.Torvek.LonLatCtrl.5" (class CLonLatCtrl): one coordinate in the suite's unit (1/256
// arc-second) shown and edited as degrees, minutes, seconds and a fraction of a second in four
// digit-only fields, with the hemisphere letter in front and dots between the fields. Type chooses
// longitude, latitude or an extent in either direction; nUnit the parts of a second the fourth
// field counts.
//
// An edit keeps the sign the value had: a western or southern coordinate stays so, 0 stays
// positive. The default Type comes from a process-wide counter raised at every property exchange,
// so controls placed one after another come up as longitude, latitude and the two extents in turn.
#include "uicontrols/chartui/selecters.h"

#include <QPointer>

#include <array>

namespace chartui {

struct DLonLat : com::IDispatch {
    static constexpr com::IID iid = DIID__DLonLat;
};
struct DLonLatEvents : com::IDispatch {
    static constexpr com::IID iid = DIID__DLonLatEvents;
};

class LonLatWidget;
class SelecterEdit;

// Empties the process-wide Type counter.
void resetLonLatTypeCounter();

class CLonLatCtrl : public chartview::CSafetyOleControl<CLonLatCtrl, DLonLat, DLonLatEvents> {
public:
    CLonLatCtrl();
    ~CLonLatCtrl() override;

    static constexpr com::ClassInfo classInfo{.clsid = CLSID_LonLat,
                                              .name = "LonLat",
                                              .interfaceName = "_DLonLat",
                                              .eventInterface = DIID__DLonLatEvents,
                                              .eventInterfaceName = "_DLonLatEvents",
                                              .progId = kLonLatProgId,
                                              .description = kLonLatTypeName,
                                              .typeLib = LIBID_ChartUI32Lib,
                                              .version = kTypeLibVersion};
    static const control::ControlInfo controlInfo;

    int16_t type() const { return type_; }
    void setType(int16_t type);
    int16_t unit() const { return unit_; }
    void setUnit(int16_t unit);
    int32_t coordinate();
    void setCoordinate(int32_t value);
    com::Ptr<com::IUnknown> referControl() const { return link_.view(); }
    void setReferControl(const com::Ptr<com::IUnknown>& object);
    void setAppearanceAndLayout(int16_t value);
    void setFontAndLayout(const com::Ptr<com::IDispatch>& font);

    static auto members() {
        using C = CLonLatCtrl;
        return com::members(com::property(lonlat::Type, "Type", &C::type, &C::setType),
                            com::property(lonlat::nUnit, "nUnit", &C::unit, &C::setUnit),
                            com::property(lonlat::lCoordinate, "lCoordinate", &C::coordinate, &C::setCoordinate),
                            com::property(lonlat::ReferControl, "ReferControl", &C::referControl, &C::setReferControl),
                            com::property(control::DISPID_APPEARANCE, "Appearance", &control::ControlCore::appearance,
                                          &C::setAppearanceAndLayout),
                            control::stockBorderStyle(), control::stockEnabled(), control::stockHWnd(), control::stockText(),
                            com::property(control::DISPID_FONT, "Font", &control::ControlCore::font, &C::setFontAndLayout));
    }

    // ---- what the widget calls
    // The fields' texts changed by typing: takes them and fires Update.
    void fieldsEdited();
    // Lays the fields out from the font's metrics and sizes the control.
    void layout();
    QFont controlFont() const;
    const std::array<QString, 4>& texts() const { return texts_; }

protected:
    QWidget* createWidget(QWidget* parent) override;
    void onWindowCreated() override;
    void OnAmbientPaletteChanged() override;
    void draw(QPainter& painter, const QRect& bounds, const control::ContinueDraw& more) override;
    void exchangeProperties(control::PropertyExchange& px) override;

private:
    friend class LonLatWidget;
    void showValue();
    void applyBounds();
    LonLatWidget* lonLatWidget() const;

    int16_t type_ = lumvixTypeLongitude;
    int16_t unit_ = 10;
    int32_t value_ = 0;
    std::array<QString, 4> texts_{QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("0")};
    PaletteLink link_;
    QList<QRgb> palette_;
};

}  // namespace chartui
