#pragma once
// A band of the bar: a pager that shows its child (the band's toolbar) at the child's natural
// width and, when the band is narrower, scrolls it with two arrow buttons; and the contract every
// band of the bar's band collection answers.
#include <QWidget>

#include <cstdint>
#include <optional>
#include <string>

class QSize;
class QToolButton;

namespace glance {

// What a pager asks its owner when it lays its child out.
inline constexpr uint32_t PGF_CALCWIDTH = 1;
inline constexpr uint32_t PGF_CALCHEIGHT = 2;
struct NMPGCALCSIZE {
    uint32_t dwFlag = 0;
    int iWidth = 0;
    int iHeight = 0;
};
// A scroll step of the pager's arrows: the direction (-1 left, 1 right) and the pixels it moves,
// which the hook may change.
struct NMPGSCROLL {
    int iDir = 0;
    int iScroll = 0;
};

// An update request of a command's user interface (a menu item checked or greyed): whoever answers
// it sets what it knows; what stays unset keeps the item as it is.
struct CCmdUI {
    explicit CCmdUI(int commandId) : id(commandId) {}
    void Enable(bool on = true) { enabled = on; }
    void SetCheck(bool on = true) { checked = on; }

    int id;
    std::optional<bool> enabled;
    std::optional<bool> checked;
};

class CSysPagerCtrl : public QWidget {
public:
    CSysPagerCtrl();
    ~CSysPagerCtrl() override;

    // Makes the pager a child of the parent in that rectangle under that id, then runs OnCreate;
    // false (and the pager hidden) when OnCreate refuses.
    bool Create(QWidget* parent, const QRect& rect, int id);
    int Id() const { return id_; }

    virtual bool OnPagerScroll(NMPGSCROLL* scroll);
    virtual bool OnPagerCalcSize(NMPGCALCSIZE* size);

    void SetChild(QWidget* child);
    QWidget* Child() const { return child_; }
    void SetBorder(int pixels);
    int Border() const { return border_; }
    // Mouse events over the pager reach the child (it is the child's own widget that takes them).
    void SetForwardMouse(bool on) { forwardMouse_ = on; }
    bool ForwardMouse() const { return forwardMouse_; }

    // The child's offset from the left when scrolled, and whether the arrows show.
    int ScrollPos() const { return pos_; }
    bool ArrowsShown() const;
    QToolButton* LeftArrow() const { return left_; }
    QToolButton* RightArrow() const { return right_; }

    QSize sizeHint() const override;

protected:
    // The window's own creation step (the band builds its content here).
    virtual bool OnCreate() { return true; }
    void resizeEvent(QResizeEvent* event) override;

private:
    void relayout();
    void scrollBy(int dir);

    int id_ = 0;
    QWidget* child_ = nullptr;
    QToolButton* left_ = nullptr;
    QToolButton* right_ = nullptr;
    int border_ = 0;
    int pos_ = 0;
    bool forwardMouse_ = false;
};

class CBandObject : public CSysPagerCtrl {
public:
    // The pager asks the width only; the band answers its content's width.
    bool OnPagerCalcSize(NMPGCALCSIZE* size) override;

    virtual QWidget* GetBandWindow() = 0;
    virtual QWidget* GetChildWnd() = 0;
    virtual std::string GetBandName() const = 0;
    virtual bool HasBandTitle() const = 0;
    virtual void GetBandSize(QSize& size) = 0;
    virtual int GetMinChildWidth() const = 0;

    // The band's part of the bar's command routing, behind its child window: true when the band
    // took the command, or answered the update request (it then decides the item's state).
    // Bands that take none answer false.
    virtual bool OnCmdMsg(int id);
    virtual bool OnUpdateCmdUI(CCmdUI& ui);

    // The band's window in the collection: no border, the band's child inside, the mouse reaching it.
    bool CreateBand(QWidget* collection, const QRect& rect, int id);
};

}  // namespace glance
