import QtQuick 2.2
import QtQuick.Controls 1.2
import QtQuick.Controls.Styles 1.2
import morvane 1.0
import "./../../Definitions"

// The preset selector. `presetPicked` is emitted for every pick the user
// makes, from the popup, the keyboard or the wheel, and never when the program
// sets `currentIndex`.
ComboBox {
    id: presetSelection

    signal presetPicked(int index)

    width: 80
    height: 26
    activeFocusOnPress: true
    currentIndex: 0
    model: ["Punchy", "Crisp", "Flat", "Custom"]
    style: ComboBoxStyle {
        background: Item {}
        label: Text {
            anchors.verticalCenter: parent.verticalCenter
            anchors.verticalCenterOffset: -2
            text: control.currentText
            horizontalAlignment: Text.AlignLeft
            verticalAlignment: Text.AlignVCenter
            font.family: "PragmaticaTT"
            font.pixelSize: 11
            font.letterSpacing: 0.3
            color: Color.transparentWhite055
        }
    }

    // Keyboard and wheel picks report themselves through `activated`.
    onActivated: presetPicked(index)

    // A pick from the popup is taken here instead of through `activated`: the
    // stock signal stays silent when the user picks the item already shown
    // ("Custom" after the expert view turned the selection into it), and the
    // index it leaves behind would make a later programmatic change of
    // `currentIndex` to that item look like a pick. Clearing it keeps both out.
    Connections {
        target: presetSelection.__popup
        function onTriggeredIndexChanged() {
            var picked = presetSelection.__popup.triggeredIndex
            if (picked < 0)
                return
            presetSelection.__popup.triggeredIndex = -1
            presetSelection.currentIndex = picked
            presetSelection.presetPicked(picked)
        }
    }

    Item {
        x: 68
        y: 8
        width: 5
        height: 4

        Polygon {
            points: [Qt.point(0, 0), Qt.point(5, 0), Qt.point(2.5, 4)]
            color: "white"
            opacity: 0.4
            antialiasing: true
        }
    }
}
