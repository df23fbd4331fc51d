#include "platform/ui/message_box.h"
#include "platform/ui/url_opener.h"
#include "platform/ui/widget_ids.h"
#include "ui_app.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QFontMetrics>
#include <QTemporaryDir>
#include <QThread>
#include <QWidget>

#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <vector>

namespace {

using ui_testing::app;

TEST(MessageBox, TheHookTakesEveryBoxAndAnswersIt) {
    app();
    std::vector<ui::MessageBoxRequest> seen;
    ui::setMessageBoxHook([&](const ui::MessageBoxRequest& r) {
        seen.push_back(r);
        return ui::IDNO;
    });
    EXPECT_EQ(ui::messageBox("対応していません"), ui::IDNO);
    EXPECT_EQ(ui::messageBox({"終了しますか", "NavPilot", ui::Buttons::YesNo, ui::Icon::Question}), ui::IDNO);
    ui::setMessageBoxHook({});
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].text, "対応していません");
    EXPECT_EQ(seen[0].buttons, ui::Buttons::Ok);
    EXPECT_EQ(seen[1].caption, "NavPilot");
    EXPECT_EQ(seen[1].buttons, ui::Buttons::YesNo);
}

// A box's long line is broken into even lines within the width: none starts with closing
// punctuation or a small kana, a Latin word stays whole, and no line is left with a character or
// two (the box's own wrap would leave "。" or "た。" alone on the last line).
TEST(MessageBox, LongLinesBreakEvenlyWithinTheWidth) {
    app();
    const QFontMetrics metrics(QApplication::font());
    const int em = metrics.horizontalAdvance(QStringLiteral("あ"));
    struct Case {
        QString text;
        int widthInChars;
        int lines;
    };
    const Case cases[] = {
        {QStringLiteral("データベースを開けませんでした。"), 40, 1},
        {QStringLiteral("指定されたデータベースファイルが見つからないため開けませんでした。"), 16, 3},
        {QStringLiteral("ルート走行ができません。出発地と目的地が同じ道路の上にあるか確かめてください。"), 20, 2},
        {QStringLiteral("ファイル /home/user/Torvek/My Documents/spots.dbm を開けませんでした。"), 14, 0},
        {QStringLiteral("一行目はそのまま残ります。\n二行目もそのまま残ります。"), 30, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        const int width = em * c.widthInChars;
        const QString out = ui::balancedMessageLines(c.text, metrics, width);
        const QStringList lines = out.split(QLatin1Char('\n'));
        if (c.lines > 0) {
            EXPECT_EQ(lines.size(), c.lines) << out.toStdString();
        }
        QString joined;
        int widest = 0, narrowest = width;
        for (const QString& line : lines) {
            ASSERT_FALSE(line.isEmpty()) << out.toStdString();
            const int w = metrics.horizontalAdvance(line);
            widest = std::max(widest, w);
            narrowest = std::min(narrowest, w);
            EXPECT_LE(w, width) << line.toStdString();
            EXPECT_FALSE(QStringLiteral("、。ー」）ゃっ").contains(line.front())) << line.toStdString();
            joined += line;
        }
        QString original = c.text;
        original.remove(QLatin1Char('\n'));
        EXPECT_EQ(joined.remove(QLatin1Char(' ')), original.remove(QLatin1Char(' ')));
        if (lines.size() > 1 && !c.text.contains(QLatin1Char('\n'))) {
            EXPECT_GE(narrowest * 3, widest) << out.toStdString();
        }
        if (c.text.contains(QStringLiteral("spots.dbm"))) {
            EXPECT_TRUE(out.contains(QStringLiteral("Documents/spots.dbm"))) << out.toStdString();
        }
    }
}

// A path or a name in straight quotes keeps its quotes: no line is a quote alone or starts with
// the closing one (the installers' messages begin with a quoted path too long for the first line).
TEST(MessageBox, AQuotedPathKeepsItsQuotes) {
    app();
    const QFontMetrics metrics(QApplication::font());
    const int em = metrics.horizontalAdvance(QStringLiteral("あ"));
    const QString texts[] = {
        QStringLiteral("'/home/user/.local/share/torvek/LocalData/Guide.dbs'のファイルが見つかりませんでした。"),
        QStringLiteral("\"/home/user/.local/share/torvek/LocalData/Address.dbs\"が使用できませんでした。"),
        QStringLiteral("'/home/user/データ/施設/Guide.dbs'のファイルが見つかりませんでした。"),
        QStringLiteral("ファイル '/home/user/Torvek/My Documents/spots.dbm' を開けませんでした。"),
    };
    for (const QString& text : texts) {
        const QString out = ui::balancedMessageLines(text, metrics, em * 14);
        SCOPED_TRACE(out.toStdString());
        const QStringList lines = out.split(QLatin1Char('\n'));
        EXPECT_GT(lines.size(), 1);
        const QChar quote = text.contains(QLatin1Char('\'')) ? QLatin1Char('\'') : QLatin1Char('"');
        qsizetype quotesSoFar = 0;
        for (const QString& line : lines) {
            const QString bare = line.trimmed();
            // A quote open before the line that starts it: the closing quote begins the line.
            EXPECT_FALSE(bare.startsWith(quote) && quotesSoFar % 2 == 1);
            quotesSoFar += bare.count(quote);
            // A quote open after the line that ends it: the opening quote ends the line, its path on the next.
            EXPECT_FALSE(bare.endsWith(quote) && quotesSoFar % 2 == 1);
        }
    }
}

TEST(Beep, TheHookHearsEachBeepWithItsKind) {
    app();
    std::vector<ui::Icon> heard;
    ui::setBeepHook([&](ui::Icon kind) { heard.push_back(kind); });
    ui::beep(ui::Icon::Warning);
    ui::beep();
    ui::beep(ui::Icon::Error);
    ui::setBeepHook({});
    ui::beep(ui::Icon::Question);  // the application's own beep now: the hook hears nothing more
    EXPECT_EQ(heard, (std::vector<ui::Icon>{ui::Icon::Warning, ui::Icon::None, ui::Icon::Error}));
}

TEST(UrlOpener, AnInjectedOpenerSeesTheText) {
    std::vector<std::string> opened;
    ui::setUrlOpener([&](const std::string& u) {
        opened.push_back(u);
        return false;
    });
    EXPECT_FALSE(ui::openUrl("https://example.invalid/a b"));
    ui::setUrlOpener({});
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], "https://example.invalid/a b");
    EXPECT_FALSE(ui::openUrl(""));
}

