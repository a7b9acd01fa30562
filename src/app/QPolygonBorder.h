#pragma once
// Border settings of a Polygon item, reached from QML as its grouped property
// `border`. Lives on the GUI thread; the render thread reads it only while the
// GUI thread is blocked for synchronisation.
#include <QColor>
#include <QObject>

class QPolygonBorder : public QObject {
    Q_OBJECT
    Q_PROPERTY(double width READ width WRITE setWidth NOTIFY borderChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY borderChanged)
    Q_PROPERTY(bool subPixelRendering READ subPixelRendering WRITE setSubPixelRendering NOTIFY borderChanged)

public:
    explicit QPolygonBorder(QObject* parent = nullptr);

    double width() const { return width_; }  // item units
    QColor color() const { return color_; }
    bool subPixelRendering() const { return subPixelRendering_; }
    // Whether the ring is drawn: a colour that is not fully transparent and a
    // finite width of at least 0.5 (rounded to at least one unit), or any
    // positive width when sub-pixel rendering is off. Re-evaluated by the
    // setters only, so a fresh border stays invisible until one is written.
    bool isVisible() const { return isVisible_; }

    // Ignored when `width` equals the stored width and the border is visible.
    void setWidth(double width);
    void setColor(const QColor& color);
    // Ignored when unchanged.
    void setSubPixelRendering(bool enabled);

signals:
    void borderChanged();

private:
    void updateVisibility();

    double width_ = 1.0;
    QColor color_ = QColor(0, 0, 0);
    bool subPixelRendering_ = true;
    bool isVisible_ = false;
};
