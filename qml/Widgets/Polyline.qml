import QtQuick 2.2

// Open line through `points`, drawn `lineWidth` in from the top left so the
// stroke is not cut at the edges. With `automaticOrigin` the points are moved
// so that the least x and the least y are 0, and the item is just large
// enough for the line.
Canvas {
    id: polyline

    property var points: []
    property bool automaticOrigin: true
    property color color: "black"
    property real lineWidth: 1.0

    function xs(list) {
        var result = []
        for (var i = 0; i < list.length; ++i)
            result.push(list[i].x)
        return result
    }

    function ys(list) {
        var result = []
        for (var i = 0; i < list.length; ++i)
            result.push(list[i].y)
        return result
    }

    // 0 for an empty list, so that an item without points has no negative size.
    function min(values) {
        return values.length === 0 ? 0 : Math.min.apply(Math, values)
    }

    function max(values) {
        return values.length === 0 ? 0 : Math.max.apply(Math, values)
    }

    function calculateWidth() {
        return max(xs(points || [])) + 2 * lineWidth
    }

    function calculateHeight() {
        return max(ys(points || [])) + 2 * lineWidth
    }

    function normalizePoints() {
        if (!points || points.length === 0)
            return
        var left = min(xs(points))
        var top = min(ys(points))
        if (left === 0 && top === 0)
            return
        var moved = []
        for (var i = 0; i < points.length; ++i)
            moved.push(Qt.point(points[i].x - left, points[i].y - top))
        points = moved
    }

    function drawLine(context) {
        if (!points || points.length < 2)
            throw new Error("points has to be an array of at least 2 Qt.points.")
        context.reset()
        context.beginPath()
        context.fillStyle = "transparent"
        context.lineWidth = lineWidth
        context.strokeStyle = color
        for (var i = 0; i < points.length; ++i)
            context.lineTo(points[i].x + lineWidth, points[i].y + lineWidth)
        context.stroke()
    }

    width: calculateWidth()
    height: calculateHeight()

    Component.onCompleted: {
        if (automaticOrigin)
            normalizePoints()
    }
    onPointsChanged: {
        if (automaticOrigin)
            normalizePoints()
        requestPaint()
    }
    onColorChanged: requestPaint()
    onLineWidthChanged: requestPaint()
    onPaint: drawLine(getContext("2d"))
}
