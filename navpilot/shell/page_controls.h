#pragma once
// What the touch pages embed: the self-painting page title, the scrolling column of up to 16 list
// buttons, and the transparent button the navigation page family puts in place of every push
// button. All of them live in page windows, on the GUI thread.
//
// Colours are COLORREF values (0x00BBGGRR), as the skin table hands them out; they become Qt
// colours only when drawn.
#include "navpilot/shell/hover_button.h"

#include <QImage>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

class QAbstractButton;
class QWidget;

namespace navpilot {

using COLORREF = uint32_t;

class CPageView;

// ---- page title ---------------------------------------------------------------------------------

// Paints a static's text itself: white, "MS UI Gothic" of cell height 14, one line, vertically
// centred, left-aligned, on a transparent background. Attach takes over the painting of an
// existing static (the page's title, control 1019) until the title or the static goes.
class CPageTitle : public QObject {
public:
    CPageTitle();
    ~CPageTitle() override;

    bool Attach(QWidget* control);
    void Detach();
    QWidget* GetControl() const { return control_; }

    void Paint(QPainter& painter, const QRect& client, const QString& text) const;

    COLORREF GetTextColor() const { return textColor_; }
    int GetCellHeight() const { return cellHeight_; }
    const char* GetFaceName() const { return faceName_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    COLORREF textColor_ = 0xFFFFFF;
    bool transparent_ = true;
    int cellHeight_ = 14;
    const char* faceName_ = "MS UI Gothic";
    QWidget* control_ = nullptr;
};

// ---- button list --------------------------------------------------------------------------------

class CButtonList {
public:
    static constexpr int kButtonCount = 16;

    CButtonList();
    CButtonList(const CButtonList&) = delete;
    CButtonList& operator=(const CButtonList&) = delete;
    virtual ~CButtonList();

    // The page's button hooks: the list pages pass them on to their own, so the list buttons are the
    // page's buttons.
    virtual QAbstractButton* CreateButton(uint32_t* style) = 0;
    virtual bool SetupButton(QAbstractButton* button) = 0;
    virtual void DestroyButton(QAbstractButton* button) = 0;

    // Makes the 16 buttons "BL00" .. "BL15" in parent at rect, hidden, with the parent's font and the
    // command IDs first .. first + 15. False when a hook fails; the buttons made so far stay.
    bool Create(QWidget* parent, const QRect& rect, int32_t firstId, int32_t lastId);
    // Appends an item; false once the list holds one item per button.
    bool AddItem(const std::string& text);
    // The page and its three invisible markers: the first button, the end of the column and the
    // second button. Writes the item texts onto their buttons.
    bool SetLayout(CPageView* page, int32_t firstMarker, int32_t endMarker, int32_t secondMarker);
    // Buttons per page from the markers, the scroll position clamped, the buttons placed.
    bool Relayout();
    // Moves by delta items within 0 .. max(0, items - per page); true when the position changed.
    bool Scroll(int32_t delta);
    // The list keys (page up and down, home, end, the arrows on the first or last visible button);
    // true when the key was used and must not reach the dialog.
    bool OnKey(int32_t focusId, uint32_t virtualKey);
    int32_t GetVisibleRange(int32_t* firstId, int32_t* lastId) const;
    int32_t GetState(int32_t* position, int32_t* itemCount, int32_t* perPage) const;
    void GetScrollState(bool* canScrollUp, bool* canScrollDown) const;
    void Clear();

    QAbstractButton* GetButton(int index) const { return buttons_[index]; }
    int32_t GetFirstId() const { return firstId_; }
    bool IsCreated() const { return created_; }
    const std::vector<std::string>& GetItems() const { return items_; }

private:
    int32_t maxPosition() const;
    void placeButtons();

    std::array<QAbstractButton*, kButtonCount> buttons_{};
    int32_t firstId_ = 0;
    int32_t lastId_ = 0;
    bool created_ = false;
    std::vector<std::string> items_;
    CPageView* page_ = nullptr;
    int32_t firstMarker_ = 0, endMarker_ = 0, secondMarker_ = 0;
    QRect firstRect_;  // the first marker in the buttons' parent
    int32_t buttonHeight_ = 0, gap_ = 0;
    int32_t perPage_ = 0;
    int32_t position_ = 0;
};

// ---- transparent button -------------------------------------------------------------------------

// The button states and their colour slots.
enum TransparentButtonState { kStateNormal = 0, kStatePressed = 1, kStateFocused = 2, kStateDisabled = 3, kStateHot = 4 };

inline constexpr int kWorkImageWidth = 300;
inline constexpr int kWorkImageHeight = 50;

struct ButtonStateColors {
    COLORREF face = 0;
    COLORREF text = 0;
    COLORREF frame = 0;
};

// The blend of the owner-draw step on images of the work size (RGB888): for every pixel of the
// width x height client area within the work size, the frame colour on the outermost rows and
// columns, else per channel c = face * w / 255 + (255 - w) * text / 255 with w taken from content,
// then work = c * 240 / 255 + background * 15 / 255, every term truncated. work holds the
// background on entry and the button on return.
void BlendTransparentButton(QImage& work, const QImage& content, int width, int height, const ButtonStateColors& colors);

// The content image: white with the image and the text in black at their places. pressed moves
// both one pixel right and down.
void DrawButtonContent(QImage& content, const QRect& client, const QString& text, const QFont& font,
                       const QImage* image, int imagePosition, int contentFlags, bool pressed);

class CTransparentButton : public CHoverButton {
public:
    explicit CTransparentButton(QWidget* parent = nullptr);
    ~CTransparentButton() override;

    // The own back buffer and a reference on the two shared work images; false when any of them
    // cannot be made.
    bool CreateBuffers();
    void ReleaseBuffers();
    void SetColors(int state, COLORREF face, COLORREF text, COLORREF frame);
    // 1 text, 2 image, 3 both.
    void SetContent(int flags);
    // 0 left, 1 centre, 2 right.
    void SetImagePosition(int position);
    // A 32 x 32 image; borrowed, it must outlive the button or be replaced.
    bool SetImage(const QImage* image);

    const ButtonStateColors& GetColors(int state) const { return colors_[state]; }
    int GetContent() const { return contentFlags_; }
    int GetImagePosition() const { return imagePosition_; }
    bool NeedsRecapture() const { return recapture_; }
    bool HasBuffers() const { return !backBuffer_.isNull(); }
    const QImage& GetBackBuffer() const { return backBuffer_; }
    // The state the next drawing takes.
    int CurrentState() const;
    // The font the text is drawn in, 8 pixels in from the left edge (40 beside an image).
    QFont TextFont() const;

    void DrawItem(const DrawItemRecord& record) override;

    // The shared work images' reference count and the images (null when none).
    static int SharedBufferCount();
    static const QImage* SharedWorkImage(int index);

protected:
    void paintEvent(QPaintEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void captureBackground();

    QImage backBuffer_;
    std::array<ButtonStateColors, 5> colors_;
    bool recapture_ = true;
    bool capturing_ = false;
    const QImage* image_ = nullptr;
    int contentFlags_ = 1;
    int imagePosition_ = 0;
};

}  // namespace navpilot
