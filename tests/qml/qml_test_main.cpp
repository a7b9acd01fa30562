// Qt Quick Test runner for the QML tests. The program's resources (QML tree,
// images, fonts) are compiled in and the compiled types registered as in the
// application, so a test imports the real components from "qrc:/qml/...".
//
// Any warning fails the run: inside a test function Qt Test prints it as QWARN
// (the test's CTest entry fails on that word); outside one (while a test file
// loads) this handler prints it with the same word and the exit code says so.
// One exception: the X server's protocol errors about the test display (Qt's
// "qt.qpa.xcb" warnings). Without a window manager, focusing a window in the
// instant it is mapped or unmapped (a stock dialog closing, a test window
// activated) draws a BadMatch on SetInputFocus now and then on a busy machine;
// it says nothing about the interface under test.
#include <QFont>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QQmlContext>
#include <QQmlEngine>
#include <QtQuickTest>
#include <atomic>
#include <cstdio>

#include "QmlTestSupport.h"
#include "app/ApplicationFonts.h"
#include "app/QmlTypes.h"

namespace {

std::atomic<bool> sawWarning{false};

void outsideTestHandler(QtMsgType type, const QMessageLogContext&, const QString& message) {
    const QByteArray text = message.toLocal8Bit();
    if (type == QtDebugMsg || type == QtInfoMsg) {
        std::fprintf(stderr, "%s\n", text.constData());
        return;
    }
    sawWarning = true;
    std::fprintf(stderr, "QWARN (outside a test function): %s\n", text.constData());
}

}  // namespace

class Setup : public QObject {
    Q_OBJECT
public slots:
    void applicationAvailable() {
        registerApplicationFonts();
        QGuiApplication::setFont(QFont(QStringLiteral("Pragmatica MediumTT"), 10));
        registerQmlTypes();
    }
    void qmlEngineAvailable(QQmlEngine* engine) {
        engine->addImportPath(QStringLiteral(":/QtGraphicalEffects"));
        engine->rootContext()->setContextProperty(QStringLiteral("testSupport"), &support_);
    }

private:
    morvane::test::QmlTestSupport support_;
};

int main(int argc, char** argv) {
    qInstallMessageHandler(outsideTestHandler);
    QLoggingCategory::setFilterRules(QStringLiteral("qt.qpa.xcb.warning=false"));
    Setup setup;
    const int result = quick_test_main_with_setup(argc, argv, "morvane_qml", nullptr, &setup);
    return result != 0 ? result : (sawWarning ? 1 : 0);
}

#include "qml_test_main.moc"
