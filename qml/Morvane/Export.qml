import QtQuick 2.2
import QtQuick.Dialogs 1.2
import morvane 1.0
import "../Definitions"
import "../Overlays"
import "../Scripts/filehandling.js" as FileHandling

// The EXPORT button and the whole export: the files check, the save dialog,
// the overwrite question, the stem tool run with its progress dialog, the log
// and the final dialog.
//
// idle -> (click, five files loaded) save dialog -> (accepted; an existing
// output asks first) tool running, progress shown -> (tool ended; log written
// unless it succeeded) one second later the final dialog -> idle.
// Success is only the launcher's own verdict (`succeeded`), never the progress.
Rectangle {
    id: exportButton

    // The overlay manager, as set by the main view; the code uses the id
    // `overlayManager` itself.
    property var overlay
    property string mixdownPath: ""
    property var stemPaths: ["", "", "", ""]

    function osx() {
        return Qt.platform.os === "osx";
    }

    // Opens in the folder of `filePath` (or of the file last proposed). Set on
    // every opening: the stock dialog overwrites its folder while browsing.
    function showExportDialog(filePath) {
        if (exportDialog.visible)
            return;
        if (filePath !== undefined)
            exportDialog.filePath = filePath;
        exportDialog.folder = startFolder(exportDialog.filePath);
        exportDialog.open();
    }

    function startFolder(filePath) {
        return osx() ? FileHandling.removeExtension(filePath) + ".stem.mp4" : FileHandling.folder(filePath);
    }

    function showOverwriteDialog() {
        if (!overwriteDialog.visible)
            overwriteDialog.open();
    }

    function startExport() {
        if (stemArea.sampleRates().indexOf(0) !== -1) {
            overlayManager.showMissingAudioFiles();
            return;
        }
        showExportDialog(stemArea.masterUrl);
    }

    // The save dialog's acceptance. Whatever name was typed, the output ends in
    // ".stem.mp4", and an existing file is only replaced after our own question
    // (Qt's own save dialog asks nothing).
    function outputChosen(url) {
        var filePath = FileHandling.endsWith(url, ".stem.mp4") ? url : FileHandling.removeExtension(url) + ".stem.mp4";
        exportDialog.filePath = filePath;
        if (fileUtils.urlExists(filePath))
            showOverwriteDialog();
        else
            exportStemFile(filePath);
    }

    function exportStemFile(path) {
        console.log("Export stem to: " + path);
        if (!FileHandling.exportStemFile(path, stemArea.pathSequence(), tagEditArea.trackMetadata, exporter, stemArea))
            overlayManager.showExportFailed();
    }

    function toolEnded() {
        if (!exporter.succeeded) {
            // A tool that never started printed nothing; the launcher says why.
            var log = exporter.errorText !== "" ? exporter.errorText + "\n" + exporter.output : exporter.output;
            if (exporter.logFilePath !== "")
                exporter.writeFile(exporter.logFilePath, log);
            else
                console.log(log);
        }
        hideProgressShowFinalDialogTimer.start();
    }

    width: 88
    height: 32
    radius: 3
    color: Qt.rgba(1, 1, 1, 0.18)

    Text {
        anchors.centerIn: parent
        text: "EXPORT"
        font.family: "PragmaticaTT"
        font.pixelSize: 14
        font.letterSpacing: 0.3
        color: Color.transparentWhite055
    }

    MouseArea {
        id: exportMouseArea

        objectName: "exportMouseArea"
        anchors.fill: parent
        onClicked: exportButton.startExport()
    }

    ScriptLauncher {
        id: exporter

        // Where the log of the current export goes.
        property string logFilePath: ""
        // How many times `running` was reported true in this run (starting,
        // then running): the progress dialog shows at the first.
        property int runningReports: 0

        objectName: "exporter"

        onRunningChanged: {
            if (running) {
                runningReports += 1;
                if (runningReports === 1)
                    overlayManager.showDialog(progressDialog);
            } else {
                exportButton.toolEnded();
                runningReports = 0;
            }
        }
    }

    FileUtils {
        id: fileUtils
    }

    FileDialog {
        id: exportDialog

        // The output file URL last proposed or chosen.
        property string filePath: ""

        objectName: "exportDialog"
        title: "Export stem file"
        selectExisting: false
        selectFolder: false
        selectMultiple: false
        nameFilters: exportButton.osx() ? ["Mp4 file (*.mp4)"] : ["Stem file (*.stem.mp4)"]
        onAccepted: exportButton.outputChosen(fileUrl.toString())
    }

    MessageDialog {
        id: overwriteDialog

        objectName: "overwriteDialog"
        title: "Overwrite?"
        icon: StandardIcon.Question
        text: "The stem file already exists. Replace?"
        standardButtons: StandardButton.Cancel | StandardButton.Yes
        onYes: exportButton.exportStemFile(exportDialog.filePath)
        onRejected: exportButton.showExportDialog()
    }

    Component {
        id: progressDialog

        ProgressDialog {
            objectName: "progressDialog"
            onButtonClicked: exporter.cancelScript()
        }
    }

    Timer {
        id: hideProgressShowFinalDialogTimer

        property int exportStepsDone: exporter.progressDone
        property int exportStepsTotal: exporter.progressTotal

        objectName: "finalDialogTimer"
        interval: 1000
        repeat: false
        running: false
        onTriggered: {
            overlayManager.hideDialog();
            if (exporter.succeeded)
                overlayManager.showExportSuccessful();
            else
                overlayManager.showExportFailed();
        }
    }
}
