#pragma once
// The colour controls of the property pages: CColorSelecter, the wrapper of ChartUI32's colour
// picker control sited on a page, and CColorSample, a small box showing one colour.
#include "cardkit/card_geometry.h"
#include "cardkit32_export.h"

#include <QWidget>

#include <functional>
#include <memory>

namespace control {
class ControlSite;
}

namespace cardkit {

class CARDKIT32_EXPORT CColorSelecter {
public:
    CColorSelecter();
    ~CColorSelecter();
    CColorSelecter(const CColorSelecter&) = delete;
    CColorSelecter& operator=(const CColorSelecter&) = delete;

    // Sites the picker in parent with the control id; false when the picker cannot be made (the
    // wrapper then keeps the values it is given, so a page still reads back what it put).
    bool Create(QWidget* parent, int id, const QPoint& at);
    QWidget* GetWidget() const;
    bool HasControl() const;

    COLORREF GetClrCurrent() const;
    void SetClrCurrent(COLORREF colour);
    bool GetBTransparent() const;
    void SetBTransparent(bool transparent);

    // The picker's events: a colour chosen, the transparent row chosen.
    void OnSelectColor(std::function<void()> handler);
    void OnSelectTransparent(std::function<void()> handler);

private:
    std::unique_ptr<control::ControlSite> site_;
    COLORREF colour_ = 0;
    bool transparent_ = false;
};

// A static control: a white client area with a rectangle of the colour, inset by 2 pixels and
// framed by a 1-pixel black line.
class CARDKIT32_EXPORT CColorSample : public QWidget {
public:
    explicit CColorSample(QWidget* parent = nullptr);
    void SetColor(COLORREF colour);
    COLORREF GetColor() const { return colour_; }
    QSize sizeHint() const override { return QSize(40, 20); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    COLORREF colour_ = 0;
};

}  // namespace cardkit
