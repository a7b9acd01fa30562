import QtQuick 2.2
import "../Definitions"
import "../Widgets" as Widgets

// The strip between the master row and the dynamics panel: which deck is heard
// (stem mix or master file), play/pause, and the play position. It only shows
// and requests; the stem area ties these properties to the engine's transport.
Rectangle {
    id: transportPanel

    // The play state shown and requested; the stem area writes the engine's
    // reports back into it, so the button follows the engine.
    property bool playing: false
    // Bound by the stem area to the transport's `loaded`.
    property bool playEnabled: false
    property alias normalizedPos: positionBar.value
    property alias normalizedSeekPos: positionBar.seekValue
    // The switch's top position is "Stem Mix".
    readonly property bool masterSelected: !previewToggle.value

    function reset() {
        previewToggle.value = true;
    }

    function togglePlaying() {
        if (playEnabled)
            playing = !playing;
    }

    height: 40
    radius: 3
    color: Color.innerAreaBgColor

    Widgets.ToggleButton {
        id: previewToggle

        objectName: "previewToggle"
        x: 16
        width: 10
        height: 22
        anchors.verticalCenter: parent.verticalCenter
        value: true
        grooveColor: Color.stemAreaButtonBgColor
        handleColor: Qt.rgba(0.7, 0.7, 0.7, 1)
    }

    Text {
        id: stemMixLabel

        objectName: "stemMixLabel"
        anchors.left: previewToggle.right
        anchors.leftMargin: 7
        y: 6
        text: "Stem Mix"
        font.family: "PragmaticaTT"
        font.pixelSize: 11
        color: Color.transparentWhite07
        opacity: transportPanel.masterSelected ? 0.4 : 1.0

        MouseArea {
            anchors.fill: parent
            anchors.margins: -5
            onPressed: previewToggle.value = !previewToggle.value
        }
    }

    Text {
        id: masterFileLabel

        objectName: "masterFileLabel"
        anchors.left: stemMixLabel.left
        anchors.top: stemMixLabel.bottom
        text: "Master File"
        font.family: "PragmaticaTT"
        font.pixelSize: 11
        color: Color.transparentWhite07
        opacity: transportPanel.masterSelected ? 1.0 : 0.4

        MouseArea {
            anchors.fill: parent
            anchors.margins: -5
            onPressed: previewToggle.value = !previewToggle.value
        }
    }

    Widgets.PlayButton {
        id: playButton

        objectName: "playButton"
        x: 156
        width: 24
        height: 24
        anchors.verticalCenter: parent.verticalCenter
        isPlaying: transportPanel.playing
        onClicked: transportPanel.togglePlaying()
    }

    Widgets.TransportBar {
        id: positionBar

        objectName: "positionBar"
        x: 200
        width: parent.width - x - appMargins
        height: 20
        anchors.verticalCenter: parent.verticalCenter
        enabled: transportPanel.playEnabled
    }
}
