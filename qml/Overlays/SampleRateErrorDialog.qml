import QtQuick 2.2
import "../Widgets/Dialog" as Dialog
import "dialogtext.js" as DialogText

// Failure dialog with a table of the rates of the five files beneath its
// message, one row per stem and the master.
FailureDialog {
    id: sampleRateErrorDialog

    property var sampleRates: [-1, -1, -1, -1, -1]
    property int messageTopMargin: 10
    property int messageWidth: 140

    width: 304
    height: 304

    Dialog.Message {
        id: rowLabels

        objectName: "rowLabels"
        width: sampleRateErrorDialog.messageWidth / 2
        anchors.top: sampleRateErrorDialog.message.bottom
        anchors.topMargin: sampleRateErrorDialog.messageTopMargin
        anchors.bottom: parent.bottom
        anchors.right: parent.horizontalCenter
        text.horizontalAlignment: Text.AlignLeft
        text.text: "Stem 1:\nStem 2:\nStem 3:\nStem 4:\nMaster:"
    }

    Dialog.Message {
        id: rateLines

        objectName: "rateLines"
        width: sampleRateErrorDialog.messageWidth / 2
        anchors.top: sampleRateErrorDialog.message.bottom
        anchors.topMargin: sampleRateErrorDialog.messageTopMargin
        anchors.bottom: parent.bottom
        anchors.left: parent.horizontalCenter
        text.horizontalAlignment: Text.AlignRight
        text.text: DialogText.sampleRateLines(sampleRateErrorDialog.sampleRates, 5)
    }
}
