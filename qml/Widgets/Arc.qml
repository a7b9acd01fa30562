import QtQuick 2.2

// One stroked arc around the centre, in canvas angles: degrees, 0 pointing
// right, growing clockwise on screen. `value` is the covered share of `range`.
Canvas {
    id: arc

    property real value: 1.0
    property real range: 260.0
    property real startAngle: -220.0
    readonly property real endAngle: startAngle + value * range
    property bool anticlockwise: false
    property real lineWidth: 1.0
    property var strokeStyle: "#00FF00"
    property var fillStyle: "transparent"
    readonly property real radius: (width - lineWidth) / 2

    function toRad(degrees) {
        return Math.PI * degrees / 180
    }

    onValueChanged: requestPaint()
    onStartAngleChanged: requestPaint()
    onRangeChanged: requestPaint()
    onLineWidthChanged: requestPaint()
    onStrokeStyleChanged: requestPaint()
    onWidthChanged: requestPaint()
    onHeightChanged: requestPaint()
    onPaint: {
        var context = getContext("2d")
        context.reset()
        context.beginPath()
        context.lineWidth = lineWidth
        context.strokeStyle = strokeStyle
        context.fillStyle = fillStyle
        context.arc(width / 2, height / 2, radius, toRad(startAngle), toRad(endAngle), anticlockwise)
        context.stroke()
    }
}
