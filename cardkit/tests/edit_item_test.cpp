// The edit item: text to field value and back in the Japanese locale, its control (kind, lock,
// visibility, dirty flag, active item), the caption drawn in design mode, and the text input dialog.
#include "cardkit/edit_item.h"
#include "cardkit/tests/card_test_support.h"
#include "cardkit/text_input_dialog.h"

#include "geostore/gdi/font_faces.h"
#include "platform/framework/archive.h"
#include "platform/framework/byte_stream.h"

#include <QApplication>
#include <QFontMetrics>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

namespace {

using namespace cardkit;
using namespace cardkit_testing;

class JapaneseLocale : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = QLocale();
        QLocale::setDefault(QLocale(QLocale::Japanese, QLocale::Japan));
    }
    void TearDown() override { QLocale::setDefault(saved_); }

private:
    QLocale saved_;
};

using EditConversionTest = JapaneseLocale;

TEST_F(EditConversionTest, TextToValue) {
    const auto cy = [](int64_t tenThousandths) { return com::Variant(com::CY{tenThousandths}); };
    const auto date = [](int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
        return com::Variant(com::Date{*com::makeDate(y, mo, d, h, mi, s)});
    };
    struct Case {
        int fieldType;
        std::string text;
        std::size_t limit;
        std::optional<com::Variant> value;  // none: refused
        std::string message;
    };
    // Five double-byte characters and one more byte: 11 bytes in Shift-JIS.
    const std::string elevenBytes = "あいうえおA";
    const Case cases[] = {
        {4, "12abc", kNoTextLimit, com::Variant(int32_t(12)), ""},
        {4, "abc", kNoTextLimit, com::Variant(int32_t(0)), ""},
        {4, "", kNoTextLimit, com::Variant::null(), ""},
        {3, "-7", kNoTextLimit, com::Variant(int32_t(-7)), ""},
        {5, "1234.5", kNoTextLimit, cy(12345000), ""},
        {5, "-0.0001", kNoTextLimit, cy(-1), ""},
        {5, "12円", kNoTextLimit, std::nullopt, kMsgNotCurrency},
        {8, "2026/12/14", kNoTextLimit, date(2026, 12, 14), ""},
        {8, "2026/12/14 9:05:30", kNoTextLimit, date(2026, 12, 14, 9, 5, 30), ""},
        {22, "9:05:30", kNoTextLimit, date(1899, 12, 30, 9, 5, 30), ""},
        {8, "", kNoTextLimit, com::Variant::null(), ""},
        {8, "明日", kNoTextLimit, std::nullopt, kMsgNotDate},
        {8, "2026/13/40", kNoTextLimit, std::nullopt, kMsgNotDate},
        {10, elevenBytes, 10, std::nullopt, kMsgTextTooLong},
        {10, "あいうえお", 10, com::Variant("あいうえお"), ""},
        {12, "メモ", kNoTextLimit, com::Variant("メモ"), ""},
        {7, "1.5", kNoTextLimit, std::nullopt, ""},
        {1, "1", kNoTextLimit, std::nullopt, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.fieldType) + " '" + c.text + "'");
        MessageRecorder messages;
        com::Variant value;
        const bool ok = TextToFieldValue(c.text, c.fieldType, c.limit, value);
        ASSERT_EQ(ok, c.value.has_value());
        if (ok) {
            ASSERT_EQ(value.vt, c.value->vt);
            if (value.vt == com::VT_I4) {
                EXPECT_EQ(value.lVal, c.value->lVal);
            }
            if (value.vt == com::VT_CY) {
                EXPECT_EQ(value.cyVal, c.value->cyVal);
            }
            if (value.vt == com::VT_DATE) {
                EXPECT_DOUBLE_EQ(value.date, c.value->date);
            }
            if (value.vt == com::VT_BSTR) {
                EXPECT_EQ(value.toString(), c.value->toString());
            }
        }
        if (c.message.empty())
            EXPECT_TRUE(messages.texts.empty());
        else
            EXPECT_EQ(messages.texts, std::vector<std::string>{c.message});
    }
}

