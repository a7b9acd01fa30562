import QtQuick 2.2
import QtGraphicalEffects 1.0
import "../Definitions"
import "valueformat.js" as ValueFormat

// Horizontal fader. Dragging puts the handle's centre under the pointer; with
// Shift the value moves a tenth as fast, counted from where the pointer was
// when Shift went down or up. Two presses within 300 ms, the first on the
// handle, reset it.
Item {
    id: slider

    property alias handleStyle: handle.sourceComponent
    property alias grooveStyle: groove.sourceComponent
    property alias currentPixelPos: handle.x
    property var range: [0.0, 1.0]
    property string unit: ""
    property real distance: Math.abs(range[1] - range[0])
    property real defaultValue: 0
    property real value: 0
    property string displayValue: ValueFormat.displayText(value, fractionalDigits, unit)
    property int fractionalDigits: 1
    property bool mouseAction: handleHover.containsMouse || mouseArea.pressed
    property real coarseStep: 1.0
    property real fineStep: coarseStep / 10
    property real currentStep: mouseArea.shiftHeld ? fineStep : coarseStep

    // The pointer's x changed while pressed (the value has been updated).
    signal mouseX()

    function reset() {
        value = defaultValue
    }

    function valueToHandlePos(input) {
        if (distance === 0)
            return 0
        return (input - range[0]) * width / distance - handle.width / 2
    }

    // The value whose position is under the centre of a handle at `pos`,
    // without regard to Shift.
    function positionToValue(pos) {
        if (width === 0)
            return 0
        var result = (pos + handle.width / 2) * distance / width + range[0]
        return Math.min(Math.max(result, Math.min(range[0], range[1])), Math.max(range[0], range[1]))
    }

    // With Shift the handle travels currentStep times the pointer's way from
    // the anchor of this press.
    function handlePosToValue(pos) {
        if (width === 0)
            return 0
        var anchor = mouseArea.anchorX
        return positionToValue(anchor - (anchor - pos) * currentStep)
    }

    function isXOnHandle(x) {
        var left = handle.x + handle.width / 2
        return x > left && x < left + handle.width
    }

    function placeHandle() {
        handle.x = valueToHandlePos(value)
    }

    implicitHeight: 12

    Component.onCompleted: {
        reset()
        placeHandle()
    }
    onDefaultValueChanged: reset()
    onValueChanged: placeHandle()
    onRangeChanged: placeHandle()
    // A new width keeps the value's place on the scale; the value is read
    // back from there (clamped to the range). Shift plays no part in this.
    onWidthChanged: {
        placeHandle()
        if (width > 0)
            value = positionToValue(handle.x)
    }

    Component {
        id: defaultGroove

        Rectangle {
            width: slider.width + 1
            height: 1
            color: Color.sliderGrooveColor
        }
    }

    Component {
        id: defaultHandle

        Item {
            width: 12
            height: 12
            // Two pixels above centre: the handle's point reaches over the groove.
            y: handle.y - 2

            Image {
                id: handleImage

                objectName: "handleImage"
                anchors.centerIn: parent
                source: "../../images/fader_handle.svg"
                visible: false
            }

            ColorOverlay {
                objectName: "handleOverlay"
                anchors.fill: handleImage
                source: handleImage
                color: Color.sliderHandleColor
            }
        }
    }

    Loader {
        id: groove

        objectName: "groove"
        anchors.verticalCenter: parent.verticalCenter
        sourceComponent: defaultGroove
    }

    Loader {
        id: handle

        objectName: "handle"
        y: (slider.height - height) / 2
        sourceComponent: defaultHandle

        MouseArea {
            id: handleHover

            anchors.fill: parent
            acceptedButtons: Qt.NoButton
            hoverEnabled: true
        }
    }

    MouseArea {
        id: mouseArea

        property real anchorX: 0
        property bool shiftHeld: false
        property int clickCount: 0
        property bool firstPressOnHandle: false
        property bool resetInPress: false
        property real lastX: 0

        // The handle x that centres the handle under a pointer at mouse-area x.
        function handlePos(x) {
            return mouseArea.x + x - handle.width / 2
        }

        objectName: "sliderMouseArea"
        anchors.centerIn: parent
        width: slider.width + handle.width
        height: slider.height

        onPressed: {
            lastX = mouse.x
            anchorX = handlePos(mouse.x)
            shiftHeld = (mouse.modifiers & Qt.ShiftModifier) !== 0
            clickCount += 1
            if (clickCount === 2 && firstPressOnHandle) {
                slider.reset()
                firstPressOnHandle = false
                resetInPress = true
            } else {
                clickTimer.restart()
                firstPressOnHandle = slider.isXOnHandle(mouse.x)
                resetInPress = false
            }
        }
        onPositionChanged: {
            var xChanged = mouse.x !== lastX
            lastX = mouse.x
            if (!resetInPress) {
                var shift = (mouse.modifiers & Qt.ShiftModifier) !== 0
                if (shift !== shiftHeld) {
                    shiftHeld = shift
                    anchorX = handlePos(mouse.x)
                }
                if (xChanged)
                    slider.value = slider.handlePosToValue(handlePos(mouse.x))
            }
            if (xChanged)
                slider.mouseX()
        }

        Timer {
            id: clickTimer

            interval: 300
            onTriggered: mouseArea.clickCount = 0
        }
    }
}
