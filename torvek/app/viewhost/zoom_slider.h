#pragma once
// The frame's zoom slider as the map view reads it at idle time: a position the user chose goes to
// the map, else the slider follows the map. The slider is a QSlider of this object name that also
// answers these questions.
namespace torvek {

inline constexpr const char* kZoomSliderName = "ZoomSlider";

class ZoomSlider {
public:
    // The mark that the user moved the slider (dragging its knob, clicking the groove, a key, the
    // wheel, or letting go of the mouse) since the map view last took the position.
    virtual bool released() const = 0;
    virtual void clearReleased() = 0;
    // True while the left mouse button is down on the slider.
    virtual bool dragging() const = 0;

protected:
    ~ZoomSlider() = default;
};

}  // namespace torvek