TEST_F(EditConversionTest, ValueToTextForEveryVariantType) {
    const struct {
        com::Variant value;
        std::string text;
    } cases[] = {
        {com::Variant::null(), ""},
        {com::Variant(int32_t(-42)), "-42"},
        {com::Variant(com::CY{12345000}), "1234.5"},
        {com::Variant(com::CY{20000}), "2"},
        {com::Variant(com::Date{*com::makeDate(2026, 12, 14)}), "2026/12/14"},
        {com::Variant(com::Date{*com::makeDate(2026, 12, 14, 9, 5, 30)}), "2026/12/14 9:05:30"},
        {com::Variant(com::Date{*com::makeDate(1899, 12, 30, 9, 5, 30)}), "9:05:30"},
        {com::Variant("漢字"), "漢字"},
        {com::Variant(), "Unknown data type !"},
        {com::Variant(1.5), "Unknown data type !"},
        {com::Variant(true), "Unknown data type !"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value.vt);
        EXPECT_EQ(FieldValueText(c.value), c.text);
        // What is shown reads back as the same value.
        if (c.value.vt == com::VT_CY || c.value.vt == com::VT_DATE) {
            com::Variant back;
            ASSERT_TRUE(TextToFieldValue(c.text, c.value.vt == com::VT_CY ? 5 : 8, kNoTextLimit, back));
            EXPECT_EQ(back.vt, c.value.vt);
        }
    }
}

class EditItemViewTest : public JapaneseLocale {
protected:
    void SetUp() override {
        JapaneseLocale::SetUp();
        view.SetResolution(96);
        view.resize(400, 300);
        doc.AddView(&view);
    }
    void TearDown() override {
        for (const auto& item : doc.GetObjects()) item->Remove();
        doc.RemoveView(&view);
        JapaneseLocale::TearDown();
    }
    std::shared_ptr<CTKEditItemObj> add(const CRect& rect, bool multiline = false, bool wordWrap = false) {
        auto item = std::static_pointer_cast<CTKEditItemObj>(CTKItemObj::CreateNew(kItemEdit, rect));
        item->GetProperty().multiline = multiline;
        item->GetProperty().wordWrap = wordWrap;
        doc.Add(item, false);
        return item;
    }
    QImage render() {
        QImage image(384, 288, QImage::Format_RGB32);
        image.fill(Qt::magenta);
        QPainter painter(&image);
        painter.scale(0.96, 0.96);
        view.DrawCard(painter, CRect(0, 0, 400, 300), false);
        return image;
    }
    // A key as typed, with its text (a text box takes a Tab that carries "\t" into its text); the
    // widget that has the focus after it.
    static QWidget* press(Qt::Key key, Qt::KeyboardModifiers modifiers) {
        QTest::keyClick(QApplication::focusWidget(), key, modifiers);
        QApplication::processEvents();
        return QApplication::focusWidget();
    }
    CTKCardDoc doc;
    CTKCardView view;
};

TEST_F(EditItemViewTest, DefaultsAndControlKind) {
    auto single = add(CRect(10, 10, 110, 40));
    EXPECT_EQ(single->GetProperty().caption, "ﾃｷｽﾄ");
    EXPECT_EQ(single->GetProperty().borderStyle, kBorderSunken);
    single->SetPaint(false);
    EXPECT_EQ(single->GetProperty().fillOn, 1);
    EXPECT_NE(dynamic_cast<QLineEdit*>(single->GetCtrl()), nullptr);
    // The control sits in the inner rectangle less one unit, at 96 dots per inch.
    EXPECT_EQ(single->GetCtrl()->geometry(), QRect(12, 12, 91, 24));

    auto lines = add(CRect(10, 50, 110, 90), true, false);
    auto* noWrap = dynamic_cast<QPlainTextEdit*>(lines->GetCtrl());
    ASSERT_NE(noWrap, nullptr);
    EXPECT_EQ(noWrap->lineWrapMode(), QPlainTextEdit::NoWrap);
    auto wrapped = add(CRect(10, 100, 110, 140), false, true);
    auto* wrap = dynamic_cast<QPlainTextEdit*>(wrapped->GetCtrl());
    ASSERT_NE(wrap, nullptr);
    EXPECT_EQ(wrap->lineWrapMode(), QPlainTextEdit::WidgetWidth);

    // A style change makes a control of the new kind.
    single->SetMultiline(true);
    EXPECT_NE(dynamic_cast<QPlainTextEdit*>(single->GetCtrl()), nullptr);
    EXPECT_TRUE(single->CanBindDataType(4));
    EXPECT_FALSE(single->CanBindDataType(3));
}

