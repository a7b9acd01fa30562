import QtQuick 2.2
import QtTest 1.0
import "qrc:/qml/Definitions"

TestCase {
    name: "Definitions"

    function colorText(color) {
        return String(color)
    }

    function test_interfaceColors_data() {
        return [
            { tag: "mainBgColor", color: Color.mainBgColor, rgb: [59, 59, 62], alpha: 1.0 },
            { tag: "stemAreaButtonBgColor", color: Color.stemAreaButtonBgColor, rgb: [255, 255, 255], alpha: 0.07 },
            { tag: "sliderHandleColor", color: Color.sliderHandleColor, rgb: [180, 180, 180], alpha: 1.0 },
            { tag: "levelmeterYellow", color: Color.levelmeterYellow, rgb: [255, 255, 0], alpha: 0.3 },
            { tag: "clippingRed", color: Color.clippingRed, rgb: [255, 0, 0], alpha: 0.5 },
            { tag: "imageDropGray", color: Color.imageDropGray, rgb: [71, 72, 77], alpha: 1.0 },
            { tag: "button.darkGray", color: Color.button.darkGray, rgb: [57, 57, 57], alpha: 0.6 },
            { tag: "button.overlayGray", color: Color.button.overlayGray, rgb: [37, 37, 37], alpha: 0.7 }
        ]
    }

    function test_interfaceColors(data) {
        fuzzyCompare(data.color.r * 255, data.rgb[0], 0.01)
        fuzzyCompare(data.color.g * 255, data.rgb[1], 0.01)
        fuzzyCompare(data.color.b * 255, data.rgb[2], 0.01)
        fuzzyCompare(data.color.a, data.alpha, 0.002)
    }

    // Spot checks of the scheme table; mainText is what the stem file carries.
    function test_palette_data() {
        return [
            { tag: "0 red", index: 0, key: "red", colorNr: 1, name: "red", mainText: "#fd4a4a",
              dark: [114, 20, 20], inactive: [56, 30, 33], gradient0: [124, 27, 27], gradient1: [105, 23, 23],
              font: [251, 99, 99] },
            { tag: "2 light orange", index: 2, key: "light_orange", colorNr: 3, name: "light orange",
              mainText: "#fa8d29", dark: [148, 82, 23], inactive: [58, 40, 19], gradient0: [159, 95, 37],
              gradient1: [128, 76, 27], font: [251, 163, 83] },
            { tag: "9 turquois", index: 9, key: "turquois", colorNr: 10, name: "turquois", mainText: "#00caff",
              dark: [0, 78, 98], inactive: [17, 44, 52], gradient0: [9, 93, 115], gradient1: [7, 64, 79],
              font: [42, 210, 254] },
            { tag: "15 fuchsia", index: 15, key: "fuchsia", colorNr: 16, name: "fuchsia", mainText: "#fe5488",
              dark: [117, 38, 64], inactive: [56, 29, 38], gradient0: [130, 47, 75], gradient1: [101, 30, 53],
              font: [255, 104, 150] }
        ]
    }

    function test_palette(data) {
        compare(Color.key_of[data.index], data.key)
        var entry = Color.palette_i(data.index)
        verify(entry === Color.palette[data.key])
        compare(entry.colorNr, data.colorNr)
        compare(entry.name, data.name)
        compare(colorText(entry.mainColor), data.mainText)
        var rows = [["darkColor", data.dark, 0.8], ["inactiveColor", data.inactive, 1.0],
                    ["gradientColor0", data.gradient0, 1.0], ["gradientColor1", data.gradient1, 1.0],
                    ["fontColor", data.font, 1.0]]
        for (var i = 0; i < rows.length; ++i) {
            var color = entry[rows[i][0]]
            var rgb = rows[i][1]
            fuzzyCompare(color.r * 255, rgb[0], 0.01, rows[i][0])
            fuzzyCompare(color.g * 255, rgb[1], 0.01, rows[i][0])
            fuzzyCompare(color.b * 255, rgb[2], 0.01, rows[i][0])
            fuzzyCompare(color.a, rows[i][2], 0.002, rows[i][0])
        }
    }

    function test_paletteHasSixteenDistinctSchemesInOrder() {
        compare(Color.key_of.length, 16)
        var seen = {}
        for (var i = 0; i < 16; ++i) {
            var entry = Color.palette_i(i)
            compare(entry.colorNr, i + 1)
            compare(entry.mainColor.a, 1.0)
            verify(!seen[colorText(entry.mainColor)], "main colour of " + i + " repeats")
            seen[colorText(entry.mainColor)] = true
        }
    }

    function test_compressorPreset_data() {
        return [
            { tag: "0 Punchy", index: 0, ratio: 3, hpFilter: 300, attack: 0.003, release: 0.3 },
            { tag: "1 Crisp", index: 1, ratio: 2, hpFilter: 90, attack: 0.03, release: 0.3 },
            { tag: "2 Flat", index: 2, ratio: 4, hpFilter: 50, attack: 0.02, release: 0.14 },
            { tag: "3 Custom", index: 3, ratio: 3, hpFilter: 300, attack: 0.003, release: 0.3 }
        ]
    }

    function test_compressorPreset(data) {
        var preset = Default.compressorPreset(data.index)
        compare(preset.ratio, data.ratio)
        compare(preset.hpFilter, data.hpFilter)
        compare(preset.attack, data.attack)
        compare(preset.release, data.release)
        compare(preset.enabled, true)
    }

    function test_presetOutsideTheList_data() {
        return [{ tag: "4", index: 4 }, { tag: "-1", index: -1 }]
    }

    function test_presetOutsideTheList(data) {
        compare(Default.compressorPreset(data.index), undefined)
        verify(Default.limiterPreset(data.index) === Default.limiterDefault)
    }

    function test_limiterPreset_data() {
        return [
            { tag: "0", index: 0, custom: false },
            { tag: "1", index: 1, custom: false },
            { tag: "2", index: 2, custom: false },
            { tag: "3", index: 3, custom: true }
        ]
    }

    function test_limiterPreset(data) {
        var preset = Default.limiterPreset(data.index)
        verify(preset === (data.custom ? Default.limiterCustom : Default.limiterDefault))
        compare(preset.enabled, true)
        compare(preset.ceiling, -0.35)
        compare(preset.threshold, 0.0)
        compare(preset.release, 0.05)
    }

    function test_compressorBasic() {
        compare(Default.compressorBasic.inputGain, 0.0)
        compare(Default.compressorBasic.outputGain, 0.0)
        compare(Default.compressorBasic.dryWet, 50.0)
        compare(Default.compressorBasic.threshold, 0.0)
    }

    // The dynamics panel writes the user's expert values into the custom
    // presets in place; they must stick and must not reach the presets the
    // custom ones started from.
    function test_customPresetsKeepWrittenValues() {
        var compressor = Default.compressorPreset(3)
        var limiter = Default.limiterPreset(3)
        var saved = [compressor.attack, compressor.enabled, limiter.ceiling]
        try {
            compressor.attack = 0.01
            compressor.enabled = false
            limiter.ceiling = -3
            compare(Default.compressorPreset(3).attack, 0.01)
            compare(Default.compressorPreset(3).enabled, false)
            compare(Default.limiterPreset(3).ceiling, -3)
            compare(Default.compressorPreset(0).attack, 0.003)
            compare(Default.compressorPreset(0).enabled, true)
            compare(Default.limiterPreset(0).ceiling, -0.35)
        } finally {
            compressor.attack = saved[0]
            compressor.enabled = saved[1]
            limiter.ceiling = saved[2]
        }
    }

    function test_filters() {
        compare("Audio files (" + FileType.audioFileFilter() + ")",
                "Audio files ( *.wav *.wave *.aif *.aiff *.mp4 *.m4a)")
        compare("Image files ( " + FileType.coverArtFilter() + " )",
                "Image files (  *.png *.jpg *.jpeg *.jif *.jfi *.jfif *.jpe )")
    }

    function test_hasCoverArtExtension_data() {
        return [
            { tag: "png", url: "file:///home/u/cover.png", expected: true },
            { tag: "upper-case JPG", url: "file:///home/u/COVER.JPG", expected: true },
            { tag: "mixed-case Jfif", url: "file:///home/u/a.Jfif", expected: true },
            { tag: "jpe", url: "file:///home/u/a.jpe", expected: true },
            { tag: "no dot", url: "file:///home/u/cover", expected: false },
            { tag: "gif", url: "file:///home/u/cover.gif", expected: false },
            { tag: "png.txt", url: "file:///home/u/cover.png.txt", expected: false },
            { tag: "dotted folder, bare name", url: "file:///home/u/art.png/cover", expected: false },
            { tag: "empty", url: "", expected: false }
        ]
    }

    function test_hasCoverArtExtension(data) {
        compare(FileType.hasCoverArtExtension(data.url), data.expected)
    }
}
