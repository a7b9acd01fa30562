import QtQuick 2.2
import "../Definitions"
import "valueformat.js" as ValueFormat

// Rotary control: a vertical drag turns it (up increases), Shift turns it a
// tenth as fast, a double click resets it. With discrete values it only ever
// rests on one of them, and small drags add up until the next one is reached.
Item {
    id: knob

    property real defaultValue
    property real value: 0.5
    property var range: [0.0, 1.0]
    property var discreteValues: []
    property real step: valueDistance / 100
    property real fineStep: valueDistance / 1000
    readonly property real valueDistance: Math.abs(range[1] - range[0])
    property string label
    property alias labelFontColor: labelText.color
    property alias labelFont: labelText.font
    property int labelVerticalOffset: 27
    property string unit: ""
    property int fractionalDigits: 1
    property real valueArcLineWidth: 3.0
    readonly property real rangeArcLineWidth: 1.0
    readonly property real angleRange: 260.0
    readonly property real markWidth: rangeArcLineWidth * 360 / (Math.PI * width)
    readonly property real startAngle: -220.0

    function reset() {
        value = defaultValue
    }

    function normalize(input) {
        return valueDistance === 0 ? 0 : (input - range[0]) / valueDistance
    }

    // Index of the discrete value whose catchment holds `input`: the borders
    // lie midway between neighbouring values (1.75, 2.5, 3.5, 4.5 and 7.5 for
    // 1.5, 2, 3, 4, 5, 10). Below the range the first value is the closest.
    function closestDiscreteIndex(input) {
        var count = discreteValues.length
        if (count === 0)
            return -1
        if (count === 1 || input < range[0])
            return 0
        var begin = range[0]
        for (var i = 0; i < count - 1; ++i) {
            var end = discreteValues[i] / 2 + discreteValues[i + 1] / 2
            if (begin <= input && input < end)
                return i
            begin = end
        }
        return count - 1
    }

    function clamp(input) {
        return Math.min(Math.max(input, Math.min(range[0], range[1])), Math.max(range[0], range[1]))
    }

    // y is the pointer's y in the mouse area while pressed.
    function dragTo(y, fine) {
        var delta = (fine ? fineStep : step) * Math.round(mouseArea.anchorY - y)
        if (discreteValues.length === 0) {
            mouseArea.anchorY = y
            value = clamp(value + delta)
            return
        }
        var candidate = discreteValues[closestDiscreteIndex(clamp(value + delta))]
        if (candidate !== value) {
            value = candidate
            mouseArea.anchorY = y
        }
    }

    width: 22
    height: width

    // A default given at creation that equals the declared one notifies
    // nothing, so the knob takes its default here as well.
    Component.onCompleted: reset()
    onDefaultValueChanged: reset()

    Arc {
        objectName: "startMark"
        anchors.fill: parent
        startAngle: knob.startAngle - knob.markWidth
        range: knob.markWidth
        lineWidth: knob.valueArcLineWidth
        strokeStyle: Color.dividerLineColor
    }

    Arc {
        objectName: "endMark"
        anchors.fill: parent
        startAngle: knob.startAngle + knob.angleRange
        range: knob.markWidth
        lineWidth: knob.valueArcLineWidth
        strokeStyle: Color.dividerLineColor
    }

    Arc {
        objectName: "rangeArc"
        anchors.centerIn: parent
        width: knob.width - 2 * (knob.valueArcLineWidth - knob.rangeArcLineWidth)
        height: width
        startAngle: knob.startAngle
        range: knob.angleRange
        lineWidth: knob.rangeArcLineWidth
        strokeStyle: Color.dividerLineColor
    }

    Arc {
        objectName: "valueArc"
        anchors.fill: parent
        value: knob.normalize(knob.value)
        startAngle: knob.startAngle
        range: knob.angleRange
        lineWidth: knob.valueArcLineWidth
        strokeStyle: Qt.rgba(1, 1, 1, 0.8)
    }

    Text {
        id: labelText

        objectName: "knobLabel"
        anchors.horizontalCenter: parent.horizontalCenter
        y: knob.height / 2 + knob.labelVerticalOffset - height / 2
        text: mouseArea.containsMouse || mouseArea.pressed
              ? ValueFormat.displayText(knob.value, knob.fractionalDigits, knob.unit) : knob.label
        color: Color.transparentWhite055
        font.family: "PragmaticaTT"
        font.pixelSize: 11
        font.letterSpacing: 0.3
    }

    MouseArea {
        id: mouseArea

        property real anchorY: 0

        objectName: "knobMouseArea"
        anchors.fill: parent
        anchors.margins: -2
        hoverEnabled: true
        onPressed: anchorY = mouse.y
        onDoubleClicked: knob.reset()
        onPositionChanged: {
            if (pressed)
                knob.dragTo(mouse.y, mouse.modifiers & Qt.ShiftModifier)
        }
    }
}