TEST_F(EditItemViewTest, AFieldOneLineHighShowsItsWholeLineAndNoScrollArrows) {
    view.show();
    struct Case {
        const char* what;
        bool multiline, wordWrap;
    };
    // The shipped card's name field: 20 hundredths of an inch high in a sunken border, 10-point text.
    const Case cases[] = {{"single line", false, false}, {"word wrap", false, true}, {"several lines", true, false}};
    int top = 10;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto item = add(CRect(40, top, 245, top + 20), c.multiline, c.wordWrap);
        top += 50;
        item->GetProperty().SetFaceName("ＭＳ Ｐゴシック");
        item->GetProperty().SetPointSize(10);
        QWidget* field = item->GetCtrl();
        ASSERT_NE(field, nullptr);
        item->GetEdit().setText(std::string(60, 'W') + " " + std::string(60, 'g'));
        field->setFocus();
        if (auto* edit = dynamic_cast<QPlainTextEdit*>(field)) {
            edit->moveCursor(QTextCursor::Start);
            QCoreApplication::processEvents();
            EXPECT_FALSE(edit->verticalScrollBar()->isVisible());
            EXPECT_FALSE(edit->horizontalScrollBar()->isVisible());
            EXPECT_EQ(edit->viewport()->height(), field->height());
        }
        // The caret of the first line, as high as the font's line, lies wholly inside the field.
        const QRect caret = field->inputMethodQuery(Qt::ImCursorRectangle).toRect();
        EXPECT_GE(caret.top(), 0);
        EXPECT_LE(caret.bottom(), field->height() - 1);
        EXPECT_GE(caret.height(), QFontMetrics(field->font()).height());
        // The field keeps the item's middle.
        const CRect inner = view.DocToClient(item->GetInnerRect());
        EXPECT_NEAR(field->geometry().center().y(), (inner.top + inner.bottom) / 2, 1);
    }
}

// The shipped spot card's zip code and phone fields: one line, word wrap on, laid out for a face
// narrower than the installed one. What is typed stays on the field's one line (wrapped, only the
// caret's line would show: "5" of "100-0005"); a wrapped field with room for a second line wraps,
// and so does a one-line field made that tall.
TEST_F(EditItemViewTest, AWrappedFieldOfOneLineKeepsItsTextOnThatLine) {
    view.show();
    struct Case {
        const char* text;
        CRect rect;
        int lines;
    };
    const std::string longText = std::string(40, 'W') + " " + std::string(40, 'g');
    const Case cases[] = {{"100-0005", CRect(75, 50, 145, 70), 1},
                          {"03-1234-5678", CRect(75, 110, 170, 130), 1},
                          {longText.c_str(), CRect(75, 140, 305, 160), 1},
                          {longText.c_str(), CRect(75, 170, 305, 250), 2}};
    const auto linesOf = [](QPlainTextEdit* edit) {
        QCoreApplication::processEvents();
        return edit->document()->firstBlock().layout()->lineCount();
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        auto item = add(c.rect, false, true);
        item->GetProperty().SetFaceName("ＭＳ Ｐゴシック");
        item->GetProperty().SetPointSize(10);
        auto* edit = dynamic_cast<QPlainTextEdit*>(item->GetCtrl());
        ASSERT_NE(edit, nullptr);
        edit->setFocus();
        QTest::keyClicks(edit, QString::fromStdString(c.text));
        EXPECT_EQ(item->GetEdit().text(), c.text);
        const int lines = linesOf(edit);
        EXPECT_EQ(std::min(lines, 2), c.lines) << lines << " lines";
        if (c.lines == 1) {
            // Made tall enough for two lines, the field wraps.
            item->MoveTo(CRect(c.rect.left, c.rect.top, c.rect.right, c.rect.top + 80), &view);
            EXPECT_GT(linesOf(edit), 1) << "no wrap in a field of several lines";
        }
    }
}

