import QtQuick 2.2
import "./../../Definitions"
import "./../../Widgets" as Widgets

// The dB scale behind the mastering meters: 7 dotted lines for -40 to +20 dB
// in steps of 10, spread over the full width so that they meet the meters'
// 0..1 scale (0 dB at two thirds).
Item {
    id: meterScale

    property real lineHeight: 70
    property bool showLabels: false
    readonly property real lineSpacing: (width - 7) / 6

    height: lineHeight

    Repeater {
        model: 7

        Item {
            readonly property int decibels: (index - 4) * 10
            readonly property color tint: decibels === 0 ? Color.transparentWhite055 : Color.transparentWhite03

            x: index * (meterScale.lineSpacing + 1)
            width: 1
            height: meterScale.lineHeight

            Widgets.Line {
                width: 1
                height: meterScale.lineHeight
                dotSize: 1
                spaceSize: 2
                color: parent.tint
            }

            Text {
                id: number

                anchors.horizontalCenter: parent.horizontalCenter
                y: meterScale.lineHeight + 3
                visible: meterScale.showLabels
                text: Math.abs(parent.decibels)
                font.family: "PragmaticaTT"
                font.pixelSize: 9
                color: parent.tint
            }

            Text {
                anchors.right: number.left
                y: number.y
                visible: meterScale.showLabels && parent.decibels < 0
                text: "-"
                font.family: "PragmaticaTT"
                font.pixelSize: 9
                color: Color.transparentWhite03
            }
        }
    }
}
