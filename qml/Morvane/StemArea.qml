import QtQuick 2.2
import morvane 1.0
import "../Definitions"
import "FileSelectionArea"
import "MasterChain"

// The hub between the interface and the compiled objects: the one audio engine
// and metadata writer, the stem rows, the transport panel and the dynamics
// panel, and the engine's errors turned into dialogs.
//
// Three orders of the four stems meet here. Row r is what the user sees; the
// model entry at row r carries the content index P(r) it got when the model was
// filled and keeps it while dragged; deck player k plays the file of the row
// P(k). Lists handed to dialogs and to the export are in row order, master last.
Rectangle {
    id: stemArea

    property alias dynamicsExpertMode: dynamicsPanel.expertMode
    property alias dataModel: stemFileArea.stemDataModel
    // The master's player index in the engine's signals.
    readonly property int masterFileId: 4
    property alias masterUrl: masterSelection.masterUrl

    function contentIndex(index) {
        return dataModel.get(index).contentIndex;
    }

    // Player k gets the file of the row named by the content index at row k.
    function stemFilePaths() {
        var paths = [];
        for (var k = 0; k < dataModel.count; ++k)
            paths.push(dataModel.get(contentIndex(k)).stemPath);
        return paths;
    }

    // Five rates in row order (0 for a row without a loaded file), master last.
    function sampleRates() {
        var deckRates = audioEngine.stemDeck.sampleRates();
        var rates = [0, 0, 0, 0];
        for (var k = 0; k < deckRates.length && k < dataModel.count; ++k)
            rates[contentIndex(k)] = deckRates[k];
        rates.push(audioEngine.masterDeck.sampleRates()[0]);
        return rates;
    }

    // The stem file URLs of rows 1 to 4 in row order, then the master URL.
    function pathSequence() {
        var paths = [];
        for (var r = 0; r < dataModel.count; ++r)
            paths.push(dataModel.get(r).stemPath);
        paths.push(masterUrl);
        return paths;
    }

    // Clears the rows whose players were rejected; `unreadableIndices` holds
    // player indices (masterFileId for the master).
    function resetPaths(unreadableIndices) {
        for (var i = 0; i < unreadableIndices.length; ++i) {
            var player = Number(unreadableIndices[i]);
            if (player === masterFileId)
                masterUrl = "";
            else if (player >= 0 && player < dataModel.count)
                dataModel.setProperty(contentIndex(player), "stemPath", "");
        }
    }

    function reset() {
        dataModel.setDefaultStemDataModel();
        resetPaths([masterFileId]);
        transportPanel.reset();
        dynamicsPanel.reset();
    }

    function exportMetadataJson(jsonPath) {
        var compressor = dynamicsPanel.compressorArea;
        var limiter = dynamicsPanel.limiterArea;
        stemMetadata.colors = stemFileArea.stemColors;
        stemMetadata.names = stemFileArea.stemNames;
        stemMetadata.compressorEnabled = !compressor.disabled;
        stemMetadata.compressorInputGain = compressor.input;
        stemMetadata.compressorOutputGain = compressor.output;
        stemMetadata.compressorThreshold = compressor.threshold;
        stemMetadata.compressorDryWet = compressor.dryWet;
        stemMetadata.compressorAttack = compressor.attack;
        stemMetadata.compressorRelease = compressor.release;
        stemMetadata.compressorRatio = compressor.ratio;
        stemMetadata.compressorHPCutoff = compressor.hpFilter;
        stemMetadata.limiterEnabled = !limiter.disabled;
        stemMetadata.limiterThreshold = limiter.threshold;
        stemMetadata.limiterCeiling = limiter.ceiling;
        stemMetadata.limiterRelease = limiter.release;
        return stemMetadata.exportJson(jsonPath);
    }

    // Written imperatively, not bound: a deck reports unreadable or rejected
    // files from inside its path setter, and the handlers below clear rows,
    // which must be able to write the paths again right there.
    function updateStemDeckPaths() {
        audioEngine.stemDeck.paths = stemFilePaths();
    }

    function updateMasterDeckPaths() {
        audioEngine.masterDeck.paths = [masterUrl];
    }

    color: Color.areaBgColor
    radius: 3

    onMasterUrlChanged: updateMasterDeckPaths()

    StemMetadata {
        id: stemMetadata

        objectName: "stemMetadata"
    }

    AudioEngine {
        id: audioEngine

        objectName: "audioEngine"

        masterChain.bypass: false
        masterChain.compEnabled: !dynamicsPanel.compressorArea.disabled
        masterChain.compThreshold: dynamicsPanel.compressorArea.threshold
        masterChain.compInputGain: dynamicsPanel.compressorArea.input
        masterChain.compDryWet: dynamicsPanel.compressorArea.dryWet
        masterChain.compOutputGain: dynamicsPanel.compressorArea.output
        masterChain.compRatio: dynamicsPanel.compressorArea.ratio
        masterChain.compHpFilter: dynamicsPanel.compressorArea.hpFilter
        masterChain.compAttack: dynamicsPanel.compressorArea.attack
        masterChain.compRelease: dynamicsPanel.compressorArea.release
        masterChain.limiterEnabled: !dynamicsPanel.limiterArea.disabled
        masterChain.limiterThreshold: dynamicsPanel.limiterArea.threshold
        masterChain.limiterRelease: dynamicsPanel.limiterArea.release
        masterChain.limiterCeiling: dynamicsPanel.limiterArea.ceiling
        stemDeck.muted: transportPanel.masterSelected
        masterDeck.muted: !transportPanel.masterSelected
        transport.normalizedPos: transportPanel.normalizedSeekPos
        transport.playing: transportPanel.playing

        onAudioInitializationFailed: overlayManager.showAudioNotFound()
    }

    Connections {
        target: audioEngine.transport

        function onNormalizedPosChanged() {
            transportPanel.normalizedPos = audioEngine.transport.normalizedPos;
        }

        function onPlayingChanged() {
            transportPanel.playing = audioEngine.transport.playing;
        }

        function onSampleRateMisMatch(indices) {
            overlayManager.showSampleRateMisMatch(stemArea.sampleRates());
            if (indices.length > 0)
                stemArea.resetPaths(indices);
        }

        function onSampleRateTooLow(indices) {
            overlayManager.showSampleRateTooLow(stemArea.sampleRates());
            if (indices.length > 0)
                stemArea.resetPaths(indices);
        }
    }

    Connections {
        target: audioEngine.stemDeck

        function onFileUnreadable(unreadableIndices) {
            overlayManager.showFileUnreadable();
            stemArea.resetPaths(unreadableIndices);
        }
    }

    Connections {
        target: audioEngine.masterDeck

        function onFileUnreadable(unreadableIndices) {
            overlayManager.showFileUnreadable();
            if (unreadableIndices.length > 0)
                stemArea.resetPaths([stemArea.masterFileId]);
        }
    }

    // A row's file, a content index (dragging) or the number of entries changed.
    Connections {
        target: stemArea.dataModel

        function onDataChanged() {
            stemArea.updateStemDeckPaths();
        }

        function onRowsMoved() {
            stemArea.updateStemDeckPaths();
        }

        function onRowsInserted() {
            stemArea.updateStemDeckPaths();
        }

        function onRowsRemoved() {
            stemArea.updateStemDeckPaths();
        }

        function onModelReset() {
            stemArea.updateStemDeckPaths();
        }
    }

    StemSelectionList {
        id: stemFileArea

        objectName: "stemFileArea"
        z: 1
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: appMargins / 2
    }

    MasterSelectionBar {
        id: masterSelection

        objectName: "masterSelection"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: stemFileArea.bottom
        anchors.margins: appMargins / 2
        height: 40
        radius: 3
    }

    TransportPanel {
        id: transportPanel

        objectName: "transportPanel"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: masterSelection.bottom
        anchors.margins: appMargins / 2
        playEnabled: audioEngine.transport.loaded
    }

    DynamicsPanel {
        id: dynamicsPanel

        objectName: "dynamicsPanel"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: transportPanel.bottom
        anchors.margins: appMargins / 2
        audioEngine: audioEngine
        masterSelected: transportPanel.masterSelected
    }
}