// The shipped spot card's zip code and phone fields (one line, 10-point "ＭＳ Ｐゴシック" drawn in
// the installed face, wider than the one the form was laid out for) show every digit of a zip code
// and a phone number typed to their end, wrapped or not; a text that fits keeps the item's font,
// and one far too wide scrolls as before.
TEST_F(EditItemViewTest, TheShippedCardsZipAndPhoneFieldsShowEveryDigit) {
    view.show();
    geostore::gdi::installJapaneseFaceSubstitutions();
    struct Case {
        const char* text;
        CRect rect;
        bool wordWrap;
        bool narrowed;  // the field narrows its letters to show the text
        bool scrolls;   // the text is too wide to show whole
    };
    const std::string tooLong = std::string(30, '0');
    const Case cases[] = {{"100-0005", CRect(75, 50, 145, 70), true, true, false},
                          {"03-1234-5678", CRect(75, 110, 170, 130), true, true, false},
                          {"090-1234-5678", CRect(210, 110, 305, 130), true, true, false},
                          {"03-1234-5678", CRect(75, 140, 170, 160), false, true, false},
                          {"100", CRect(75, 170, 145, 190), true, false, false},
                          {tooLong.c_str(), CRect(75, 200, 170, 220), true, false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + (c.wordWrap ? " wrapped" : " one line"));
        auto item = add(c.rect, false, c.wordWrap);
        item->GetProperty().SetFaceName("ＭＳ Ｐゴシック");
        item->GetProperty().SetPointSize(10);
        QWidget* field = item->GetCtrl();
        ASSERT_NE(field, nullptr);
        field->setFocus();
        QTest::keyClicks(field, QString::fromUtf8(c.text));
        QCoreApplication::processEvents();
        EXPECT_EQ(item->GetEdit().text(), c.text);
        const QFont itemFont = item->GetProperty().GetFont();
        EXPECT_EQ(field->font() != itemFont, c.narrowed);
        if (c.narrowed) {
            // Narrower letters of the same face and size.
            EXPECT_GE(field->font().stretch(), 80);
            EXPECT_LT(field->font().stretch(), 100);
            EXPECT_EQ(field->font().family(), itemFont.family());
            EXPECT_EQ(field->font().pixelSize(), itemFont.pixelSize());
        }
        // Where the caret after the last digit stands, and where it stands at the text's start.
        const auto caret = [field] { return field->inputMethodQuery(Qt::ImCursorRectangle).toRect(); };
        const QRect last = caret();
        if (auto* edit = dynamic_cast<QPlainTextEdit*>(field)) {
            EXPECT_EQ(edit->horizontalScrollBar()->value() > 0, c.scrolls);
            edit->moveCursor(QTextCursor::Start);
        } else {
            QTest::keyClick(field, Qt::Key_Home);
        }
        QCoreApplication::processEvents();
        const QRect first = caret();
        if (!c.scrolls) {
            // The caret moved home without scrolling the text: both ends show at once.
            EXPECT_LT(last.center().x(), field->width());
            EXPECT_GE(first.center().x(), 0);
            EXPECT_LT(first.center().x(), 6) << "the text does not start at the field's left";
            const int shown = QFontMetrics(field->font()).horizontalAdvance(QString::fromUtf8(c.text));
            EXPECT_NEAR(last.center().x() - first.center().x(), shown, 2);
        }
    }
}

TEST_F(EditItemViewTest, LockDecidesReadOnlyAtTheNextDraw) {
    auto item = add(CRect(10, 10, 110, 40));
    item->GetProperty().enabled = 0;
    doc.SetLockFlag(false);
    render();
    EXPECT_FALSE(static_cast<QLineEdit*>(item->GetCtrl())->isReadOnly());
    doc.SetLockFlag(true);
    EXPECT_FALSE(static_cast<QLineEdit*>(item->GetCtrl())->isReadOnly());
    render();
    EXPECT_TRUE(static_cast<QLineEdit*>(item->GetCtrl())->isReadOnly());
}

TEST_F(EditItemViewTest, DesignModeHidesTheControlAndDrawsTheCaption) {
    auto item = add(CRect(10, 10, 200, 60));
    item->SetTextColor(0x000000);
    item->SetFillColor(0xFFFFFF);
    view.SetDesign(false);
    view.show();
    render();
    EXPECT_TRUE(item->GetCtrl()->isVisible());
    const QImage live = render();
    view.SetDesign(true);
    const QImage design = render();
    EXPECT_FALSE(item->GetCtrl()->isVisible());
    // Dark caption pixels inside the white fill only in design mode.
    const auto dark = [](const QImage& image) {
        int n = 0;
        for (int y = 14; y < 54; ++y)
            for (int x = 14; x < 185; ++x) n += qGray(image.pixel(x, y)) < 100;
        return n;
    };
    EXPECT_EQ(dark(live), 0);
    EXPECT_GT(dark(design), 10);
    EXPECT_EQ(item->GetText(), "ﾃｷｽﾄ");
    view.hide();
}

