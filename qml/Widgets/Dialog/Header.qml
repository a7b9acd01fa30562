import QtQuick 2.2
import QtGraphicalEffects 1.0
import "../../Definitions"

// Title strip of a dialog: only its top corners are curved, and it casts a
// soft shadow onto the dialog body below it.
Item {
    id: header

    property alias text: title

    width: parent ? parent.width : 0
    height: 40
    anchors.top: parent ? parent.top : undefined
    anchors.left: parent ? parent.left : undefined

    Rectangle {
        id: lowerStrip

        width: parent.width
        height: 20
        anchors.bottom: parent.bottom
        color: Color.headerBgColor
    }

    // Stacked under the curved strip so the blur that spreads upwards stays
    // hidden behind it; only the edge below the header shows.
    DropShadow {
        anchors.fill: lowerStrip
        source: lowerStrip
        verticalOffset: 1
        radius: 4
        samples: 32
        spread: 0.1
        color: Color.transparentBlack03
        transparentBorder: true
        cached: false
    }

    Rectangle {
        id: upperStrip

        width: parent.width
        height: 25
        radius: 5
        color: Color.headerBgColor
    }

    Text {
        id: title

        anchors.top: parent.top
        anchors.topMargin: 9
        anchors.horizontalCenter: parent.horizontalCenter
        font.family: "PragmaticaTT"
        font.pixelSize: 16
        color: Qt.rgba(1, 1, 1, 0.7)
    }
}
