/*
 * Checks that the two polygon types register under the "morvane" module and draw correctly in a
 * Quick scene. Before each test, the fixture makes sure a GUI application exists and registers the
 * types once per process. render() loads a QML scene into a 40 x 40 view, waits until the window
 * is exposed and grabs its pixels. One test builds both types from QML with no window and reads
 * their properties; two others sample pixels of a blue 20 x 20 square, once plain and once with a
 * red border of width 4.
 */
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QtQml>
#include <memory>

#include "app/QPolygonBorder.h"
#include "app/QPolygonItem.h"

namespace {

// Quick items need a GUI application; make one unless the test main did.
void ensureGuiApplication() {
    if (QCoreApplication::instance())
        return;
    // Static because Qt requires argc and argv to stay valid for the whole life of the application
    // object, which is never deleted here.
    static int argc = 1;
    static char name[] = "polygon_qml_test";
    static char* argv[] = {name, nullptr};
    static QGuiApplication* app = new QGuiApplication(argc, argv);
    (void)app;
}

// The two polygon types under the application's module name, as the
// application registers them.
void registerPolygonTypes() {
    // The lambda runs only on the first call, so the types are registered once even though SetUp
    // runs before every test.
    static const bool registered = [] {
        qmlRegisterType<QPolygonBorder>("morvane", 1, 0, "PolygonBorder");
        qmlRegisterType<QPolygonItem>("morvane", 1, 0, "Polygon");
        return true;
    }();
    (void)registered;
}

class PolygonQmlTest : public ::testing::Test {
protected:
    void SetUp() override {
        ensureGuiApplication();
        registerPolygonTypes();
    }

    // Shows `qml` (a 40 x 40 white scene) and returns what the window shows.
    QImage render(const QByteArray& qml) {
        QQuickView view;
        view.setResizeMode(QQuickView::SizeRootObjectToView);
        QQmlComponent component(view.engine());
        component.setData(qml, QUrl("qrc:/polygon_scene.qml"));
        // EXPECT rather than ASSERT, because an ASSERT cannot return a QImage; a failed load then
        // gives a null root below.
        EXPECT_TRUE(component.isReady()) << component.errorString().toStdString();
        auto* root = qobject_cast<QQuickItem*>(component.create());
        // A null image tells the caller the scene could not be built; every caller asserts on
        // isNull.
        if (!root)
            return {};
        // The view takes the already created root as its content, so the resize and grab below act
        // on this scene.
        view.setContent(QUrl(), &component, root);
        view.resize(40, 40);
        view.show();
        QElapsedTimer timer;
        timer.start();
        // Polls events in 10 ms slices for up to 5 s, because grabbing an unexposed window would
        // not show the rendered scene.
        while (!view.isExposed() && timer.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        EXPECT_TRUE(view.isExposed());
        // Converted to RGB32 so that pixelColor yields opaque colours that compare equal to the
        // plain QColor values in the tests.
        return view.grabWindow().convertToFormat(QImage::Format_RGB32);
    }
};

TEST_F(PolygonQmlTest, CreatesBothTypesFromQml) {
    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData(
        "import QtQuick 2.2\nimport morvane 1.0\n"
        "Item { property var polygon: Polygon { border.width: 3 }\n"
        "       property var border: PolygonBorder { color: 'red' } }",
        QUrl());
    ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
    // The root is created without a parent, so the test owns it and deletes it at scope end.
    std::unique_ptr<QObject> root(component.create());
    ASSERT_TRUE(root);
    auto* polygon = qobject_cast<QPolygonItem*>(root->property("polygon").value<QObject*>());
    ASSERT_NE(polygon, nullptr);
    EXPECT_EQ(polygon->border()->width(), 3.0);
    // Only border.width is set in the QML, so this checks that a non-zero width alone is enough to
    // make the border visible.
    EXPECT_TRUE(polygon->border()->isVisible());
    auto* border = qobject_cast<QPolygonBorder*>(root->property("border").value<QObject*>());
    ASSERT_NE(border, nullptr);
    EXPECT_EQ(border->color(), QColor(Qt::red));
}

TEST_F(PolygonQmlTest, PaintsFillOnlyWithoutBorder) {
    const QImage image = render(
        "import QtQuick 2.2\nimport morvane 1.0\n"
        "Rectangle { color: 'white'\n"
        "  Polygon { color: 'blue'; points: [Qt.point(10, 10), Qt.point(30, 10), Qt.point(30, 30), "
        "Qt.point(10, 30)] } }");
    ASSERT_FALSE(image.isNull());
    // The square covers x and y from 10 to 30; (11, 11) is just inside its corner, and x = 9 and x
    // = 31 lie just outside its sides.
    EXPECT_EQ(image.pixelColor(20, 20), QColor(Qt::blue));
    EXPECT_EQ(image.pixelColor(11, 11), QColor(Qt::blue));
    EXPECT_EQ(image.pixelColor(9, 20), QColor(Qt::white));
    EXPECT_EQ(image.pixelColor(31, 20), QColor(Qt::white));
}

TEST_F(PolygonQmlTest, PaintsRingHalfTheBorderWidth) {
    // Border first, then the points: the outline uses the border of that moment.
    const QImage image = render(
        "import QtQuick 2.2\nimport morvane 1.0\n"
        "Rectangle { color: 'white'\n"
        "  Polygon { id: p; color: 'blue'; border.width: 4; border.color: 'red'\n"
        "    Component.onCompleted: p.points = [Qt.point(10, 10), Qt.point(30, 10), Qt.point(30, 30), "
        "Qt.point(10, 30)] } }");
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.pixelColor(20, 20), QColor(Qt::blue));
    EXPECT_EQ(image.pixelColor(11, 20), QColor(Qt::blue));
    // With width 4, red appears only within 2 pixels outside the edge, so x = 7 and x = 32 must
    // stay white.
    EXPECT_EQ(image.pixelColor(9, 20), QColor(Qt::red));  // ring: 8 <= x < 10
    EXPECT_EQ(image.pixelColor(8, 8), QColor(Qt::red));   // mitred corner
    EXPECT_EQ(image.pixelColor(31, 31), QColor(Qt::red));
    EXPECT_EQ(image.pixelColor(7, 20), QColor(Qt::white));
    EXPECT_EQ(image.pixelColor(32, 20), QColor(Qt::white));
}

}  // namespace