TEST_F(EditItemViewTest, LoadSaveAndDirtyFlag) {
    auto item = add(CRect(10, 10, 110, 40));
    item->FieldVarToItem(com::Variant(int32_t(1200)));
    EXPECT_EQ(item->GetText(), "1200");
    item->SetDirtyFlag(false);
    EXPECT_FALSE(item->IsDirty());
    auto* edit = static_cast<QLineEdit*>(item->GetCtrl());
    edit->setFocus();
    edit->selectAll();
    edit->insert("12abc");
    EXPECT_TRUE(item->IsDirty());
    const com::Variant value = item->ItemToFieldVar(4);
    ASSERT_EQ(value.vt, com::VT_I4);
    EXPECT_EQ(value.lVal, 12);
    // A refused text saves null.
    MessageRecorder messages;
    EXPECT_TRUE(item->ItemToFieldVar(5).isNull());
    EXPECT_EQ(messages.texts, std::vector<std::string>{kMsgNotCurrency});
}

TEST_F(EditItemViewTest, FocusMakesTheItemActive) {
    auto first = add(CRect(10, 10, 110, 40));
    auto second = add(CRect(10, 50, 110, 80));
    view.show();
    QApplication::setActiveWindow(&view);
    first->GetCtrl()->setFocus();
    QApplication::processEvents();
    if (!first->GetCtrl()->hasFocus()) GTEST_SKIP() << "no focus on this platform";
    EXPECT_EQ(view.GetActiveItemObj(), first.get());
    second->GetCtrl()->setFocus();
    QApplication::processEvents();
    EXPECT_EQ(view.GetActiveItemObj(), second.get());
    // An item taken out of the document is no longer the active item.
    second->Remove();
    doc.GetObjects().pop_back();
    EXPECT_EQ(view.GetActiveItemObj(), nullptr);
    view.hide();
}

TEST_F(EditItemViewTest, TabMovesRoundTheItemControls) {
    auto first = add(CRect(10, 10, 110, 40));
    auto second = add(CRect(10, 50, 110, 80));
    auto third = add(CRect(10, 90, 110, 120));
    view.show();
    QApplication::setActiveWindow(&view);
    render();
    first->GetCtrl()->setFocus();
    QApplication::processEvents();
    if (!first->GetCtrl()->hasFocus()) GTEST_SKIP() << "no focus on this platform";
    const auto press = [](Qt::KeyboardModifiers modifiers) {
        QWidget* target = QApplication::focusWidget();
        QKeyEvent key(QEvent::KeyPress, modifiers & Qt::ShiftModifier ? Qt::Key_Backtab : Qt::Key_Tab, modifiers);
        QApplication::sendEvent(target, &key);
        QApplication::processEvents();
        return QApplication::focusWidget();
    };
    EXPECT_EQ(press(Qt::NoModifier), second->GetCtrl());
    EXPECT_EQ(view.GetActiveItemObj(), second.get());
    EXPECT_EQ(press(Qt::NoModifier), third->GetCtrl());
    EXPECT_EQ(press(Qt::NoModifier), first->GetCtrl());
    EXPECT_EQ(press(Qt::ShiftModifier), third->GetCtrl());
    EXPECT_EQ(press(Qt::ShiftModifier), second->GetCtrl());
    view.hide();
}

// The tab order command moves the middle item to the end of the list, after its control was made:
// Tab follows the list (first, last, middle), not the order the controls were made in.
TEST_F(EditItemViewTest, TabFollowsTheItemListAfterTheTabOrderCommand) {
    auto first = add(CRect(10, 10, 110, 40));
    auto middle = add(CRect(10, 50, 110, 80));
    auto last = add(CRect(10, 90, 110, 120));
    view.show();
    QApplication::setActiveWindow(&view);
    render();
    view.SetDesign(true);
    view.Select(middle.get());
    view.OnObjectTabOrder();
    view.SetDesign(false);
    render();
    first->GetCtrl()->setFocus();
    QApplication::processEvents();
    if (!first->GetCtrl()->hasFocus()) GTEST_SKIP() << "no focus on this platform";
    EXPECT_EQ(press(Qt::Key_Tab, Qt::NoModifier), last->GetCtrl());
    EXPECT_EQ(press(Qt::Key_Tab, Qt::NoModifier), middle->GetCtrl());
    EXPECT_EQ(press(Qt::Key_Tab, Qt::NoModifier), first->GetCtrl());
    EXPECT_EQ(press(Qt::Key_Backtab, Qt::ShiftModifier), middle->GetCtrl());
    view.hide();
}

