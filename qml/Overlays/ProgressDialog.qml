import QtQuick 2.2
import QtQuick.Controls 1.2
import QtQuick.Controls.Styles 1.2
import "../Definitions"
import "../Widgets" as Widgets
import "dialogtext.js" as DialogText

// Export progress. The bar follows the export launcher, which the export
// button declares with the id `exporter`.
SingleButtonDialog {
    id: progressDialog

    width: 300
    height: 200
    header.text.text: "Exporting"
    button.text: "CANCEL"

    Text {
        id: percentage

        objectName: "percentage"
        anchors.top: parent.top
        anchors.topMargin: 64
        anchors.horizontalCenter: parent.horizontalCenter
        text: DialogText.progressPercent(progressBar.smoothValue, progressBar.maximumValue) + "%"
        font.family: "PragmaticaTT"
        font.pixelSize: 37
        color: Qt.rgba(1, 1, 1, 0.6)
    }

    Widgets.SmoothProgressBar {
        id: progressBar

        objectName: "progressBar"
        width: 255
        height: 4
        anchors.top: percentage.bottom
        anchors.topMargin: 16
        anchors.horizontalCenter: parent.horizontalCenter
        value: exporter.progressDone
        minimumValue: 0
        maximumValue: exporter.progressTotal
        style: ProgressBarStyle {
            background: Item {
                Rectangle {
                    width: parent.width
                    height: 2
                    anchors.verticalCenter: parent.verticalCenter
                    color: Color.black
                }
            }
            progress: Rectangle {
                color: Color.mediumGray
            }
        }
    }
}
