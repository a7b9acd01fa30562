import QtQuick 2.2
import "../Definitions"
import "../Widgets/Dialog" as Dialog

// Frame of every dialog: header, icon, message and one button, top to bottom.
// It grows with its message; without one it keeps the compact height.
Rectangle {
    id: singleButtonDialog

    property alias header: header
    property alias icon: icon
    property alias message: message
    property alias button: button

    signal buttonClicked()

    width: 300
    height: message.empty ? 159 : 175 + message.height
    radius: 5
    color: Color.mainBgColor

    Component.onCompleted: button.clicked.connect(buttonClicked)

    Dialog.Header {
        id: header
    }

    Dialog.Icon {
        id: icon

        anchors.top: header.bottom
        anchors.topMargin: 12
        anchors.horizontalCenter: parent.horizontalCenter
    }

    Dialog.Message {
        id: message

        anchors.top: icon.bottom
        anchors.topMargin: 21
        anchors.horizontalCenter: parent.horizontalCenter
    }

    Dialog.Button {
        id: button

        anchors.bottom: parent.bottom
        anchors.bottomMargin: 12
        anchors.horizontalCenter: parent.horizontalCenter
    }
}
