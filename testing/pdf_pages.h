#pragma once
// PDF files written by tests, read back by poppler's command-line tools (a test-only package): the
// page count from pdfinfo and one page as a picture from pdftoppm, so a printout is checked by a
// reader other than the writer (header only; the test links Qt's Gui module).
#include <QtCore/QByteArray>
#include <QtCore/QProcess>
#include <QtCore/QStringList>
#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>

namespace torvek_testing {

// The pages of the file as pdfinfo counts them; -1 when it cannot read the file.
inline int pdfPageCount(const QString& path) {
    QProcess info;
    info.start(QStringLiteral("pdfinfo"), {path});
    if (!info.waitForFinished(30000) || info.exitStatus() != QProcess::NormalExit || info.exitCode() != 0) return -1;
    for (const QByteArray& line : info.readAllStandardOutput().split('\n')) {
        if (line.startsWith("Pages:")) {
            bool ok = false;
            const int pages = line.mid(6).trimmed().toInt(&ok);
            return ok ? pages : -1;
        }
    }
    return -1;
}

// Page `page` (from 1) drawn at `dpi` dots per inch, without anti-aliasing of shapes so that edges
// land on whole pixels; a null picture when the file cannot be drawn.
inline QImage pdfPageImage(const QString& path, int page, int dpi) {
    QTemporaryDir dir;
    if (!dir.isValid()) return {};
    const QString prefix = dir.filePath(QStringLiteral("page"));
    QProcess render;
    render.start(QStringLiteral("pdftoppm"),
                 {QStringLiteral("-r"), QString::number(dpi), QStringLiteral("-f"), QString::number(page),
                  QStringLiteral("-l"), QString::number(page), QStringLiteral("-aaVector"), QStringLiteral("no"),
                  QStringLiteral("-singlefile"), QStringLiteral("-png"), path, prefix});
    if (!render.waitForFinished(30000) || render.exitStatus() != QProcess::NormalExit || render.exitCode() != 0)
        return {};
    return QImage(prefix + QStringLiteral(".png"));
}

}  // namespace torvek_testing
