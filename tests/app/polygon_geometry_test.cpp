/*
 * Tests the polygon item and its border. It covers how a point list becomes the item's position,
 * size, fill polygon and outline, how outline offsets are computed per vertex, and when the border
 * counts as visible and emits borderChanged. Each test ensures a QGuiApplication exists, creating
 * one only if none does. Signals are counted with a small connected counter. Geometry cases run on
 * a fresh item each, with the border either made visible or left untouched before the points are
 * set, since only a visible border enlarges the item.
 */
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <cmath>
#include <functional>
#include <initializer_list>
#include <limits>

#include "app/QPolygonBorder.h"
#include "app/QPolygonItem.h"

namespace {

// Quick items need a GUI application; make one unless the test main did.
void ensureGuiApplication() {
    if (QCoreApplication::instance())
        return;
    // These are static because QGuiApplication keeps references to argc and argv for its lifetime.
    // The application is never deleted, so it lives until the process exits.
    static int argc = 1;
    static char name[] = "polygon_geometry_test";
    static char* argv[] = {name, nullptr};
    static QGuiApplication* app = new QGuiApplication(argc, argv);
    (void)app;
}

// Counts emissions of one signal (this test links no QtTest).
class SignalCounter {
public:
    template <typename Object, typename Signal>
    SignalCounter(Object* object, Signal signal) {
        // The lambda is bound to context_, so the connection ends when either the counter or the
        // sender is destroyed.
        QObject::connect(object, signal, &context_, [this] { ++count_; });
    }
    int count() const { return count_; }

private:
    QObject context_;
    int count_ = 0;
};

QVariantList pointList(std::initializer_list<QPointF> points) {
    QVariantList list;
    for (const QPointF& p : points)
        list << QVariant(p);
    return list;
}

QPolygonF polygon(std::initializer_list<QPointF> points) {
    return QPolygonF(QVector<QPointF>(points));
}

class PolygonTest : public ::testing::Test {
protected:
    void SetUp() override { ensureGuiApplication(); }
};

enum class BorderSetup { Untouched, Width1 };

// position and size are the expected item geometry. fill and outline are expected in item
// coordinates.
struct GeometryCase {
    const char* name;
    BorderSetup border;
    QVariantList points;
    QPointF position;
    QSizeF size;
    QPolygonF fill;
    QPolygonF outline;  // empty: not checked
};

TEST_F(PolygonTest, GeometryTable) {
    // With a visible width-1 border, the 10x10 square grows by half the width on every side. Its
    // position moves to (-0.5, -0.5), its size becomes 11x11, the fill shifts by +0.5 into item
    // coordinates, and the outline runs along the item's edges. Without a visible border, the size
    // is the extent from the smallest x and y, truncated to whole units (9.9 gives 9). A non-point
    // element counts as (0, 0).
    const GeometryCase cases[] = {
        {"play triangle, border untouched",
         BorderSetup::Untouched,
         pointList({{0, 0}, {9, 5}, {0, 10}}),
         {0, 0},
         {9, 10},
         polygon({{0, 0}, {9, 5}, {0, 10}}),
         {}},
        {"square with visible border of width 1",
         BorderSetup::Width1,
         pointList({{0, 0}, {10, 0}, {10, 10}, {0, 10}}),
         {-0.5, -0.5},
         {11, 11},
         polygon({{0.5, 0.5}, {10.5, 0.5}, {10.5, 10.5}, {0.5, 10.5}}),
         polygon({{0, 0}, {11, 0}, {11, 11}, {0, 11}})},
        {"same square wound the other way",
         BorderSetup::Width1,
         pointList({{0, 10}, {10, 10}, {10, 0}, {0, 0}}),
         {-0.5, -0.5},
         {11, 11},
         polygon({{0.5, 10.5}, {10.5, 10.5}, {10.5, 0.5}, {0.5, 0.5}}),
         polygon({{0, 11}, {11, 11}, {11, 0}, {0, 0}})},
        {"diamond without border: corner from leftmost x and topmost y",
         BorderSetup::Untouched,
         pointList({{0, 5}, {5, 0}, {10, 5}, {5, 10}}),
         {0, 0},
         {10, 10},
         polygon({{0, 5}, {5, 0}, {10, 5}, {5, 10}}),
         {}},
        {"offset polygon moves the item",
         BorderSetup::Untouched,
         pointList({{20, 30}, {29, 35}, {20, 40}}),
         {20, 30},
         {9, 10},
         polygon({{0, 0}, {9, 5}, {0, 10}}),
         {}},
        {"fractional extent is truncated",
         BorderSetup::Untouched,
         pointList({{0, 0}, {9.9, 0}, {0, 9.9}}),
         {0, 0},
         {9, 9},
         polygon({{0, 0}, {9.9, 0}, {0, 9.9}}),
         {}},
        {"non-point elements count as (0, 0)",
         BorderSetup::Untouched,
         QVariantList{QVariant(QPointF(4, 4)), QVariant("text"), QVariant(QPointF(0, 4))},
         {0, 0},
         {4, 4},
         polygon({{4, 4}, {0, 0}, {0, 4}}),
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QPolygonItem item;
        if (c.border == BorderSetup::Width1)
            item.border()->setColor(Qt::red);  // makes the width-1 border visible
        // The counter is connected after the border change, so it sees only the emission from
        // setPoints.
        SignalCounter changed(&item, &QPolygonItem::pointsChanged);
        item.setPoints(c.points);
        EXPECT_EQ(changed.count(), 1);
        EXPECT_EQ(item.points(), c.points);
        EXPECT_EQ(item.position(), c.position);
        EXPECT_EQ(item.size(), c.size);
        EXPECT_EQ(item.fillPolygon(), c.fill);
        if (!c.outline.isEmpty()) {
            EXPECT_EQ(item.outlinePolygon(), c.outline);
        }
    }
}

// Counting starts after the first valid list, so only the two-point call is measured. The item
// keeps the triangle's geometry even though points() returns the new list.
TEST_F(PolygonTest, FewerThanThreePointsChangeOnlyTheList) {
    QPolygonItem item;
    item.setPoints(pointList({{0, 0}, {9, 5}, {0, 10}}));
    SignalCounter changed(&item, &QPolygonItem::pointsChanged);
    const QVariantList two = pointList({{50, 50}, {60, 60}});
    item.setPoints(two);
    EXPECT_EQ(item.points(), two);
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(item.position(), QPointF(0, 0));
    EXPECT_EQ(item.size(), QSizeF(9, 10));
    EXPECT_EQ(item.fillPolygon(), polygon({{0, 0}, {9, 5}, {0, 10}}));
}

TEST_F(PolygonTest, RingIsHalfTheBorderWidthOnStraightRuns) {
    // Along a straight run the offset is c/2 times the edge normal.
    const QVector<QPointF> square{{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    // For this winding, x to the right first and then y down, orientation gives -1.
    EXPECT_EQ(QPolygonItem::orientation(square), -1);
    // A width of -4 makes the offsets point into this square, toward positive x and y from vertex
    // 0.
    const QVector<QPointF> offsets = QPolygonItem::outlineOffsets(square, -4.0);
    EXPECT_EQ(offsets[0], QPointF(2, 2));  // mitre corner: 2 from both edges
    const QVector<QPointF> line{{0, 0}, {5, 0}, {10, 0}, {10, 10}, {0, 10}};
    // Vertex 1 lies between two collinear edges along x, so its offset is half of 4 along y.
    EXPECT_EQ(QPolygonItem::outlineOffsets(line, -4.0)[1], QPointF(0, 2));
}

TEST_F(PolygonTest, RepeatedPointGivesZeroNormal) {
    // Edge 0->1 has length 0: vertex 1's offset comes from its outgoing edge alone.
    const QVector<QPointF> p{{0, 0}, {0, 0}, {10, 0}, {0, 10}};
    // The expected offset (0, -1) has length 1, the full width. On a straight run the offset is
    // half the width.
    const QVector<QPointF> offsets = QPolygonItem::outlineOffsets(p, 1.0);
    EXPECT_EQ(offsets[1], QPointF(0, -1));
    // Every offset must be finite, including those next to the zero-length edge.
    for (const QPointF& o : offsets)
        EXPECT_TRUE(std::isfinite(o.x()) && std::isfinite(o.y()));
}

TEST_F(PolygonTest, VertexTurningBackOnItselfHasFiniteOffset) {
    struct Case {
        const char* name;
        QVector<QPointF> points;
        int vertex;
        QPointF offset;
    };
    // The spike tip's expected offset (-1, 0) points back against the direction of the tip. With
    // all points equal, the offset is (0, 0).
    const Case cases[] = {
        // Vertex 1 is the tip of a spike: out along (10, 0) and back.
        {"spike tip", {{0, 0}, {10, 0}, {0, 0}, {0, 5}}, 1, {-1, 0}},
        {"all points equal", {{3, 3}, {3, 3}, {3, 3}}, 0, {0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QVector<QPointF> offsets = QPolygonItem::outlineOffsets(c.points, 2.0);
        for (const QPointF& o : offsets)
            EXPECT_TRUE(std::isfinite(o.x()) && std::isfinite(o.y()));
        EXPECT_EQ(offsets[c.vertex], c.offset);
    }
    // The item built from such points has a finite position and size.
    QPolygonItem item;
    item.border()->setColor(Qt::red);
    // With a visible width-1 border, the spike's 10x5 extent grows to 11x6.
    item.setPoints(pointList({{0, 0}, {10, 0}, {0, 0}, {0, 5}}));
    EXPECT_TRUE(std::isfinite(item.x()) && std::isfinite(item.y()));
    EXPECT_EQ(item.size(), QSizeF(11, 6));
}

TEST_F(PolygonTest, BorderVisibilityRule) {
    struct Case {
        const char* name;
        double width;
        QColor color;
        bool subPixel;
        bool visible;
    };
    // The table expects these results. With sub-pixel rendering, a width of 0.5 or more is
    // visible; without it, any positive width is. Zero, negative, infinite and NaN widths are
    // invisible, and so is a fully transparent colour even at width 3.
    const Case cases[] = {
        {"width 1", 1.0, Qt::black, true, true},
        {"width 0.4 sub-pixel", 0.4, Qt::black, true, false},
        {"width 0.4 without sub-pixel", 0.4, Qt::black, false, true},
        {"width 0.5 sub-pixel", 0.5, Qt::black, true, true},
        {"width 0.5 without sub-pixel", 0.5, Qt::black, false, true},
        {"width 0", 0.0, Qt::black, false, false},
        {"negative width", -2.0, Qt::black, false, false},
        {"transparent colour", 3.0, QColor(255, 0, 0, 0), true, false},
        {"infinite width", std::numeric_limits<double>::infinity(), Qt::black, true, false},
        {"NaN width", std::nan(""), Qt::black, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QPolygonBorder border;
        border.setSubPixelRendering(c.subPixel);
        border.setColor(c.color);
        border.setWidth(c.width);
        EXPECT_EQ(border.isVisible(), c.visible);
    }
}

TEST_F(PolygonTest, FreshBorderStaysInvisibleUntilWritten) {
    QPolygonBorder border;
    // A fresh border reports width 1, black and sub-pixel rendering on, yet is invisible until a
    // setter runs.
    EXPECT_EQ(border.width(), 1.0);
    EXPECT_EQ(border.color(), QColor("#000000"));
    EXPECT_TRUE(border.subPixelRendering());
    EXPECT_FALSE(border.isVisible());

    SignalCounter changed(&border, &QPolygonBorder::borderChanged);
    // Setting sub-pixel rendering to its current value neither notifies nor makes the border
    // visible. setWidth with its current value does both while the border is invisible.
    border.setSubPixelRendering(true);  // the stored value
    EXPECT_EQ(changed.count(), 0);
    EXPECT_FALSE(border.isVisible());

    border.setWidth(1.0);  // same width, but invisible: re-evaluated
    EXPECT_EQ(changed.count(), 1);
    EXPECT_TRUE(border.isVisible());
    border.setWidth(1.0);  // same width while visible: nothing
    EXPECT_EQ(changed.count(), 1);
    border.setColor(Qt::black);  // always notifies
    EXPECT_EQ(changed.count(), 2);
    // Changing the sub-pixel flag notifies.
    border.setSubPixelRendering(false);
    EXPECT_EQ(changed.count(), 3);
}

TEST_F(PolygonTest, EachBorderSetterMakesAFreshBorderVisible) {
    // A colour with alpha 10 still makes the border visible, because in these tests only alpha 0
    // hides it.
    const std::function<void(QPolygonBorder&)> writes[] = {
        [](QPolygonBorder& b) { b.setColor(QColor(0, 0, 255, 10)); },
        [](QPolygonBorder& b) { b.setWidth(2.0); },
        [](QPolygonBorder& b) { b.setSubPixelRendering(false); },
    };
    for (const auto& write : writes) {
        // Each write runs on a new border, so every setter is tried on a border that has never
        // been written.
        QPolygonBorder border;
        write(border);
        EXPECT_TRUE(border.isVisible());
    }
}

TEST_F(PolygonTest, BorderChangeAfterPointsKeepsGeometry) {
    QPolygonItem item;
    item.setPoints(pointList({{0, 0}, {10, 0}, {10, 10}, {0, 10}}));
    ASSERT_EQ(item.size(), QSizeF(10, 10));
    // Making the border visible after the points were set keeps the earlier position and size.
    // Setting the border first would have given 11x11 at (-0.5, -0.5) instead. The outline and
    // boundingRect still reach half a unit beyond the item.
    item.border()->setColor(Qt::red);  // visible now, outline from width 1
    EXPECT_EQ(item.position(), QPointF(0, 0));
    EXPECT_EQ(item.size(), QSizeF(10, 10));
    EXPECT_EQ(item.outlinePolygon(), polygon({{-0.5, -0.5}, {10.5, -0.5}, {10.5, 10.5}, {-0.5, 10.5}}));
    EXPECT_EQ(item.boundingRect(), QRectF(-0.5, -0.5, 11, 11));
}

TEST_F(PolygonTest, ZeroWidthBorderGivesNoOffsets) {
    QPolygonItem item;
    // Width 0 makes every offset zero, so the outline equals the fill.
    item.border()->setWidth(0.0);
    item.setPoints(pointList({{0, 0}, {10, 0}, {0, 10}}));
    for (const QPointF& o : item.offsets())
        EXPECT_EQ(o, QPointF(0, 0));
    EXPECT_EQ(item.outlinePolygon(), item.fillPolygon());
}

TEST_F(PolygonTest, ColourAndAntialiasingNotifyOnChange) {
    QPolygonItem item;
    // The item starts black with antialiasing off. Each setter notifies only on a real change, so
    // of the four calls, one per signal emits.
    EXPECT_EQ(item.color(), QColor(Qt::black));
    EXPECT_FALSE(item.antialiasing());
    SignalCounter color(&item, &QPolygonItem::colorChanged);
    SignalCounter antialiasing(&item, &QPolygonItem::antialiasingChanged);
    item.setColor(Qt::black);
    item.setColor(Qt::red);
    item.setAntialiasing(false);
    item.setAntialiasing(true);
    EXPECT_EQ(color.count(), 1);
    EXPECT_EQ(antialiasing.count(), 1);
    EXPECT_EQ(item.color(), QColor(Qt::red));
    EXPECT_TRUE(item.antialiasing());
}

}  // namespace
