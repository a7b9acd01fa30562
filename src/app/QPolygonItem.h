#pragma once
// The QML type Polygon: a painted Qt Quick item that takes a list of points in
// its parent's coordinates, places and sizes itself to the polygon, fills it
// and, when its border is visible, draws a mitred ring around it.
// Properties are set on the GUI thread; paint() runs on the scene-graph render
// thread while the GUI thread is blocked, so it reads the members unlocked.
#include <QColor>
#include <QPolygonF>
#include <QQuickPaintedItem>
#include <QVariantList>
#include <QVector>

#include "app/QPolygonBorder.h"

class QPolygonItem : public QQuickPaintedItem {
    Q_OBJECT
    Q_PROPERTY(QVariantList points READ points WRITE setPoints NOTIFY pointsChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)
    Q_PROPERTY(QPolygonBorder* border READ border CONSTANT)
    // The item's own hint for paint(), separate from QQuickItem's antialiasing.
    Q_PROPERTY(bool antialiasing READ antialiasing WRITE setAntialiasing NOTIFY antialiasingChanged)

public:
    explicit QPolygonItem(QQuickItem* parent = nullptr);

    QVariantList points() const { return points_; }
    // Stores the list; with three or more points recomputes the outline
    // offsets, moves the item to the polygon's corner and sizes it. With fewer
    // points nothing else changes and pointsChanged is not emitted.
    void setPoints(const QVariantList& points);

    QColor color() const { return color_; }
    void setColor(const QColor& color);  // repaints; notifies only on a change

    QPolygonBorder* border() const { return border_; }

    bool antialiasing() const { return antialiasing_; }
    void setAntialiasing(bool enabled);  // repaints; notifies only on a change

    // Geometry of the last assignment of three or more points, in item units.
    const QPolygonF& fillPolygon() const { return fillPolygon_; }
    const QPolygonF& outlinePolygon() const { return outlinePolygon_; }
    const QVector<QPointF>& offsets() const { return offsets_; }

    // The outline's bounds when the border is visible, else the fill's.
    QRectF boundingRect() const override;
    void paint(QPainter* painter) override;

    // +1 or -1: the sign that puts the outline outside the polygon for the
    // winding of `p` (screen coordinates, y down).
    static int orientation(const QVector<QPointF>& p);
    // Per-vertex offsets of a mitred outline at distance |c|/2 from every edge
    // (outline vertex = p[i] - offsets[i]) for the scale c = orientation * width.
    static QVector<QPointF> outlineOffsets(const QVector<QPointF>& p, double c);

signals:
    void pointsChanged();
    void antialiasingChanged();
    void colorChanged();

private:
    QColor color_ = QColor(Qt::black);
    QVector<QPointF> offsets_;
    QVariantList points_;
    QPolygonF fillPolygon_;
    QPolygonF outlinePolygon_;
    QPolygonBorder* border_;  // child QObject, owned through Qt's parent ownership
    bool antialiasing_ = false;
};
