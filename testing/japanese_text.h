#pragma once
// What a window shows the user, read as the user reads it: whether its buttons speak Japanese and
// whether a label shows a mnemonic's "&" as it stands ("タイトル(&T):" on a label with no buddy).
// Every program of the suite speaks Japanese, Qt's own buttons included (platform/ui/qt_translations.h).
#include <QAbstractButton>
#include <QLabel>
#include <QString>
#include <QStringList>
#include <QWidget>

namespace torvek_testing {

// Japanese as a user reads it once the mnemonic's "&" is gone: it holds kana or kanji, or only
// symbols (">>", "..."), or is "OK", which Japanese windows write in Latin letters. Qt's English
// words ("&Yes", "&Next >", "Cancel") are not.
inline bool isJapaneseText(QString text) {
    text.remove(QLatin1Char('&'));
    bool latin = false;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if ((u >= 0x3040 && u <= 0x30FF) || (u >= 0x4E00 && u <= 0x9FFF) || (u >= 0xFF66 && u <= 0xFF9F)) return true;
        if ((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z')) latin = true;
    }
    return !latin || text.trimmed() == QLatin1String("OK");
}

// The texts of the buttons of the window the user can see (buttons showing an icon alone left out).
inline QStringList visibleButtonTexts(const QWidget& window) {
    QStringList texts;
    for (const QAbstractButton* button : window.findChildren<QAbstractButton*>())
        if (button->isVisibleTo(&window) && !button->text().isEmpty()) texts << button->text();
    return texts;
}

// The visible labels' texts that show a mnemonic's "&" as it stands: a label draws its "&X" as a
// mnemonic only when it has a buddy to give the focus to.
inline QStringList literalMnemonicLabels(const QWidget& window) {
    QStringList texts;
    for (const QLabel* label : window.findChildren<QLabel*>()) {
        if (!label->isVisibleTo(&window) || label->buddy() || label->textFormat() == Qt::RichText) continue;
        QString text = label->text();
        text.remove(QStringLiteral("&&"));
        if (text.contains(QLatin1Char('&'))) texts << label->text();
    }
    return texts;
}

}  // namespace torvek_testing
