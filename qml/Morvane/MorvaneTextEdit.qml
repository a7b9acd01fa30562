import QtQuick 2.2
import QtQuick.Controls 1.3
import QtQuick.Controls.Styles 1.3
import "../Definitions"

// One labelled tag field: a right-aligned label that ends just left of a
// single-line edit. The label may reach left beyond the field's own edge; the
// field's x places the edit, not the label.
Rectangle {
    id: root

    property alias outText: edit.text
    property alias textInField: label.text
    property alias validator: edit.validator
    property alias placeholderText: edit.placeholderText
    // Whether Tab can move into the edit; a field the area hides is passed
    // over, so nothing is typed where the user cannot see it.
    property alias reachableByTab: edit.activeFocusOnTab
    // Where the edit starts; the label ends appMargins/4 left of it.
    property int editFieldMargin: 100

    color: "transparent"
    radius: 2

    Text {
        id: label

        objectName: "label"
        anchors.right: edit.left
        anchors.rightMargin: appMargins / 4
        height: root.height
        horizontalAlignment: Text.AlignRight
        verticalAlignment: Text.AlignVCenter
        color: Color.metaDataTextDark
        font.family: "PragmaticaTT"
        font.pixelSize: 12
    }

    TextField {
        id: edit

        objectName: "edit"
        anchors.fill: parent
        anchors.leftMargin: root.editFieldMargin
        verticalAlignment: TextInput.AlignVCenter
        selectByMouse: true
        clip: true
        font.pixelSize: 12
        font.letterSpacing: 0.3
        style: TextFieldStyle {
            textColor: Color.transparentWhite055
            background: Item {}
        }
    }
}