// A field of several lines or of wrapped text (a new item's default) takes no Tab into its text:
// Tab and Shift+Tab move on to the next item as from a one-line field.
TEST_F(EditItemViewTest, TabLeavesAFieldOfEveryStyle) {
    struct Style {
        bool multiline, wordWrap;
    };
    for (const Style style : {Style{false, false}, Style{true, false}, Style{false, true}, Style{true, true}}) {
        SCOPED_TRACE(::testing::Message() << "multiline " << style.multiline << ", word wrap " << style.wordWrap);
        auto first = add(CRect(10, 10, 110, 40));
        auto middle = add(CRect(10, 50, 110, 80), style.multiline, style.wordWrap);
        auto last = add(CRect(10, 90, 110, 120));
        view.show();
        QApplication::setActiveWindow(&view);
        render();
        middle->GetCtrl()->setFocus();
        QApplication::processEvents();
        if (!middle->GetCtrl()->hasFocus()) GTEST_SKIP() << "no focus on this platform";
        middle->SetDirtyFlag(false);
        EXPECT_EQ(press(Qt::Key_Tab, Qt::NoModifier), last->GetCtrl());
        EXPECT_EQ(press(Qt::Key_Backtab, Qt::ShiftModifier), middle->GetCtrl());
        EXPECT_EQ(press(Qt::Key_Backtab, Qt::ShiftModifier), first->GetCtrl());
        EXPECT_EQ(middle->GetText(), "");
        EXPECT_FALSE(middle->IsDirty());
        view.hide();
        for (const auto& item : doc.GetObjects()) item->Remove();
        doc.GetObjects().clear();
    }
}

TEST(EditItemArchiveTest, RoundTrip) {
    auto item = CTKItemObj::CreateNew(kItemEdit, CRect(5, 6, 70, 30));
    item->SetTextAlign(2);
    framework::MemoryStream stream;
    {
        framework::Archive ar(stream, framework::Archive::Mode::Store);
        ar.writeObjectList(std::vector<const framework::Serializable*>{item.get()});
        ar.flush();
    }
    framework::ByteViewStream in(stream.bytes());
    framework::Archive ar(in, framework::Archive::Mode::Load, &cardClasses());
    const auto items = ReadItemList(ar);
    ASSERT_EQ(items.size(), 1u);
    const auto& loaded = items[0];
    ASSERT_NE(loaded, nullptr);
    EXPECT_NE(dynamic_cast<CTKEditItemObj*>(loaded.get()), nullptr);
    EXPECT_EQ(loaded->GetItemType(), kItemEdit);
    EXPECT_EQ(loaded->GetProperty().caption, "ﾃｷｽﾄ");
    EXPECT_EQ(loaded->GetProperty().textAlign, 2);
    EXPECT_EQ(loaded->GetProperty().borderStyle, kBorderSunken);
    EXPECT_EQ(loaded->GetPosition(), CRect(5, 6, 70, 30));
}

TEST(TextInputDialogTest, EmptyTextRefusedAndFocusKept) {
    MessageRecorder messages;
    CTextInputDialog dialog("名前の変更", "新しい名前:", nullptr, false);
    dialog.show();
    QApplication::setActiveWindow(&dialog);
    EXPECT_EQ(dialog.windowTitle(), QString::fromUtf8("名前の変更"));
    EXPECT_EQ(dialog.prompt()->text(), QString::fromUtf8("新しい名前:"));
    EXPECT_EQ(dialog.edit()->maxLength(), kTextInputMaxLength);
    dialog.accept();
    EXPECT_EQ(messages.texts, std::vector<std::string>{kMsgEnterText});
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), 0);
    if (QApplication::focusWidget()) {
        EXPECT_EQ(QApplication::focusWidget(), dialog.edit());
    }
    dialog.edit()->setText("地点名");
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.GetText(), "地点名");

    CTextInputDialog allowed(nullptr, nullptr, "x", true);
    allowed.edit()->clear();
    allowed.accept();
    EXPECT_EQ(allowed.result(), QDialog::Accepted);
    EXPECT_EQ(allowed.GetText(), "");
    EXPECT_EQ(messages.texts.size(), 1u);
}

}  // namespace
