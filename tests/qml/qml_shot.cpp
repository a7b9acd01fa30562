// Renders QML scenes to PNG files under the test display, with the program's
// resources, fonts and types in place: qml_shot <output dir> <scene.qml>...
//
// A scene is an Item or a Window. It may declare
//   property int shotCount      how many pictures it makes (1 when absent)
//   property int shotDelay      ms to wait before each picture (300 when absent)
//   function prepareShot(i)     puts the scene into state i and returns the
//                               picture's name suffix
// A picture is <output dir>/<scene name>[-<suffix>].png.
#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>
#include <cstdio>
#include <memory>

#include "QmlTestSupport.h"
#include "app/ApplicationFonts.h"
#include "app/QmlTypes.h"

namespace {

void wait(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

int intProperty(QObject* object, const char* name, int fallback) {
    const QVariant value = object->property(name);
    return value.isValid() ? value.toInt() : fallback;
}

bool renderScene(QQmlEngine& engine, const QString& scene, const QDir& out) {
    QQmlComponent component(&engine, QUrl::fromLocalFile(QFileInfo(scene).absoluteFilePath()));
    std::unique_ptr<QObject> root(component.create());
    if (!root) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(scene), qPrintable(component.errorString()));
        return false;
    }
    std::unique_ptr<QQuickWindow> ownWindow;
    QQuickWindow* window = qobject_cast<QQuickWindow*>(root.get());
    if (!window) {
        auto* item = qobject_cast<QQuickItem*>(root.get());
        if (!item) {
            std::fprintf(stderr, "%s: the scene is neither an Item nor a Window\n", qPrintable(scene));
            return false;
        }
        ownWindow = std::make_unique<QQuickWindow>();
        window = ownWindow.get();
        window->setColor(Qt::black);
        item->setParentItem(window->contentItem());
        window->resize(int(item->width()), int(item->height()));
    }
    window->show();
    const int count = intProperty(root.get(), "shotCount", 1);
    const int delay = intProperty(root.get(), "shotDelay", 300);
    const QString base = QFileInfo(scene).completeBaseName();
    for (int i = 0; i < count; ++i) {
        QVariant suffix;
        if (root->metaObject()->indexOfMethod("prepareShot(QVariant)") >= 0)
            QMetaObject::invokeMethod(root.get(), "prepareShot", Q_RETURN_ARG(QVariant, suffix),
                                      Q_ARG(QVariant, i));
        if (ownWindow) {
            auto* item = qobject_cast<QQuickItem*>(root.get());
            window->resize(int(item->width()), int(item->height()));
        }
        wait(delay);
        const QString name = suffix.toString().isEmpty() ? base : base + '-' + suffix.toString();
        const QString path = out.filePath(name + ".png");
        if (!window->grabWindow().save(path)) {
            std::fprintf(stderr, "could not write %s\n", qPrintable(path));
            return false;
        }
        std::printf("%s\n", qPrintable(path));
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: qml_shot <output dir> <scene.qml>...\n");
        return 2;
    }
    registerApplicationFonts();
    QGuiApplication::setFont(QFont(QStringLiteral("Pragmatica MediumTT"), 10));
    registerQmlTypes();
    QDir out(QString::fromLocal8Bit(argv[1]));
    out.mkpath(QStringLiteral("."));
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral(":/QtGraphicalEffects"));
    morvane::test::QmlTestSupport support;
    engine.rootContext()->setContextProperty(QStringLiteral("testSupport"), &support);
    bool ok = true;
    for (int i = 2; i < argc; ++i)
        ok = renderScene(engine, QString::fromLocal8Bit(argv[i]), out) && ok;
    return ok ? 0 : 1;
}
