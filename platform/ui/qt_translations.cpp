#include "platform/ui/qt_translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <cstring>

namespace ui {

namespace {

// Qt's words the distribution's translation leaves in English, by their context: the print
// dialog's page range, two-sided printing and the properties' last tab, and the file dialogs' kind
// of a folder or drive.
struct MissingWord {
    const char* context;
    const char* source;
    const char* japanese;
};
constexpr MissingWord kMissingWords[] = {
    {"QPrintSettingsOutput", "Pages", "ページ指定"},
    {"QPrintSettingsOutput",
     "Specify pages or ranges separated by commas. Ranges are specified by two numbers separated by a hyphen. E.g: "
     "3,5-7,9 prints pages 3, 5, 6, 7 and 9.",
     "ページ番号か範囲をコンマで区切って指定します。範囲は2つの番号をハイフンでつなぎます。例: 3,5-7,9 で 3, 5, 6, "
     "7, 9 ページを印刷します。"},
    {"QPrintSettingsOutput", "Double Sided Printing", "両面印刷"},
    {"QPrintSettingsOutput", "Off", "しない"},
    {"QPrintSettingsOutput", "Long side binding", "長辺とじ"},
    {"QPrintSettingsOutput", "Short side binding", "短辺とじ"},
    {"QPrintPropertiesWidget", "Advanced", "詳細設定"},
    {"QPrintPropertiesWidget", "There are conflicts in some options. Please fix them.",
     "いくつかの設定が矛盾しています。設定を直してください。"},
    {"QAbstractFileIconProvider", "Folder", "フォルダ"},
    {"QAbstractFileIconProvider", "Drive", "ドライブ"},
};

class MissingWords final : public QTranslator {
public:
    using QTranslator::QTranslator;
    bool isEmpty() const override { return false; }
    QString translate(const char* context, const char* source, const char* disambiguation, int n) const override {
        (void)disambiguation;
        (void)n;
        if (!context || !source) return {};
        for (const MissingWord& w : kMissingWords)
            if (std::strcmp(context, w.context) == 0 && std::strcmp(source, w.source) == 0)
                return QString::fromUtf8(w.japanese);
        return {};
    }
};

}  // namespace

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
    // Asked before the distribution's (the last installed is asked first); it answers only its own.
    QCoreApplication::installTranslator(new MissingWords(application));
    // Dates, sizes and the kinds of files (the MIME database's names) in the user's language too.
    QLocale::setDefault(QLocale(QLocale::Japanese, QLocale::Japan));
    application->setProperty(kInstalled, true);
    return true;
}

}  // namespace ui
