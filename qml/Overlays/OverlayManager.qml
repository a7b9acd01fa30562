import QtQuick 2.2
import "../Definitions"

// The window's modal layer: it dims the view and shows one dialog at a time.
// Hidden means no dialog exists; showing another dialog replaces the current
// one at once (there is no queue). The parts beneath are disabled by the main
// view while this layer is visible, so the dimming takes no input itself.
Item {
    id: overlay

    // Rates of stem rows 1 to 4 and the master, last handed to a sample-rate dialog.
    property var sampleRates: [0, 0, 0, 0, 0]

    function showDialog(component) {
        visible = true;
        dialog.component = component;
    }

    function hideDialog() {
        visible = false;
        dialog.component = null;
    }

    function showSampleRateMisMatch(rates) {
        sampleRates = rates;
        showDialog(sampleRateMisMatch);
    }

    function showSampleRateTooLow(rates) {
        sampleRates = rates;
        showDialog(sampleRateTooLow);
    }

    function showFileUnreadable() {
        showDialog(fileUnreadable);
    }

    function showMissingAudioFiles() {
        showDialog(missingAudioFiles);
    }

    function showExportSuccessful() {
        showDialog(exportSuccessful);
    }

    function showExportFailed() {
        showDialog(exportFailed);
    }

    function showAudioNotFound() {
        showDialog(audioNotFound);
    }

    function showAboutScreen() {
        showDialog(aboutScreen);
    }

    function showImageUnreadable() {
        showDialog(imageUnreadable);
    }

    anchors.fill: parent
    z: 2
    visible: false

    Component {
        id: sampleRateMisMatch

        SampleRateErrorDialog {
            sampleRates: overlay.sampleRates
            header.text.text: "Sample Rate Mis-Match"
            message.text.text: "All files need to share one sample rate.\nSome of the imported files do not match:"
            button.text: "CLOSE"
            onButtonClicked: overlay.hideDialog()
        }
    }

    Component {
        id: sampleRateTooLow

        SampleRateErrorDialog {
            sampleRates: overlay.sampleRates
            header.text.text: "Sample Rate Too Low"
            message.text.text: "The sample rate is too low.\nThe minimum sample rate is 44100 Hz:"
            button.text: "CLOSE"
            onButtonClicked: overlay.hideDialog()
        }
    }

    Component {
        id: fileUnreadable

        FailureDialog {
            header.text.text: "Unreadable Audio File"
            message.text.text: "Audio file(s) unreadable.\nPlease check your file(s) and try again."
            button.text: "CLOSE"
            onButtonClicked: overlay.hideDialog()
        }
    }

    Component {
        id: imageUnreadable

        FailureDialog {
            header.text.text: "Unreadable Image File"
            message.text.text: "Image file unreadable.\nPlease check your file and try again."
            button.text: "CLOSE"
            onButtonClicked: overlay.hideDialog()
        }
    }

    Component {
        id: missingAudioFiles

        FailureDialog {
            header.text.text: "Audio Files Are Missing"
            message.text.text: "The Stem file export requires 5 audio files.\nPlease provide the missing tracks."
            button.text: "CLOSE"
            onButtonClicked: overlay.hideDialog()
        }
    }

    Component {
        id: exportSuccessful

        SuccessDialog {
            header.text.text: "Export Successful"
            button.text: "OK"
            onButtonClicked: overlay.hideDialog()
        }
    }

    Component {
        id: exportFailed

        FailureDialog {
            header.text.text: "Export Failed"
            button.text: "CLOSE"
            onButtonClicked: overlay.hideDialog()
        }
    }

    Component {
        id: audioNotFound

        FailureDialog {
            header.text.text: "No Audio Output Found"
            message.text.text: "No available audio device found.\nPlease check your system settings."
            button.text: "CLOSE"
            onButtonClicked: overlay.hideDialog()
        }
    }

    Component {
        id: aboutScreen

        AboutScreen {
            onButtonClicked: overlay.hideDialog()
        }
    }

    Rectangle {
        id: dimming

        anchors.fill: parent
        color: Color.areaBgColor
        opacity: 0.75
    }

    Item {
        id: dialog

        property alias component: loader.sourceComponent

        objectName: "dialog"
        anchors.centerIn: parent
        z: 3
        width: loader.width
        height: loader.height

        Loader {
            id: loader

            objectName: "dialogLoader"
        }
    }
}
