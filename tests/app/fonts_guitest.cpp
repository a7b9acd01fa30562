/*
 * Checks that after registerApplicationFonts the three interface family names resolve to the faces
 * registered for them. QFontInfo reports the family that was actually matched, not the one
 * requested.
 */
#include <gtest/gtest.h>

#include <QFont>
#include <QFontInfo>

#include "app/ApplicationFonts.h"

namespace {

TEST(ApplicationFonts, TheInterfaceFamiliesResolveToTheShippedFaces) {
    registerApplicationFonts();
    struct Case {
        const char* family;
        const char* resolved;
    };
    const Case cases[] = {
        {"Pragmatica", "Open Sans Light"},
        {"Pragmatica MediumTT", "Open Sans Semibold"},
        {"PragmaticaTT", "Open Sans"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.family);
        const QFontInfo info(QFont(QString::fromLatin1(c.family), 10));
        EXPECT_EQ(info.family().toStdString(), c.resolved);
    }
}

}  // namespace
