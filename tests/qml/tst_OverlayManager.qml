import QtQuick 2.2
import QtTest 1.0
import "qrc:/qml/Overlays"

// The overlay shows one dialog at a time over a dimmed view, replaces it when
// another message arrives, and leaves nothing behind once closed.
TestCase {
    id: testCase

    function loader() {
        return findChild(overlayManager, "dialogLoader");
    }

    function cleanup() {
        overlayManager.hideDialog();
        beneath.clicks = 0;
    }

    function showAll_data() {
        return [
            { tag: "sampleRateMisMatch", show: function() { overlayManager.showSampleRateMisMatch([44100, 0, 0, 0, 0]); } },
            { tag: "sampleRateTooLow", show: function() { overlayManager.showSampleRateTooLow([22050, 0, 0, 0, 0]); } },
            { tag: "fileUnreadable", show: function() { overlayManager.showFileUnreadable(); } },
            { tag: "imageUnreadable", show: function() { overlayManager.showImageUnreadable(); } },
            { tag: "missingAudioFiles", show: function() { overlayManager.showMissingAudioFiles(); } },
            { tag: "exportSuccessful", show: function() { overlayManager.showExportSuccessful(); } },
            { tag: "exportFailed", show: function() { overlayManager.showExportFailed(); } },
            { tag: "audioNotFound", show: function() { overlayManager.showAudioNotFound(); } },
            { tag: "progress", show: function() { overlayManager.showDialog(Qt.createComponent("qrc:/qml/Overlays/ProgressDialog.qml")); } }
        ];
    }

    function test_startsHidden() {
        var fresh = createTemporaryObject(overlayComponent, view);
        verify(!fresh.visible);
        compare(findChild(fresh, "dialogLoader").item, null);
        compare(fresh.sampleRates, [0, 0, 0, 0, 0]);
        compare(fresh.z, 2);
        compare(fresh.width, view.width);
        compare(fresh.height, view.height);
    }

    function test_showCentresOneDialog_data() {
        return showAll_data();
    }

    function test_showCentresOneDialog(data) {
        data.show();
        verify(overlayManager.visible);
        var dialog = loader().item;
        verify(dialog !== null);
        var frame = findChild(overlayManager, "dialog");
        compare(frame.width, dialog.width);
        compare(frame.height, dialog.height);
        // Centred, and kept on whole pixels so the texts stay sharp.
        compare(frame.x, Math.floor((overlayManager.width - dialog.width) / 2));
        compare(frame.y, Math.floor((overlayManager.height - dialog.height) / 2));
        verify(frame.z > 0, "the dialog sits above the dimming");
    }

    // Every dialog closes with a real click on its button, and then neither
    // the overlay nor any dialog remains.
    function test_buttonClickCloses_data() {
        return showAll_data().slice(0, 8);
    }

    function test_buttonClickCloses(data) {
        data.show();
        var dialog = loader().item;
        mouseClick(dialog.button);
        verify(!overlayManager.visible);
        compare(loader().item, null);
        compare(loader().children.length, 0);
        compare(beneath.clicks, 0);
    }

    function test_secondReplacesFirst() {
        overlayManager.showFileUnreadable();
        var first = loader().item;
        overlayManager.showExportFailed();
        var second = loader().item;
        verify(second !== first);
        compare(second.header.text.text, "Export Failed");
        compare(loader().children.length, 1);
        // The replaced dialog is gone from the scene: clicking the one button
        // left closes everything.
        mouseClick(second.button);
        verify(!overlayManager.visible);
        compare(loader().children.length, 0);
    }

    function test_sameMessageTwiceStaysOne() {
        overlayManager.showFileUnreadable();
        overlayManager.showFileUnreadable();
        compare(loader().children.length, 1);
        mouseClick(loader().item.button);
        compare(loader().item, null);
    }

    function test_newerRatesReachTheOpenTable() {
        overlayManager.showSampleRateMisMatch([44100, 48000, 44100, 44100, 44100]);
        overlayManager.showSampleRateTooLow([44100, 0, 8000, 44100, 44100]);
        compare(overlayManager.sampleRates, [44100, 0, 8000, 44100, 44100]);
        var dialog = loader().item;
        compare(dialog.header.text.text, "Sample Rate Too Low");
        compare(findChild(dialog, "rateLines").text.text, "44100 Hz\n\n8000 Hz\n44100 Hz\n44100 Hz");
        overlayManager.showSampleRateMisMatch([48000, 48000, 48000, 48000, 44100]);
        compare(findChild(loader().item, "rateLines").text.text,
                "48000 Hz\n48000 Hz\n48000 Hz\n48000 Hz\n44100 Hz");
    }

    function test_aboutScreenClosesOnAnyClick_data() {
        return [
            { tag: "top left", x: 2, y: 2 },
            { tag: "on the version", x: 25, y: 30 },
            { tag: "bottom right", x: 480, y: 336 }
        ];
    }

    function test_aboutScreenClosesOnAnyClick(data) {
        overlayManager.showAboutScreen();
        var about = loader().item;
        compare(about.width, 482);
        mouseClick(about, data.x, data.y);
        verify(!overlayManager.visible);
        compare(loader().item, null);
    }

    function test_dimmingTakesNoInput() {
        overlayManager.showExportFailed();
        // A click on the dimmed part beside the dialog neither closes the
        // dialog nor is swallowed; the main view disables what lies beneath.
        mouseClick(view, 10, 10);
        verify(overlayManager.visible);
        verify(loader().item !== null);
        compare(beneath.clicks, 1);
    }

    function test_hideWithoutDialog() {
        overlayManager.hideDialog();
        verify(!overlayManager.visible);
        compare(loader().item, null);
    }

    name: "OverlayManager"
    when: windowShown
    // TestCase hides itself; the items must be shown to take real clicks and grabs.
    visible: true
    width: 800
    height: 646

    QtObject {
        id: exporter

        property int progressDone: 0
        property int progressTotal: 10
    }

    Item {
        id: view

        anchors.fill: parent

        MouseArea {
            id: beneath

            property int clicks: 0

            anchors.fill: parent
            onClicked: ++clicks
        }

        OverlayManager {
            id: overlayManager
        }
    }

    Component {
        id: overlayComponent

        OverlayManager {}
    }
}
