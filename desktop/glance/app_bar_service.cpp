#include "desktop/glance/app_bar_service.h"

#include "desktop/glance/app_bar.h"
#include "desktop/glance/app_bar_x11.h"

#include <QGuiApplication>
#include <QScreen>

namespace glance {
namespace {

// No desktop to ask: the whole primary screen is free and nothing is kept for the bar.
class NullAppBarService : public AppBarService {
public:
    bool Register(CAppBarDialog&) override { return true; }
    void Remove(CAppBarDialog&) override {}
    QRect QueryPos(CAppBarDialog&, int, const QRect& proposed) override { return proposed; }
    void SetPos(CAppBarDialog&, int, const QRect&) override {}
    bool SetAutoHideBar(CAppBarDialog&, int, bool) override { return true; }
    bool IsAutoHideBar(const CAppBarDialog&, int) override { return false; }
    uint32_t TaskbarState() override { return 0; }
    void Activate(CAppBarDialog&) override {}
    void WindowPosChanged(CAppBarDialog&) override {}
    void SetZOrder(CAppBarDialog& bar, ZOrder order) override {
        if (order == ZOrder::Topmost)
            bar.raise();
        else if (order == ZOrder::Bottom)
            bar.lower();
    }
    QSize ScreenSize() override {
        const QScreen* screen = QGuiApplication::primaryScreen();
        return screen ? screen->geometry().size() : QSize(1024, 768);
    }
    QRect WorkArea() override {
        const QScreen* screen = QGuiApplication::primaryScreen();
        return screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    }
    bool AnimationsEnabled() override { return false; }
};

}  // namespace

std::unique_ptr<AppBarService> MakeNullAppBarService() { return std::make_unique<NullAppBarService>(); }

std::unique_ptr<AppBarService> MakeAppBarService() {
    if (QGuiApplication::platformName() == QStringLiteral("xcb"))
        if (std::unique_ptr<AppBarService> x11 = MakeX11AppBarService())
            return x11;
    return MakeNullAppBarService();
}

}  // namespace glance
