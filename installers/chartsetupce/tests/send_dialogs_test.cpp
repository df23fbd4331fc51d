/*
 * Exercises the send dialogs and the command that starts a transfer, from percent arithmetic up to
 * a copy into a folder that plays the device. Message boxes and modal dialogs are answered by
 * hooks, which are global and capture locals of a test, so each test that sets one puts an empty
 * hook back before those locals go. Where a transfer runs apart from the test body, the test pumps
 * events until it ends, since answers and progress need the GUI thread. The device folders carry a
 * registry file whose MapDir value leads to the destination.
 */
#include "installers/chartsetupce/mounted_folder_device.h"
#include "installers/chartsetupce/send_command.h"
#include "installers/chartsetupce/send_dialogs.h"

#include "platform/ui/message_box.h"
#include "platform/ui/runners.h"
#include "testing/data_root.h"
#include "testing/event_pump.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QThread>
#include <QWidget>

#include <atomic>
#include <filesystem>
#include <fstream>

namespace {

using namespace chartsetupce;
namespace fs = std::filesystem;

TEST(SendProgress, PercentOfAStep) {
    // Position counts from the lower bound: 150 in 100..200 is 50. The result stays within 1..100,
    // as 0 of 200 gives 1 and 3 of 2 gives 100. An empty range gives 100 and must not divide by
    // zero.
    struct Case {
        int position, lower, upper, percent;
    } cases[] = {{1, 0, 2, 50}, {2, 0, 2, 100}, {0, 0, 200, 1}, {3, 0, 2, 100}, {150, 100, 200, 50}, {5, 0, 0, 100}};
    for (const auto& c : cases) EXPECT_EQ(StepPercent(c.position, c.lower, c.upper), c.percent) << c.position << "/" << c.upper;
}

TEST(SendProgress, OwnerDisabledWhileItShowsAndCancelReadOnce) {
    QWidget owner;
    owner.show();
    bool signalled = false;
    {
        // The inner block matters: the owner is enabled again when the dialog is destroyed at its
        // end.
        CSendProgressDialog dialog(&owner);
        EXPECT_EQ(dialog.windowTitle(), QString::fromUtf8(kSendCaption));
        EXPECT_FALSE(owner.isEnabled());
        QObject::connect(&dialog, &CSendProgressDialog::cancelled, [&] { signalled = true; });
        // With range 0..4 and step 1, one Step is position 1, or 25%, and the next is 50%.
        dialog.SetRange(0, 4);
        dialog.SetStep(1);
        dialog.Step();
        EXPECT_EQ(dialog.PercentText(), "25%");
        dialog.Step();
        EXPECT_EQ(dialog.PercentText(), "50%");
        EXPECT_FALSE(dialog.CancelRequested());
        auto* cancel = dialog.findChild<QPushButton*>();
        ASSERT_NE(cancel, nullptr);
        cancel->click();
        EXPECT_TRUE(signalled);
        EXPECT_TRUE(dialog.CancelRequested());
        EXPECT_FALSE(dialog.CancelRequested());  // cleared by reading it
    }
    EXPECT_TRUE(owner.isEnabled());
}

TEST(SendProgress, CancelIsAskedWithTheProgramsCaption) {
    std::vector<ui::MessageBoxRequest> asked;
    ui::setMessageBoxHook([&](const ui::MessageBoxRequest& r) {
        // The request is stored before the size is looked at, so the first question sees size 1
        // and gets Yes, and later ones get No.
        asked.push_back(r);
        return asked.size() == 1 ? ui::IDYES : ui::IDNO;
    });
    CSendProgressDialog dialog(nullptr);
    EXPECT_TRUE(dialog.ConfirmCancel());
    EXPECT_FALSE(dialog.ConfirmCancel());
    // Cleared before the ASSERT, which may leave the test early while the hook still refers to
    // `asked`.
    ui::setMessageBoxHook({});
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0].text, "中止しますか?");
    EXPECT_EQ(asked[0].caption, "チャートセットアップ　デジカメ＆ＣＥ");
    EXPECT_EQ(asked[0].buttons, ui::Buttons::YesNo);
    EXPECT_EQ(asked[0].icon, ui::Icon::Warning);
}

TEST(SameNameDialog, NameShownEditedAndMade) {
    CSameNameDialog dialog("abc.mmp");
    EXPECT_EQ(dialog.NameEdit()->text(), "abc");
    EXPECT_FALSE(dialog.RenameButton()->isEnabled());
    dialog.NameEdit()->setText("a/b");
    // setText does not emit textEdited in Qt, only typing does, so the signal is sent by hand
    // before the button's state is checked.
    Q_EMIT dialog.NameEdit()->textEdited("a/b");
    EXPECT_TRUE(dialog.RenameButton()->isEnabled());
    dialog.RenameButton()->click();
    EXPECT_EQ(dialog.result(), 0);  // refused: the dialog stays
    // No second textEdited is needed: the button is still enabled from the first edit. "xyz.MMP"
    // comes back as "xyz.mmp", the extension in lower case.
    dialog.NameEdit()->setText("xyz.MMP");
    dialog.RenameButton()->click();
    EXPECT_EQ(dialog.result(), kSameNameRenamed);
    EXPECT_EQ(dialog.NewName(), "xyz.mmp");
}

