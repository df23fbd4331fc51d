/*
 * Makes Qt draw the stored Japanese Windows face names with the IPA fonts by filling its
 * process-wide substitution table.
 */
#include "geostore/gdi/font_faces.h"

#include <QtGui/QFont>
#include <mutex>

namespace geostore::gdi {

void installJapaneseFaceSubstitutions() {
    static std::once_flag once;
    // The flag keeps later calls from inserting the names again; a thread that arrives during the
    // first run waits until all of them are in.
    std::call_once(once, [] {
        struct Face {
            const char* stored;
            const char* installed;
        };
        // Fixed-pitch faces map to the fixed IPA faces, proportional ones to the P faces.
        static constexpr Face faces[] = {
            {"ＭＳ ゴシック", "IPAGothic"},   {"MS Gothic", "IPAGothic"},
            {"ＭＳ Ｐゴシック", "IPAPGothic"}, {"MS PGothic", "IPAPGothic"},
            {"MS UI Gothic", "IPAPGothic"},   {"System", "IPAGothic"},
            {"ＭＳ 明朝", "IPAMincho"},       {"MS Mincho", "IPAMincho"},
            {"ＭＳ Ｐ明朝", "IPAPMincho"},     {"MS PMincho", "IPAPMincho"},
        };
        for (const Face& f : faces)
            QFont::insertSubstitution(QString::fromUtf8(f.stored), QString::fromUtf8(f.installed));
    });
}

}  // namespace geostore::gdi
