import QtQuick 2.2
import QtTest 1.0
import morvane 1.0

TestCase {
    name: "Registration"

    Component { id: settingsComponent; Settings {} }
    Component { id: fileUtilsComponent; FileUtils {} }

    function test_createByName_data() {
        return [
            { tag: "AudioEngine", type: "AudioEngine" },
            { tag: "Deck", type: "Deck" },
            { tag: "Transport", type: "Transport" },
            { tag: "MasterChain", type: "MasterChain" },
            { tag: "LevelMeter", type: "LevelMeter" },
            { tag: "ScriptLauncher", type: "ScriptLauncher" },
            { tag: "PolygonBorder", type: "PolygonBorder" },
            { tag: "Polygon", type: "Polygon" },
            { tag: "StemMetadata", type: "StemMetadata" },
            { tag: "Settings", type: "Settings" },
            { tag: "FileUtils", type: "FileUtils" }
        ]
    }

    function test_createByName(data) {
        var object = Qt.createQmlObject("import morvane 1.0; " + data.type + " {}", this, data.type)
        verify(object !== null)
        object.destroy()
    }

    function test_engineReachesItsParts() {
        var engine = Qt.createQmlObject("import morvane 1.0; AudioEngine {}", this)
        verify(engine.stemDeck !== null)
        compare(engine.stemDeck.playerCount, 4)
        compare(engine.masterDeck.playerCount, 1)
        verify(engine.transport !== null)
        verify(engine.masterChain !== null)
        verify(engine.outputLevel !== null)
        engine.destroy()
    }

    function test_deckAndTransportOnTheirOwn() {
        var deck = Qt.createQmlObject("import morvane 1.0; Deck {}", this)
        // A deck of its own has one player and no transport; a transport of its own has no players.
        compare(deck.playerCount, 1)
        deck.destroy()
        var transport = Qt.createQmlObject("import morvane 1.0; Transport {}", this)
        compare(transport.loaded, false)
        compare(transport.playing, false)
        transport.destroy()
    }

    function test_polygonIsAQuickItemWithABorder() {
        var polygon = Qt.createQmlObject("import morvane 1.0; Polygon { width: 10; height: 10 }", this)
        verify(polygon.border !== undefined)
        compare(polygon.width, 10)
        polygon.destroy()
    }

    function test_settings() {
        var settings = createTemporaryObject(settingsComponent, this)
        compare(settings.version, "1.0.0")
        compare(settings.buildNumber, "5")
    }

    function test_fileUtils() {
        var utils = createTemporaryObject(fileUtilsComponent, this)
        verify(!utils.urlExists("/"))
        verify(utils.urlExists("file:///"))
    }
}
