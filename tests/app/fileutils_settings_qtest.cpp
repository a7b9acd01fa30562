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
    EXPECT_EQ(settings.property("version").toString(), QStringLiteral("1.0.0"));
    EXPECT_EQ(settings.property("buildNumber").toString(), QStringLiteral("5"));
}

TEST(FileUtils, UrlExistsOnlyForFileUrlsOfExistingEntries) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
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

}  // namespace
