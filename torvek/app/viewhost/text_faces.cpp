/*
 * Answers from Qt's font database which families can be chosen and which one draws a given face,
 * and lists the sizes as text.
 */
#include "torvek/app/viewhost/text_faces.h"

#include "geostore/gdi/font_faces.h"

#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>

#include <algorithm>

namespace torvek {

std::vector<std::string> ScalableFontFamilies() {
    std::vector<std::string> names;
    for (const QString& family : QFontDatabase::families()) {
        if (family.startsWith(QLatin1Char('@')) || !QFontDatabase::isScalable(family))
            continue;
        names.push_back(family.toStdString());
    }
    // Sorting must come first: std::unique removes only neighbouring duplicates.
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return names;
}

std::string InstalledFontFamily(const std::string& face) {
    // Must precede the QFontInfo lookup, which would otherwise resolve the face without these
    // substitutions.
    geostore::gdi::installJapaneseFaceSubstitutions();
    // The font database's own match, through the substitutions and the desktop's aliases.
    return QFontInfo(QFont(QString::fromStdString(face))).family().toStdString();
}

std::vector<std::string> FontSizeTexts() {
    std::vector<std::string> texts;
    for (int size : {8, 9, 10, 11, 12, 14, 16, 18, 20, 22, 24, 26, 28, 32, 36, 48, 72})
        texts.push_back(std::to_string(size));
    return texts;
}

}  // namespace torvek
