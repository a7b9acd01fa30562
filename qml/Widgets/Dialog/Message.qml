import QtQuick 2.2

// A dialog's message. It takes the size of its text unless a width is set, in
// which case the text wraps inside it.
Item {
    id: message

    property alias text: textItem
    readonly property bool empty: textItem.text === ""

    // A wrapping text reports the sum of its lines as its natural width, so the
    // unwrapped width comes from a copy that does not wrap.
    implicitWidth: Math.ceil(naturalSize.implicitWidth)
    implicitHeight: textItem.implicitHeight
    width: implicitWidth
    height: implicitHeight

    Text {
        id: textItem

        anchors.fill: parent
        wrapMode: Text.WordWrap
        horizontalAlignment: Text.AlignHCenter
        lineHeightMode: Text.FixedHeight
        lineHeight: 17
        color: Qt.rgba(1, 1, 1, 0.8)
        font.family: "PragmaticaTT"
        font.pixelSize: 14
    }

    Text {
        id: naturalSize

        visible: false
        text: textItem.text
        textFormat: textItem.textFormat
        font: textItem.font
    }
}
