import QtQuick 2.2
import "qrc:/qml/Overlays"

// Every dialog of the overlay, the about screen and the export progress at a
// few stages, each over a busy backdrop so the dimming shows.
Item {
    id: scene

    readonly property var shots: [
        { name: "sampleRateMisMatch", show: function() { overlayManager.showSampleRateMisMatch([44100, 0, 48000, 44100, 44100]); } },
        { name: "sampleRateTooLow", show: function() { overlayManager.showSampleRateTooLow([22050, 44100, 44100, 44100, 8000]); } },
        { name: "fileUnreadable", show: function() { overlayManager.showFileUnreadable(); } },
        { name: "imageUnreadable", show: function() { overlayManager.showImageUnreadable(); } },
        { name: "missingAudioFiles", show: function() { overlayManager.showMissingAudioFiles(); } },
        { name: "exportSuccessful", show: function() { overlayManager.showExportSuccessful(); } },
        { name: "exportFailed", show: function() { overlayManager.showExportFailed(); } },
        { name: "audioNotFound", show: function() { overlayManager.showAudioNotFound(); } },
        { name: "about", show: function() { overlayManager.showAboutScreen(); } },
        { name: "progress-0of10", show: function() { showProgress(0, 10); holdProgress(); } },
        { name: "progress-4of10", show: function() { showProgress(4, 10); } },
        { name: "progress-99of100", show: function() { showProgress(99, 100); } },
        { name: "progress-10of10", show: function() { showProgress(10, 10); } }
    ]
    property int shotCount: shots.length

    function showProgress(done, total) {
        exporter.progressTotal = total;
        exporter.progressDone = 0;
        overlayManager.showDialog(Qt.createComponent("qrc:/qml/Overlays/ProgressDialog.qml"));
        exporter.progressDone = done;
    }

    // Stops the creep so the picture shows the reported value itself.
    function holdProgress() {
        findBar(overlayManager).running = false;
        var done = exporter.progressDone;
        exporter.progressDone = done + 1;
        exporter.progressDone = done;
    }

    function findBar(item) {
        if (item.objectName === "progressBar")
            return item;
        for (var i = 0; i < item.children.length; ++i) {
            var found = findBar(item.children[i]);
            if (found)
                return found;
        }
        return null;
    }

    function prepareShot(i) {
        overlayManager.hideDialog();
        shots[i].show();
        return shots[i].name;
    }

    width: 560
    height: 420

    QtObject {
        id: exporter

        property int progressDone: 0
        property int progressTotal: 10
    }

    Rectangle {
        anchors.fill: parent
        color: "#3b3b3e"

        Repeater {
            model: 8

            Rectangle {
                x: 10 + index * 68
                y: 20 + (index % 3) * 40
                width: 60
                height: 360 - (index % 3) * 40
                radius: 3
                color: ["#fd4a4a", "#ffff00", "#00e8e8", "#ad65ff"][index % 4]
            }
        }
    }

    OverlayManager {
        id: overlayManager
    }
}
