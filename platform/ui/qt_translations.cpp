#include "platform/ui/qt_translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace ui {

bool loadQtTranslations() {
    QCoreApplication* application = QCoreApplication::instance();
    if (!application) return false;
    // Kept by the application it was installed on: a later application of the same process (a
    // start that failed before the real one) gets its own.
    static const char* const kInstalled = "torvekQtTranslator";
    if (application->property(kInstalled).toBool()) return true;
    auto* translator = new QTranslator(application);
    if (!translator->load(QStringLiteral("qtbase_ja"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)) ||
        !QCoreApplication::installTranslator(translator)) {
        delete translator;
        return false;
    }
    application->setProperty(kInstalled, true);
    return true;
}

}  // namespace ui
