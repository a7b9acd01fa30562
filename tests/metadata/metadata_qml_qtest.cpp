/*
 * Drives ScriptLauncher and StemMetadata the way QML does. Each test builds a small component that
 * creates one of them by its registered QML name and defines JavaScript functions, then calls
 * those through QMetaObject::invokeMethod with url strings and arrays. Results are read back from
 * files in a per-test temporary folder.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QTemporaryDir>
#include <QUrl>
#include <QtQml>
#include <memory>

#include "metadata/QScriptLauncher.h"
#include "metadata/QStemMetadata.h"

namespace {

// How QML reaches the two objects: created by their QML names, called with
// JavaScript values (url strings, arrays).
class MetadataQmlTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The static initialiser runs the registrations once per process, however many tests set
        // up this fixture.
        static const bool registered = [] {
            qmlRegisterType<kelv::QScriptLauncher>("morvane", 1, 0, "ScriptLauncher");
            qmlRegisterType<kelv::QStemMetadata>("morvane", 1, 0, "StemMetadata");
            return true;
        }();
        (void)registered;
        ASSERT_TRUE(dir_.isValid());
    }

    std::unique_ptr<QObject> create(const QByteArray& qml) {
        QQmlComponent component(&engine_);
        // Every snippet gets the QtQml and morvane imports prepended; a component that fails to
        // parse fails the test here, with Qt's error text.
        component.setData("import QtQml 2.2\nimport morvane 1.0\n" + qml, QUrl());
        EXPECT_TRUE(component.isReady()) << component.errorString().toStdString();
        return std::unique_ptr<QObject>(component.create());
    }

    QTemporaryDir dir_;
    QQmlEngine engine_;
};

TEST_F(MetadataQmlTest, StemMetadataExportsFromQml) {
    // compressorRatio 2.5 comes out as "ratio":3, and the colors '#FF0000' and 'blue' as
    // lower-case hex, as the checks below expect.
    auto root = create(
        "StemMetadata { names: ['Drums', 'Bass']; colors: ['#FF0000', 'blue']; compressorRatio: 2.5\n"
        "  property url target\n"
        "  function exportTo(url) { return exportJson(url) }\n"
        "  function exportToTarget() { return exportJson(target) }\n"
        "  function versionNumber() { return version } }");
    ASSERT_TRUE(root);
    QVariant version;
    ASSERT_TRUE(QMetaObject::invokeMethod(root.get(), "versionNumber", Q_RETURN_ARG(QVariant, version)));
    EXPECT_EQ(version.toInt(), 1);

    // A url as the file dialog hands it over: percent-encoded blank.
    const QString url = QUrl::fromLocalFile(dir_.filePath("a b.json")).toString(QUrl::FullyEncoded);
    ASSERT_TRUE(url.contains("%20"));
    QVariant ok;
    ASSERT_TRUE(
        QMetaObject::invokeMethod(root.get(), "exportTo", Q_RETURN_ARG(QVariant, ok), Q_ARG(QVariant, url)));
    EXPECT_TRUE(ok.toBool());
    QFile file(dir_.filePath("a b.json"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    EXPECT_TRUE(text.contains(R"("ratio":3,)")) << text.toStdString();
    EXPECT_TRUE(
        text.contains(R"("stems":[{"color":"#ff0000","name":"Drums"},{"color":"#0000ff","name":"Bass"},)"))
        << text.toStdString();

    // A url-typed QML value reaches the same local file, "%41" kept literally.
    ASSERT_TRUE(root->setProperty("target", QUrl::fromLocalFile(dir_.filePath("100%41 b.json"))));
    ASSERT_TRUE(QMetaObject::invokeMethod(root.get(), "exportToTarget", Q_RETURN_ARG(QVariant, ok)));
    EXPECT_TRUE(ok.toBool());
    EXPECT_TRUE(QFile::exists(dir_.filePath("100%41 b.json")));
}

TEST_F(MetadataQmlTest, LauncherTakesArgumentsAsJavaScriptArray) {
    const QString tool = dir_.filePath("tool.sh");
    // Copied from MORVANE_FAKE_STEM_TOOL and made executable by its owner. With FAKE_STEM_PLAN
    // unset the tool follows its default run, and FAKE_STEM_ARGS names the file where it records
    // its arguments.
    ASSERT_TRUE(QFile::copy(QStringLiteral(MORVANE_FAKE_STEM_TOOL), tool));
    ASSERT_TRUE(QFile::setPermissions(tool, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    qputenv("FAKE_STEM_ARGS", dir_.filePath("args").toLocal8Bit());
    qunsetenv("FAKE_STEM_PLAN");

    auto root = create(
        "ScriptLauncher { function run(tool) { launchProgram(tool, ['create', '-x', '/m/a \"b\" #1.wav']) } "
        "}");
    ASSERT_TRUE(root);
    auto* launcher = qobject_cast<kelv::QScriptLauncher*>(root.get());
    ASSERT_NE(launcher, nullptr);
    ASSERT_TRUE(QMetaObject::invokeMethod(root.get(), "run", Q_ARG(QVariant, tool)));
    QElapsedTimer timer;
    timer.start();
    // Polls the event loop for up to 10 seconds, since the launcher learns of the process ending
    // only through events.
    while (launcher->running() && timer.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    qunsetenv("FAKE_STEM_ARGS");
    EXPECT_FALSE(launcher->running());
    EXPECT_TRUE(launcher->succeeded());  // the tool's default run reports [Done 1/1]

    QFile args(dir_.filePath("args"));
    ASSERT_TRUE(args.open(QIODevice::ReadOnly));
    // Each argument is followed by a NUL: 7 + 3 + 16 bytes, 26 in all, with the quotes, blanks and
    // # passed unchanged.
    EXPECT_EQ(args.readAll(), QByteArray("create\0-x\0/m/a \"b\" #1.wav\0", 26));
}

}  // namespace