// The desktop's opener is a child whose answer is heard: one that finds no file, no program or a
// failing program makes a message box naming the target; one that opens it says nothing.
TEST(UrlOpener, TheDesktopOpenersFailureIsToldToTheUser) {
    app();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString script = dir.filePath(QStringLiteral("xdg-open"));
    const QString argFile = dir.filePath(QStringLiteral("arg"));
    const QByteArray oldPath = qgetenv("PATH");
    qputenv("PATH", dir.path().toLocal8Bit() + ":" + oldPath);
    struct Case {
        int exitCode;
        std::string message;  // "" for none
    };
    const std::string target = "/tmp/ヘルプ dir/Torvek.html";
    const Case cases[] = {
        {0, ""},
        {2, "次のファイルが見つかりません。\n" + target},
        {3, "次のファイルを開くアプリケーションが見つかりませんでした。\n" + target},
        {4, "次のファイルを開けませんでした。\n" + target},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.exitCode);
        {
            QFile file(script);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(QStringLiteral("#!/bin/sh\nprintf '%s' \"$1\" > '%1'\nexit %2\n").arg(argFile).arg(c.exitCode).toUtf8());
            file.close();
            file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        QFile::remove(argFile);
        std::vector<std::string> shown;
        ui::setMessageBoxHook([&](const ui::MessageBoxRequest& r) {
            shown.push_back(r.text);
            return ui::IDOK;
        });
        EXPECT_TRUE(ui::openUrl(target));
        QDeadlineTimer deadline(10000);
        while (!QFile::exists(argFile) && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // The answer arrives after the opener ends and one more turn of the loop.
        for (int i = 0; i < 50 && shown.empty() && !deadline.hasExpired(); ++i) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            QThread::msleep(10);
        }
        ui::setMessageBoxHook({});
        QFile arg(argFile);
        ASSERT_TRUE(arg.open(QIODevice::ReadOnly));
        EXPECT_EQ(QString::fromUtf8(arg.readAll()).toStdString(), target);
        if (c.message.empty()) {
            EXPECT_TRUE(shown.empty());
        } else {
            ASSERT_EQ(shown.size(), 1u);
            EXPECT_EQ(shown[0], c.message);
        }
    }
    qputenv("PATH", oldPath);
}

// The opener leads a session of its own: a hangup to the session or the group of the program that
// handed it the link (its terminal closed, its session ended) does not reach it.
TEST(UrlOpener, TheOpenerLeadsASessionOfItsOwn) {
    app();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString seen = dir.filePath(QStringLiteral("session"));
    {
        QFile script(dir.filePath(QStringLiteral("xdg-open")));
        ASSERT_TRUE(script.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // Its process id and its session's, as the kernel counts them, written whole.
        script.write(QStringLiteral("#!/bin/sh\nprintf '%s %s' \"$$\" \"$(cut -d' ' -f6 /proc/$$/stat)\" > '%1.part'\n"
                                    "mv '%1.part' '%1'\n")
                         .arg(seen)
                         .toUtf8());
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    const QByteArray oldPath = qgetenv("PATH");
    qputenv("PATH", dir.path().toLocal8Bit() + ":" + oldPath);
    const bool started = ui::openUrl("https://example.invalid/");
    qputenv("PATH", oldPath);
    ASSERT_TRUE(started);
    QDeadlineTimer deadline(10000);
    while (!QFile::exists(seen) && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QFile file(seen);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QStringList ids = QString::fromUtf8(file.readAll()).split(QLatin1Char(' '));
    ASSERT_EQ(ids.size(), 2);
    EXPECT_EQ(ids[1], ids[0]) << "the opener leads no session";
    EXPECT_NE(ids[1].toLongLong(), static_cast<long long>(::getsid(0))) << "the opener is in its starter's session";
}

TEST(WidgetIds, IdsAreNonZeroStableAndFindNothingOnceTheWidgetIsGone) {
    app();
    EXPECT_EQ(ui::widgetId(nullptr), 0u);
    EXPECT_EQ(ui::widgetOfId(0), nullptr);
    auto a = std::make_unique<QWidget>();
    auto b = std::make_unique<QWidget>();
    const uint32_t ia = ui::widgetId(a.get());
    const uint32_t ib = ui::widgetId(b.get());
    EXPECT_NE(ia, 0u);
    EXPECT_NE(ia, ib);
    EXPECT_EQ(ui::widgetId(a.get()), ia);
    EXPECT_EQ(ui::widgetOfId(ia), a.get());
    a.reset();
    EXPECT_EQ(ui::widgetOfId(ia), nullptr);
    EXPECT_EQ(ui::widgetOfId(ib), b.get());
    auto c = std::make_unique<QWidget>();
    EXPECT_NE(ui::widgetId(c.get()), ia);  // never handed out again
    EXPECT_EQ(ui::widgetOfId(0x7FFFFFFF), nullptr);
}

}  // namespace
