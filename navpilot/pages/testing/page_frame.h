#pragma once
// What the page tests share: a frame double that owns a page manager over a page pane and hands it
// the page messages its pages post, as NavPilot's main frame does, keeping a copy of each (the
// user messages, which the real frame acts on, go no further); a map pane over the recording
// map control double; a skin table whose pictures come from a web folder in the test's data root;
// and the page site that names them. Header only; link NavPilotMapPane, TorvekMapControlDouble and
// the test's data root.
#include "appservices/registry_values.h"
#include "navpilot/shell/map/map_pane.h"
#include "navpilot/shell/page_manager.h"
#include "navpilot/shell/page_keys.h"
#include "navpilot/shell/page_message.h"
#include "navpilot/shell/page_site.h"
#include "navpilot/shell/page_view.h"
#include "navpilot/shell/skin_table.h"
#include "platform/ui/message_box.h"
#include "testing/data_root.h"
#include "testing/mapcontrol/served_map_control.h"

#include <QColor>
#include <QCoreApplication>
#include <QImage>
#include <QObject>
#include <QWidget>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace navpilot_test {

// Writes the skin pictures ("NavPilot" below a web folder of the data root, named to the folder
// object through the machine store): one colour each, at the size given.
class SkinFolder {
public:
    SkinFolder() {
        folder_ = torvek_testing::dataRoot() / "web";
        std::filesystem::create_directories(folder_ / "NavPilot");
        appservices::WriteRegistryString(registry::HKEY_LOCAL_MACHINE, appservices::GetInstallRootKeyPath(), "WebPath",
                                         folder_.string());
    }
    void Write(const std::string& name, QColor color, int width, int height) const {
        QImage picture(width, height, QImage::Format_RGB32);
        picture.fill(color);
        // 96 dots per inch: the natural size is the pixel size on the test's devices.
        picture.setDotsPerMeterX(3780);
        picture.setDotsPerMeterY(3780);
        ASSERT_TRUE(picture.save(QString::fromStdString((folder_ / "NavPilot" / (name + ".bmp")).string()), "BMP"));
    }
    void Remove(const std::string& name) const { std::filesystem::remove(folder_ / "NavPilot" / (name + ".bmp")); }

private:
    std::filesystem::path folder_;
};

// A page message as the frame received it.
struct PostedMessage {
    int32_t kind = 0;
    std::string target;
    navpilot::CPageTransitionData data;
};

class PageFrame : public QObject {
public:
    PageFrame() {
        pane.resize(240, 300);
        mapHost.resize(torvek_testing::MapControlDouble::kWidth, torvek_testing::MapControlDouble::kHeight);
        manager = std::make_unique<navpilot::CPageManager>();
        manager->SetPageParent(&pane);
        mapReady = mapPane.Create(&mapHost);
        system.pageManager = manager.get();
        system.mapPane = &mapPane;
        data.skinTable = &skin;
        site = navpilot::CPageSite{&system, &data};
        ui::setMessageBoxHook([this](const ui::MessageBoxRequest& r) {
            boxes.push_back(r.text);
            return ui::IDOK;
        });
    }
    ~PageFrame() override {
        ui::setMessageBoxHook({});
        manager.reset();
        mapPane.ReleaseOverlays();
        mapPane.Destroy();
    }

    torvek_testing::MapControlDouble* Map() const { return served.control.get(); }
    navpilot::CPageView* Current() const { return manager->GetCurrentPage(); }
    std::string CurrentId() const { return Current() ? Current()->GetPageId() : std::string(); }
    // Hands the manager every page message posted so far, and those the switches post in turn.
    void Pump() {
        for (int round = 0; round < 16; ++round) {
            const int before = handled_;
            QCoreApplication::sendPostedEvents(this, 0);
            if (handled_ == before) return;
        }
    }

    torvek_testing::ServedMapControl served;
    QWidget mapHost;
    navpilot::CMapPaneControl mapPane;
    bool mapReady = false;
    navpilot::CSkinTable skin;
    QWidget pane;
    std::unique_ptr<navpilot::CPageManager> manager;
    navpilot::PageSystemObjects system;
    navpilot::PageDataObjects data;
    navpilot::CPageSite site;
    std::vector<std::string> boxes;
    std::vector<PostedMessage> posted;

    // The codes of the user messages received, in order.
    std::vector<int32_t> UserMessages() const {
        std::vector<int32_t> codes;
        for (const PostedMessage& m : posted)
            if (m.kind == navpilot::kPageUserMessage) codes.push_back(m.data.GetLong(navpilot::keys::kUserMessage));
        return codes;
    }

protected:
    bool event(QEvent* e) override {
        if (auto* m = dynamic_cast<navpilot::PageMessageEvent*>(e)) {
            ++handled_;
            posted.push_back(PostedMessage{m->kind(), m->record().target, m->record().data});
            manager->OnPageMessage(m->kind(), m->takeRecord());
            return true;
        }
        return QObject::event(e);
    }

private:
    int handled_ = 0;
};

}  // namespace navpilot_test
