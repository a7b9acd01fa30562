import QtQuick 2.2
import morvane 1.0
import "qrc:/qml/Definitions"
import "qrc:/qml/Morvane/MasterChain"

// The dynamics panel at the width it has in a 1024-wide main window, on a
// real engine. The last pictures play a generated stem set: render them with
// HOME set to the audio tests' home so that the engine reaches the test
// sound server.
Rectangle {
    id: scene

    property int appMargins: 16
    property int shotCount: 8
    property int shotDelay: 900
    property bool playing: false

    function load() {
        // The engine's ALSA device reaches the test sound server through the
        // recording client.
        testSupport.startCapture(30)
        var dir = testSupport.makeTempDir()
        var urls = []
        for (var i = 0; i < 4; ++i) {
            var path = dir + "/stem" + i + ".wav"
            testSupport.writeToneWav(path, 48000, 8, 110 * (i + 1), 0.15)
            urls.push(testSupport.fileUrl(path))
        }
        audioEngine.stemDeck.paths = urls
    }

    function prepareShot(i) {
        var compressor = dynamicsPanel.compressorArea
        var limiter = dynamicsPanel.limiterArea
        dynamicsPanel.reset()
        switch (i) {
        case 0:
            return "basic"
        case 1:
            dynamicsPanel.expertMode = true
            return "expert"
        case 2:
            dynamicsPanel.expertMode = true
            compressor.extendedParams = true
            return "expert-page2"
        case 3:
            dynamicsPanel.expertMode = true
            compressor.disabled = true
            return "compressor-off"
        case 4:
            dynamicsPanel.expertMode = true
            limiter.disabled = true
            return "limiter-off"
        case 5:
            audioEngine.masterChain.bypass = true
            return "bypass"
        case 6:
            load()
            playing = true
            compressor.threshold = -24
            return "playing-basic"
        default:
            // Input and output up: the compressor's output passes 0 dB and
            // its meter latches the clip field.
            dynamicsPanel.expertMode = true
            compressor.threshold = -24
            compressor.input = 12
            compressor.output = 12
            limiter.threshold = -12
            return "playing-expert-clip"
        }
    }

    width: 976 + 2 * appMargins
    height: 220 + 2 * appMargins
    color: Color.areaBgColor

    AudioEngine {
        id: audioEngine

        masterDeck.muted: true
        transport.playing: scene.playing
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
    }

    Item {
        x: appMargins
        y: appMargins
        width: 976
        height: 220

        DynamicsPanel {
            id: dynamicsPanel

            audioEngine: audioEngine
        }
    }
}
