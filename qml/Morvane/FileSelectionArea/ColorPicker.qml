import QtQuick 2.2
import QtGraphicalEffects 1.0
import "./../../Definitions"

// A 4 × 4 grid of the stem palette; a click on a swatch picks its scheme and
// hides the picker.
Item {
    id: colorPicker

    property int pickedIndex: 0
    readonly property color pickedColor: Color.palette_i(pickedIndex).mainColor
    readonly property int outer_margin: 20

    width: grid.width + outer_margin
    height: grid.height + outer_margin
    visible: false
    z: 20

    // Drawn only through its shadow below.
    Rectangle {
        id: background

        anchors.fill: parent
        visible: false
        color: Color.mainBgColor
        border.width: 1
        border.color: Color.grayValue
        radius: 5
    }

    DropShadow {
        anchors.fill: background
        source: background
        radius: 20
        samples: 32
        spread: 0.4
        color: "#80000000"
        transparentBorder: true
        smooth: true
        cached: false
    }

    // Keeps presses between the swatches from reaching the rows underneath.
    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.AllButtons
    }

    Grid {
        id: grid

        anchors.centerIn: parent
        columns: 4
        spacing: 0

        Repeater {
            model: 16

            Rectangle {
                objectName: "colorCell" + index
                width: 24
                height: 24
                radius: width / 2
                color: index === colorPicker.pickedIndex ? "white" : Color.grayValue

                Rectangle {
                    id: middleCircle

                    anchors.centerIn: parent
                    width: 20
                    height: 20
                    radius: width / 2
                    color: Color.grayValue

                    Rectangle {
                        anchors.centerIn: parent
                        width: 16
                        height: 16
                        radius: width / 2
                        color: Color.palette_i(index).mainColor
                    }

                    MouseArea {
                        anchors.fill: parent
                        onClicked: {
                            colorPicker.pickedIndex = index
                            colorPicker.visible = false
                        }
                    }
                }
            }
        }
    }
}
