#include "app/ApplicationFonts.h"

#include <QFont>
#include <QFontDatabase>
#include <QString>
#include <QStringList>

namespace {

struct ApplicationFont {
    const char* family;    // the family the user interface asks for
    const char* resource;  // the file added when that family is missing
    const char* face;      // the family the shipped file really carries
};

// The shipped files are open-licensed faces (Open Sans); the user interface
// keeps asking for its own family names, which are mapped onto them.
const ApplicationFont fonts[] = {
    {"Pragmatica", ":/fonts/prg65_j.ttf", "Open Sans Light"},
    {"Pragmatica MediumTT", ":/fonts/PragmaticaMedium.ttf", "Open Sans Semibold"},
    {"PragmaticaTT", ":/fonts/prg55_u.ttf", "Open Sans"},
};

}  // namespace

void registerApplicationFonts() {
    for (const ApplicationFont& font : fonts) {
        // Each row asks the database anew: an earlier row may have added a family.
        const QString family = QString::fromLatin1(font.family);
        if (!QFontDatabase().families().contains(family, Qt::CaseSensitive)) {
            QFontDatabase::addApplicationFont(QString::fromLatin1(font.resource));
            QFont::insertSubstitution(family, QString::fromLatin1(font.face));
        }
    }
}
