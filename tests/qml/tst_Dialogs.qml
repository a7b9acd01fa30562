import QtQuick 2.2
import QtTest 1.0
import "qrc:/qml/Overlays"

// Content and layout of every dialog the overlay manager shows, the sample-rate
// table, the export's progress dialog and the about screen.
TestCase {
    id: testCase

    // Loaded on demand so that the other dialogs are tested even while the
    // progress dialog cannot load.
    function createProgressDialog() {
        var component = Qt.createComponent("qrc:/qml/Overlays/ProgressDialog.qml");
        compare(component.status, Component.Ready, component.errorString());
        var dialog = createTemporaryObject(component, view);
        verify(dialog !== null, "the progress dialog loads");
        return dialog;
    }

    function shownDialog() {
        var loader = findChild(overlayManager, "dialogLoader");
        verify(loader !== null, "the overlay has a dialog loader");
        return loader.item;
    }

    function cleanup() {
        overlayManager.hideDialog();
        exporter.progressDone = 0;
        exporter.progressTotal = 10;
    }

    function test_dialogContent_data() {
        var audio = "Audio file(s) unreadable.\nPlease check your file(s) and try again.";
        return [
            { tag: "sampleRateMisMatch", show: "showSampleRateMisMatch", header: "Sample Rate Mis-Match",
              message: "All files need to share one sample rate.\nSome of the imported files do not match:",
              button: "CLOSE", icon: "failure", width: 304, height: 304 },
            { tag: "sampleRateTooLow", show: "showSampleRateTooLow", header: "Sample Rate Too Low",
              message: "The sample rate is too low.\nThe minimum sample rate is 44100 Hz:",
              button: "CLOSE", icon: "failure", width: 304, height: 304 },
            { tag: "fileUnreadable", show: "showFileUnreadable", header: "Unreadable Audio File",
              message: audio, button: "CLOSE", icon: "failure", width: 300, height: 209 },
            { tag: "imageUnreadable", show: "showImageUnreadable", header: "Unreadable Image File",
              message: "Image file unreadable.\nPlease check your file and try again.",
              button: "CLOSE", icon: "failure", width: 300, height: 209 },
            { tag: "missingAudioFiles", show: "showMissingAudioFiles", header: "Audio Files Are Missing",
              message: "The Stem file export requires 5 audio files.\nPlease provide the missing tracks.",
              button: "CLOSE", icon: "failure", width: 300, height: 209 },
            { tag: "exportSuccessful", show: "showExportSuccessful", header: "Export Successful",
              message: "", button: "OK", icon: "success", width: 300, height: 159 },
            { tag: "exportFailed", show: "showExportFailed", header: "Export Failed",
              message: "", button: "CLOSE", icon: "failure", width: 300, height: 159 },
            { tag: "audioNotFound", show: "showAudioNotFound", header: "No Audio Output Found",
              message: "No available audio device found.\nPlease check your system settings.",
              button: "CLOSE", icon: "failure", width: 300, height: 209 }
        ];
    }

    function test_dialogContent(data) {
        if (data.show.indexOf("SampleRate") >= 0)
            overlayManager[data.show]([44100, 44100, 44100, 44100, 44100]);
        else
            overlayManager[data.show]();
        var dialog = shownDialog();
        verify(dialog !== null);
        compare(dialog.header.text.text, data.header);
        compare(dialog.message.text.text, data.message);
        compare(dialog.message.empty, data.message === "");
        compare(dialog.button.text, data.button);
        compare(String(dialog.icon.image.source), "qrc:/images/" + data.icon + ".svg");
        tryCompare(dialog.icon.image, "status", Image.Ready);
        compare(dialog.width, data.width);
        compare(dialog.height, data.height);
        // Two lines of 17 each wherever there is a message.
        if (data.message !== "")
            compare(dialog.message.height, 34);
        // Stacking: header on top, icon 12 below it, message 21 below the
        // icon, button 12 above the bottom, all but the header centred.
        compare(dialog.header.height, 40);
        compare(dialog.header.width, dialog.width);
        compare(dialog.icon.y, 52);
        compare(dialog.message.y, 113);
        compare(dialog.button.y + dialog.button.height, dialog.height - 12);
        compare(dialog.icon.x + dialog.icon.width / 2, dialog.width / 2);
        compare(dialog.button.x + dialog.button.width / 2, dialog.width / 2);
        fuzzyCompare(dialog.message.x + dialog.message.width / 2, dialog.width / 2, 0.5);
        // The message must fit the dialog, not run past its edges.
        verify(dialog.message.x >= 0 && dialog.message.x + dialog.message.width <= dialog.width,
               "message inside the dialog: " + dialog.message.width);
    }

    function test_sampleRateTable_data() {
        return [
            { tag: "one missing", rates: [44100, 0, 48000, 44100, 44100],
              lines: "44100 Hz\n\n48000 Hz\n44100 Hz\n44100 Hz" },
            { tag: "too low", rates: [22050, 44100, 44100, 44100, 44100],
              lines: "22050 Hz\n44100 Hz\n44100 Hz\n44100 Hz\n44100 Hz" },
            { tag: "negative and master empty", rates: [-1, 96000, 0, 44100, 0],
              lines: "\n96000 Hz\n\n44100 Hz\n" },
            { tag: "short list", rates: [48000], lines: "48000 Hz\n\n\n\n" }
        ];
    }

    function test_sampleRateTable(data) {
        overlayManager.showSampleRateMisMatch(data.rates);
        var dialog = shownDialog();
        var labels = findChild(dialog, "rowLabels");
        var rates = findChild(dialog, "rateLines");
        compare(labels.text.text, "Stem 1:\nStem 2:\nStem 3:\nStem 4:\nMaster:");
        compare(rates.text.text, data.lines);
        // Both columns start at the same height with the same line pitch, so
        // each rate stands beside its row label.
        compare(rates.y, labels.y);
        compare(rates.text.lineHeight, labels.text.lineHeight);
        compare(labels.y, dialog.message.y + dialog.message.height + 10);
        compare(labels.width, 70);
        compare(rates.width, 70);
        compare(labels.x + labels.width, dialog.width / 2);
        compare(rates.x, dialog.width / 2);
        compare(labels.text.horizontalAlignment, Text.AlignLeft);
        compare(rates.text.horizontalAlignment, Text.AlignRight);
        compare(labels.y + labels.height, dialog.height);
        // The five lines end above the button.
        verify(labels.y + 5 * 17 <= dialog.button.y);
    }

    function test_sampleRateTableDefault() {
        // A sample-rate dialog made without rates shows an empty column.
        overlayManager.showDialog(Qt.createComponent("qrc:/qml/Overlays/SampleRateErrorDialog.qml"));
        compare(findChild(shownDialog(), "rateLines").text.text, "\n\n\n\n");
    }

    function test_progressText_data() {
        return [
            { tag: "0 of 10", done: 0, total: 10, text: "0%" },
            { tag: "3 of 10", done: 3, total: 10, text: "30%" },
            { tag: "7 of 50 (binary fraction)", done: 7, total: 50, text: "14%" },
            { tag: "1 of 3 rounds up", done: 1, total: 3, text: "34%" },
            { tag: "done", done: 10, total: 10, text: "100%" },
            { tag: "total 0", done: 0, total: 0, text: "100%" },
            { tag: "before the first launch", done: 0, total: 1, text: "0%" }
        ];
    }

    function test_progressText(data) {
        exporter.progressTotal = data.total;
        var dialog = createProgressDialog();
        exporter.progressDone = data.done;
        // The smooth value jumps to every new raw value, so the text is there at once.
        compare(findChild(dialog, "percentage").text, data.text);
    }

    function test_progressNeverShows100BeforeTheEnd() {
        exporter.progressTotal = 100;
        var dialog = createProgressDialog();
        var bar = findChild(dialog, "progressBar");
        var percentage = findChild(dialog, "percentage");
        exporter.progressDone = 99;
        compare(percentage.text, "99%");
        // The bar creeps past 99 towards the end; rounding up would say 100.
        tryVerify(function() { return bar.smoothValue > 99; }, 1000);
        verify(bar.smoothValue < 100);
        compare(percentage.text, "99%");
        exporter.progressDone = 100;
        compare(bar.smoothValue, 100);
        compare(percentage.text, "100%");
    }

    function test_progressDialogFrame() {
        var dialog = createProgressDialog();
        compare(dialog.width, 300);
        compare(dialog.height, 200);
        compare(dialog.header.text.text, "Exporting");
        compare(dialog.button.text, "CANCEL");
        compare(String(dialog.icon.image.source), "");
        verify(dialog.message.empty);
        var percentage = findChild(dialog, "percentage");
        var bar = findChild(dialog, "progressBar");
        compare(percentage.y, 64);
        compare(percentage.font.pixelSize, 37);
        compare(bar.width, 255);
        compare(bar.height, 4);
        compare(bar.y, percentage.y + percentage.height + 16);
        fuzzyCompare(bar.x + bar.width / 2, dialog.width / 2, 0.5);
        compare(bar.minimumValue, 0);
        compare(bar.maximumValue, 10);
        verify(bar.y + bar.height < dialog.button.y, "the bar stays clear of the button");
    }

    function test_progressCancelClick() {
        var dialog = createProgressDialog();
        var spy = createTemporaryObject(spyComponent, testCase, { target: dialog, signalName: "buttonClicked" });
        mouseClick(dialog.button);
        compare(spy.count, 1);
    }

    function test_aboutScreen() {
        overlayManager.showAboutScreen();
        var about = shownDialog();
        var background = findChild(about, "aboutBackground");
        tryCompare(background, "status", Image.Ready);
        compare(String(background.source), "qrc:/images/MVT_AboutScreen_BG.png");
        compare(about.width, 482);
        compare(about.height, 338);
        var version = findChild(about, "versionText");
        compare(version.text, "Version\n1.0.0.5");
        compare(version.x, 18);
        compare(version.y, 24);
        compare(version.lineCount, 2);
        compare(version.lineHeight, 15);
        compare(version.font.pixelSize, 11);
    }

    name: "Dialogs"
    when: windowShown
    // TestCase hides itself; the items must be shown to take real clicks and grabs.
    visible: true
    width: 800
    height: 646

    // The launcher the progress dialog follows, as the export button names it.
    QtObject {
        id: exporter

        property int progressDone: 0
        property int progressTotal: 10
    }

    Item {
        id: view

        anchors.fill: parent

        OverlayManager {
            id: overlayManager
        }
    }

    Component {
        id: spyComponent

        SignalSpy {}
    }
}
