#include "platform/ui/message_box.h"

#include "platform/ui/test_report.h"

#include <QApplication>
#include <QFontMetrics>
#include <QMessageBox>
#include <QString>
#include <QStringList>

#include <cstdio>
#include <mutex>

namespace ui {
namespace {

std::mutex g_mutex;
MessageBoxHook g_hook;
BeepHook g_beepHook;

QMessageBox::Icon qtIcon(Icon i) {
    switch (i) {
    case Icon::Information: return QMessageBox::Information;
    case Icon::Warning: return QMessageBox::Warning;
    case Icon::Error: return QMessageBox::Critical;
    case Icon::Question: return QMessageBox::Question;
    default: return QMessageBox::NoIcon;
    }
}

// The widest text line a box shows before its own wrap would start: Qt wraps the label past half
// a 1000-pixel screen, less the icon and the margins.
constexpr int kMessageLineWidth = 380;

// Characters a line may not start with: closing brackets and punctuation, the long vowel mark and
// the small kana.
bool mayNotStartLine(QChar c) {
    static const QString kClosing = QStringLiteral("、。，．・：；？！ー―）」』】〕〉》｝］”’)]}.,;:!?ぁぃぅぇぉっゃゅょゎァィゥェォッャュョヮヵヶ");
    return kClosing.contains(c);
}

// Characters a line may not end with: opening brackets.
bool mayNotEndLine(QChar c) {
    static const QString kOpening = QStringLiteral("（「『【〔〈《｛［“‘([{");
    return kOpening.contains(c);
}

bool isWordChar(QChar c) { return c.unicode() < 0x80 && (c.isLetterOrNumber() || c == '.' || c == '_' || c == '-' || c == '/' || c == ':' || c == '\\'); }

// The straight quotes open and close alike: one at the start or after a blank or punctuation opens
// a quotation (a path or a name put in a message) and stays with what follows; one after a word, or
// with no word following, closes it and stays with what precedes.
bool isStraightQuote(QChar c) { return c == QLatin1Char('\'') || c == QLatin1Char('"'); }

// Whether a line may break between text[i - 1] and text[i].
bool mayBreakBefore(const QString& text, qsizetype i) {
    if (i <= 0 || i >= text.size()) return false;
    if (mayNotStartLine(text[i]) || mayNotEndLine(text[i - 1])) return false;
    if (isStraightQuote(text[i - 1]) && (i < 2 || !isWordChar(text[i - 2]))) return false;
    if (isStraightQuote(text[i]) && (isWordChar(text[i - 1]) || i + 1 >= text.size() || !isWordChar(text[i + 1])))
        return false;
    if (text[i].isLowSurrogate()) return false;
    return !(isWordChar(text[i - 1]) && isWordChar(text[i]));
}

QString balanceParagraph(const QString& line, const QFontMetrics& metrics, int maxWidth) {
    const int width = metrics.horizontalAdvance(line);
    if (width <= maxWidth || line.size() < 2) return line;
    const int lines = (width + maxWidth - 1) / maxWidth;
    const int target = (width + lines - 1) / lines;
    QString out;
    qsizetype start = 0;
    while (start < line.size()) {
        const QString rest = line.mid(start);
        if (metrics.horizontalAdvance(rest) <= maxWidth) {
            out += rest;
            break;
        }
        // The last break that keeps the line within the even share, else the last within the
        // box, else the first there is.
        qsizetype evenBreak = -1, fitBreak = -1, firstBreak = -1;
        for (qsizetype i = start + 1; i < line.size(); ++i) {
            if (!mayBreakBefore(line, i)) continue;
            const int w = metrics.horizontalAdvance(line.mid(start, i - start));
            if (firstBreak < 0) firstBreak = i;
            if (w <= target) evenBreak = i;
            if (w <= maxWidth) fitBreak = i;
            else break;
        }
        const qsizetype cut = evenBreak > start ? evenBreak : fitBreak > start ? fitBreak : firstBreak;
        if (cut < 0) {
            out += rest;
            break;
        }
        out += line.mid(start, cut - start);
        out += QLatin1Char('\n');
        start = cut;
        while (start < line.size() && line[start] == QLatin1Char(' ')) ++start;
    }
    return out;
}

}  // namespace

QString balancedMessageLines(const QString& text, const QFontMetrics& metrics, int maxWidth) {
    QStringList paragraphs = text.split(QLatin1Char('\n'));
    for (QString& paragraph : paragraphs) paragraph = balanceParagraph(paragraph, metrics, maxWidth);
    return paragraphs.join(QLatin1Char('\n'));
}

void setMessageBoxHook(MessageBoxHook hook) {
    std::lock_guard lock(g_mutex);
    g_hook = std::move(hook);
}

int defaultAnswer(Buttons b) { return (b == Buttons::YesNo || b == Buttons::YesNoCancel) ? IDYES : IDOK; }

int messageBox(const MessageBoxRequest& request) {
    MessageBoxHook hook;
    {
        std::lock_guard lock(g_mutex);
        hook = g_hook;
    }
    if (hook) return hook(request);
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
        std::fprintf(stderr, "%s\n", request.text.c_str());
        return defaultAnswer(request.buttons);
    }
    reportTestEvent(std::string(kEventMessageBox) + " " + request.text);
    QMessageBox box(qtIcon(request.icon),
                    request.caption.empty() ? QCoreApplication::applicationName() : QString::fromStdString(request.caption),
                    QString());
    box.setText(balancedMessageLines(QString::fromStdString(request.text), QFontMetrics(box.font()), kMessageLineWidth));
    switch (request.buttons) {
    case Buttons::Ok: box.setStandardButtons(QMessageBox::Ok); break;
    case Buttons::OkCancel: box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel); break;
    case Buttons::YesNoCancel:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        break;
    case Buttons::YesNo: box.setStandardButtons(QMessageBox::Yes | QMessageBox::No); break;
    }
    switch (box.exec()) {
    case QMessageBox::Ok: return IDOK;
    case QMessageBox::Yes: return IDYES;
    case QMessageBox::No: return IDNO;
    default: return IDCANCEL;
    }
}

int messageBox(const std::string& text, Buttons buttons, Icon icon) {
    return messageBox(MessageBoxRequest{text, {}, buttons, icon});
}

}  // namespace ui

namespace ui {

void setBeepHook(BeepHook hook) {
    std::lock_guard lock(g_mutex);
    g_beepHook = std::move(hook);
}

void beep(Icon icon) {
    BeepHook hook;
    {
        std::lock_guard lock(g_mutex);
        hook = g_beepHook;
    }
    if (hook) {
        hook(icon);
        return;
    }
    if (qobject_cast<QApplication*>(QCoreApplication::instance())) QApplication::beep();
}

}  // namespace ui
