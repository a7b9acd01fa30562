/*
 * Turns a list of points into a filled polygon item with an optional mitred border ring. setPoints
 * converts the points and derives per-vertex outline offsets from the winding and the border
 * width. It then shifts the fill and outline so the item's corner becomes the origin, and moves
 * and sizes the item to match. paint fills the local polygon, then fills the ring between the
 * outline and the fill in the border colour. A border change only repaints; the offsets follow a
 * new width only on the next setPoints.
 */
#include "app/QPolygonItem.h"

#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace {

// Unit normal (d.y, -d.x) / |d| of an edge, (0, 0) for a zero-length edge.
QPointF unitNormal(const QPointF& d) {
    const double length = std::hypot(d.x(), d.y());
    if (length == 0.0)
        return {0.0, 0.0};
    return {d.y() / length, -d.x() / length};
}

}  // namespace

QPolygonItem::QPolygonItem(QQuickItem* parent)
    : QQuickPaintedItem(parent), border_(new QPolygonBorder(this)) {
    setClip(false);
    connect(border_, &QPolygonBorder::borderChanged, this, [this] { update(); });
}

int QPolygonItem::orientation(const QVector<QPointF>& p) {
    double sum = 0.0;
    for (int i = 0; i < p.size(); ++i) {
        const QPointF& a = p[i];
        const QPointF& b = p[(i + 1) % p.size()];
        // Sums (yb + ya)(xb - xa) over every edge, closing back to p[0]. The y-down square
        // (0,0),(1,0),(1,1),(0,1) gives only the edge (1,1)->(0,1) a non-zero term, -2, so it
        // yields -1.
        sum += (b.y() + a.y()) * (b.x() - a.x());
    }
    // A zero sum, from a degenerate or collinear polygon, counts as +1.
    return sum >= 0.0 ? 1 : -1;
}

QVector<QPointF> QPolygonItem::outlineOffsets(const QVector<QPointF>& p, double c) {
    const int n = p.size();
    QVector<QPointF> offsets(n);
    for (int i = 0; i < n; ++i) {
        const QPointF& prev = p[(i + n - 1) % n];
        const QPointF& next = p[(i + 1) % n];
        const QPointF d1 = p[i] - prev;
        const QPointF a = unitNormal(d1);
        const QPointF b = unitNormal(next - p[i]);
        const QPointF s = a + b;
        const double s2 = s.x() * s.x() + s.y() * s.y();
        // The two normals cancel or vanish, which means a full reversal or two zero-length edges,
        // so the mitre formula cannot be used.
        if (s2 > 1e-12) {
            // c * s / |s|^2 puts the outline vertex |c|/2 from both edges. For the square above,
            // vertex (0,0) has a = (-1,0) and b = (0,-1), so s2 = 2. With c = -w the offset is
            // (w/2, w/2) and the outline vertex is (-w/2, -w/2).
            offsets[i] = c * s / s2;
        } else if (a.isNull()) {
            // Both edges have zero length: nothing to offset from.
            offsets[i] = QPointF(0.0, 0.0);
        } else {
            // The polygon turns back on itself here, so the mitre would be
            // infinitely long: square the tip off half a border width beyond
            // the vertex, along the incoming edge.
            const double length = std::hypot(d1.x(), d1.y());
            offsets[i] = -(std::fabs(c) / 2.0) * d1 / length;
        }
    }
    return offsets;
}

void QPolygonItem::setPoints(const QVariantList& points) {
    points_ = points;
    QVector<QPointF> p;
    p.reserve(points.size());
    for (const QVariant& element : points)
        p.append(element.toPointF());
    const int n = p.size();
    if (n < 3)
        return;

    const double w = border_->width();
    // Multiplying by the orientation makes the offsets point outward for either winding. A zero
    // width gives all-zero offsets.
    const double c = w == 0.0 ? 0.0 : orientation(p) * w;
    offsets_ = outlineOffsets(p, c);

    int left = 0;
    int top = 0;
    // Leftmost and topmost are tracked separately and may be different vertices. On ties the first
    // index wins.
    for (int i = 1; i < n; ++i) {
        if (p[i].x() < p[left].x())
            left = i;
        if (p[i].y() < p[top].y())
            top = i;
    }
    const bool bordered = border_->isVisible();
    // The corner takes the outline vertices of those two points. A square at (10,20) with width 4
    // gives the corner (8,18).
    const QPointF corner = bordered
                               ? QPointF(p[left].x() - offsets_[left].x(), p[top].y() - offsets_[top].y())
                               : QPointF(p[left].x(), p[top].y());

    QPolygonF local(n);
    QPolygonF outline(n);
    for (int i = 0; i < n; ++i) {
        local[i] = p[i] - corner;
        outline[i] = local[i] - offsets_[i];
    }
    fillPolygon_ = local;
    outlinePolygon_ = outline;

    setPosition(corner);
    const QRectF bounds = boundingRect();
    // Truncates toward zero, so an outline 14.6 units wide gives an item 14 wide.
    setSize(QSizeF(std::trunc(bounds.width()), std::trunc(bounds.height())));
    emit pointsChanged();
}

void QPolygonItem::setColor(const QColor& color) {
    // Repaints even when nothing changed; the signal fires only on a real change.
    const bool changed = color != color_;
    color_ = color;
    update();
    if (changed)
        emit colorChanged();
}

void QPolygonItem::setAntialiasing(bool enabled) {
    const bool changed = enabled != antialiasing_;
    antialiasing_ = enabled;
    update();
    if (changed)
        emit antialiasingChanged();
}

QRectF QPolygonItem::boundingRect() const {
    return border_->isVisible() ? outlinePolygon_.boundingRect() : fillPolygon_.boundingRect();
}

void QPolygonItem::paint(QPainter* painter) {
    painter->setRenderHint(QPainter::Antialiasing, antialiasing_);
    QPainterPath fill;
    fill.setFillRule(Qt::WindingFill);
    fill.addPolygon(fillPolygon_);
    fill.closeSubpath();
    if (border_->isVisible()) {
        QPainterPath outline;
        outline.setFillRule(Qt::WindingFill);
        outline.addPolygon(outlinePolygon_);
        outline.closeSubpath();
        // Subtracting the fill leaves only the ring, so the border colour never covers the fill.
        const QPainterPath ring = outline.subtracted(fill);
        painter->fillPath(fill, QBrush(color_));
        painter->fillPath(ring, QBrush(border_->color()));
    } else {
        painter->fillPath(fill, QBrush(color_));
    }
}
