/*
 * Each setter stores its value, recomputes the cached isVisible_ and emits borderChanged.
 */
#include "app/QPolygonBorder.h"

#include <cmath>

QPolygonBorder::QPolygonBorder(QObject* parent) : QObject(parent) {}

void QPolygonBorder::setWidth(double width) {
    // A still-invisible border re-evaluates even for an equal width.
    if (width == width_ && isVisible_)
        return;
    width_ = width;
    updateVisibility();
    emit borderChanged();
}

void QPolygonBorder::setColor(const QColor& color) {
    color_ = color;
    updateVisibility();
    emit borderChanged();
}

void QPolygonBorder::setSubPixelRendering(bool enabled) {
    if (enabled == subPixelRendering_)
        return;
    subPixelRendering_ = enabled;
    updateVisibility();
    emit borderChanged();
}

void QPolygonBorder::updateVisibility() {
    // An infinite width would give an unbounded ring: never drawn.
    const bool wideEnough =
        std::isfinite(width_) && (std::floor(width_ + 0.5) >= 1.0 || (!subPixelRendering_ && width_ > 0.0));
    isVisible_ = color_.alpha() != 0 && wideEnough;
}
