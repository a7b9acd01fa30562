import QtQuick 2.2

// Text style of the about screen.
Text {
    anchors.fill: parent
    wrapMode: Text.WordWrap
    color: Qt.rgba(1, 1, 1, 0.9)
    font.pixelSize: 11
    font.family: "Pragmatica"
    lineHeightMode: Text.FixedHeight
    lineHeight: 15
    text: ""
}
