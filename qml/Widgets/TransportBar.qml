import QtQuick 2.2
import "../Definitions"

// Play-position bar: shows `value` (0..1) and reports where the user drags
// to in `seekValue`. The played part is the thicker bar left of the handle.
Item {
    id: transportBar

    property bool onHandle: false
    property alias value: slider.value
    property real seekValue: 0.0

    Slider {
        id: slider

        objectName: "transportSlider"
        anchors.fill: parent
        grooveStyle: Item {
            width: slider.width + 1
            height: 6

            Rectangle {
                objectName: "playedBar"
                anchors.verticalCenter: parent.verticalCenter
                width: Math.max(0, slider.currentPixelPos - 2)
                height: 4
                color: Color.sliderGrooveColor
            }

            Rectangle {
                objectName: "remainingBar"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                width: Math.max(0, slider.width - slider.currentPixelPos - 4)
                height: 2
                color: Color.sliderGrooveColor
            }
        }
        handleStyle: Rectangle {
            width: 2
            height: 12
            color: Color.handleColor
        }
        onMouseX: transportBar.seekValue = value
    }
}
