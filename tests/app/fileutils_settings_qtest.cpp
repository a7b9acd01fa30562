/*
 * Tests the settings object's version properties, the version entries of the resource script, and
 * two file helpers. The settings test reads values through QObject::property rather than direct
 * calls. The resource test reads the script whose path a build-time macro supplies. The helper
 * tests run tables of inputs; urlExists is also called through QMetaObject::invokeMethod, so its
 * registration as an invokable method is checked too.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>
#include <QVariant>

#include "app/QFileUtils.h"
#include "app/QSettings.h"

namespace {

TEST(Settings, ReportsVersionAndBuildNumberThroughItsProperties) {
    kelv::QSettings settings;
    // The resource test below expects the same version and build number in FILEVERSION, with the
    // product version's last field left at 0.
    EXPECT_EQ(settings.property("version").toString(), QStringLiteral("1.0.0"));
    EXPECT_EQ(settings.property("buildNumber").toString(), QStringLiteral("5"));
}

TEST(Settings, WindowsResourcesCarryTheSameVersion) {
    QFile rc(QStringLiteral(MORVANE_RC_FILE));
    ASSERT_TRUE(rc.open(QIODevice::ReadOnly));
    const QByteArray text = rc.readAll();
    // The numeric entries must be followed directly by a newline byte. The file is read without
    // QIODevice::Text, so a carriage return before the newline would fail the match.
    EXPECT_TRUE(text.contains("FILEVERSION 1,0,0,5\n")) << text.toStdString();
    EXPECT_TRUE(text.contains("PRODUCTVERSION 1,0,0,0\n"));
    EXPECT_TRUE(text.contains("VALUE \"FileVersion\", \"1.0.0 5\""));
    EXPECT_TRUE(text.contains("VALUE \"ProductVersion\", \"1.0.0 5\""));
}

TEST(FileUtils, UrlExistsOnlyForFileUrlsOfExistingEntries) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The name contains a blank, a percent sign and a hash, all of which must be escaped in a URL.
    // This exercises the round trip from path to file URL and back.
    const QString file = dir.filePath(QStringLiteral("out 100%#1.stem.mp4"));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();

    kelv::QFileUtils utils;
    struct Case {
        const char* what;
        QString url;
        bool exists;
    };
    const Case cases[] = {
        {"existing file", QUrl::fromLocalFile(file).toString(), true},
        {"existing directory", QUrl::fromLocalFile(dir.path()).toString(), true},
        {"missing file", QUrl::fromLocalFile(dir.filePath(QStringLiteral("missing.wav"))).toString(), false},
        {"plain path of an existing file", file, false},
        {"empty", QString(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(utils.urlExists(c.url), c.exists) << c.url.toStdString();
        // QML calls it through the meta-object system.
        bool viaMeta = !c.exists;
        ASSERT_TRUE(QMetaObject::invokeMethod(&utils, "urlExists", Q_RETURN_ARG(bool, viaMeta),
                                              Q_ARG(QString, c.url)));
        EXPECT_EQ(viaMeta, c.exists);
    }
}

TEST(FileUtils, ToLocalPathDecodesFileUrlsAndPassesOtherTextThrough) {
    kelv::QFileUtils utils;
    struct Case {
        const char* what;
        QString text;
        QString path;
    };
    // A literal percent sign that does not begin an escape is kept as it stands. Text that is not
    // a file URL, including %20 in a plain path or another scheme, is returned unchanged.
    const Case cases[] = {
        {"escaped blank and hash", QStringLiteral("file:///home/u/My%20Music/Track%20%231.wav"),
         QStringLiteral("/home/u/My Music/Track #1.wav")},
        {"escaped percent", QStringLiteral("file:///home/u/100%25%20dry.wav"),
         QStringLiteral("/home/u/100% dry.wav")},
        {"stray percent from a drop", QStringLiteral("file:///home/u/100% dry.wav"),
         QStringLiteral("/home/u/100% dry.wav")},
        {"quote and non-ASCII", QStringLiteral("file:///tmp/Caf%C3%A9%20%22live%22.aif"),
         QString::fromUtf8("/tmp/Caf\xc3\xa9 \"live\".aif")},
        {"URL made from a path", QUrl::fromLocalFile(QString::fromUtf8("/a b/#%\"\xc3\xa9.wav")).toString(),
         QString::fromUtf8("/a b/#%\"\xc3\xa9.wav")},
        {"plain path", QStringLiteral("/home/u/a%20b.wav"), QStringLiteral("/home/u/a%20b.wav")},
        {"other scheme", QStringLiteral("qrc:/images/x.svg"), QStringLiteral("qrc:/images/x.svg")},
        {"empty", QString(), QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(utils.toLocalPath(c.text).toStdString(), c.path.toStdString());
    }
}

}  // namespace