// The whole transfer on a worker thread: progress and the same-name question reach the dialog on
// the GUI thread, the worker waits for the answer.
TEST(SendProgress, WorkerTransferAsksOnTheGuiThread) {
    const fs::path root = torvek_testing::dataRoot() / "device";
    fs::create_directories(root / "Maps");
    std::ofstream(root / kDeviceRegistryFile) << "[Software\\QRC\\TorvekCE]\nMapDir=\\Maps\n";
    // This file takes the destination name, which is what makes the transfer ask. The 9000 bytes
    // below differ in size from its content, so a finished copy is easy to tell.
    std::ofstream(root / "Maps" / "area.mmp") << "old";
    const fs::path local = torvek_testing::dataRoot() / "area.mmp";
    std::ofstream(local) << std::string(9000, 'p');

    int asked = 0;
    // Takes the place of running the dialog modally: it types a name, clicks Rename and hands back
    // the result the click has set. The cast to a reference throws if another kind of dialog
    // arrives.
    ui::setDialogHook([&](QDialog& d) {
        ++asked;
        auto& same = dynamic_cast<CSameNameDialog&>(d);
        EXPECT_TRUE(QThread::currentThread() == qApp->thread());
        same.NameEdit()->setText("new");
        Q_EMIT same.NameEdit()->textEdited("new");
        same.RenameButton()->click();
        return same.result();
    });
    QWidget owner;
    CSendProgressDialog dialog(&owner);
    MountedFolderDevice device(root);
    // Written by the worker and read here, hence atomic; -1 tells "never set" from the 0 of
    // success.
    std::atomic<int> result{-1};
    QThread* worker = QThread::create([&] { result = SendToDevice(device, dialog, "area.mmp", local, 9000); });
    worker->start();
    // Events have to be pumped here. A plain wait on the thread would block the GUI thread while
    // the worker waits for its answer, and neither would go on.
    ASSERT_TRUE(torvek_testing::pumpUntil([&] { return worker->isFinished(); }));
    delete worker;
    ui::setDialogHook({});
    EXPECT_EQ(result, 0);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(fs::file_size(root / "Maps" / "new.mmp"), 9000u);
    // The last progress may still be queued when the worker has ended, so pumping goes on for a
    // while. The return value is dropped because the check below shows the text that was reached.
    torvek_testing::pumpUntil([&] { return dialog.PercentText() == "100%"; }, 2000);
    EXPECT_EQ(dialog.PercentText(), "100%");
    EXPECT_EQ(dialog.MessageText(), "new.mmp にコピー中...");
}

}  // namespace

namespace {

using namespace chartsetupce;
namespace fs = std::filesystem;

TEST(SendCommand, DestinationNames) {
    // A document path wins over the title. Without one the title is used, given ".mmp" unless it
    // already ends so in either case, which is why "map.MMP" stays as it is.
    EXPECT_EQ(SendDestinationName("/home/u/area.mmp", u"ignored"), "area.mmp");
    EXPECT_EQ(SendDestinationName({}, u"地図"), "地図.mmp");
    EXPECT_EQ(SendDestinationName({}, u"map.MMP"), "map.MMP");
}

struct Recorded {
    std::vector<std::string> messages;
    std::vector<int> results;
};

TEST(SendCommand, SavesFirstSendsAndReports) {
    const fs::path root = torvek_testing::dataRoot() / "device";
    fs::create_directories(root / "Maps");
    std::ofstream(root / kDeviceRegistryFile) << "[Software\\QRC\\TorvekCE]\nMapDir=\\Maps\n";
    const fs::path local = torvek_testing::dataRoot() / "doc.mmp";
    Recorded seen;
    ui::setMessageBoxHook([&](const ui::MessageBoxRequest& r) {
        seen.messages.push_back(r.text);
        return ui::IDOK;
    });
    QWidget main;
    main.show();
    // Runs one command to its end. Results are counted before the start, so `finished` may be
    // called during StartSendCommand or later from the event loop. The main window must be enabled
    // again by then.
    auto run = [&](bool modified, bool saves, std::shared_ptr<RemoteDevice> device) {
        SendCommandRequest request;
        request.mainWindow = &main;
        request.modified = modified;
        request.saveDocument = [&, saves] {
            if (saves) std::ofstream(local) << std::string(5000, 'm');
            return saves;
        };
        request.documentPath = [&] { return local; };
        request.device = std::move(device);
        const std::size_t before = seen.results.size();
        request.finished = [&](int result) { seen.results.push_back(result); };
        StartSendCommand(std::move(request));
        EXPECT_TRUE(torvek_testing::pumpUntil([&] { return seen.results.size() > before; }));
        EXPECT_TRUE(main.isEnabled());
    };
    run(true, true, std::make_shared<MountedFolderDevice>(root));
    EXPECT_EQ(fs::file_size(root / "Maps" / "doc.mmp"), 5000u);
    EXPECT_EQ(seen.results.back(), 0);
    EXPECT_TRUE(seen.messages.empty());

    // A refused save reports 0, as success does, so the value alone does not tell them apart. The
    // message list compared at the end shows that this run put up no box either.
    run(true, false, std::make_shared<MountedFolderDevice>(root));  // a refused save ends the command
    EXPECT_EQ(seen.results.back(), 0);

    // The file is rewritten without the expected key and a new device is made for it. The document
    // is unmodified, so the copy saved by the first run is what would be sent.
    std::ofstream(root / kDeviceRegistryFile) << "[Other]\nMapDir=\\Maps\n";
    run(false, true, std::make_shared<MountedFolderDevice>(root));
    EXPECT_EQ(seen.results.back(), kSendNotInstalled);
    EXPECT_EQ(seen.messages, (std::vector<std::string>{SendResultMessage(kSendNotInstalled)}));
    ui::setMessageBoxHook({});
}

}  // namespace
