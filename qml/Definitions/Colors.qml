pragma Singleton
import QtQuick 2.2

// Colours shared by every view, and the 16 colour schemes a stem row can take.
// A scheme's index is what a row stores; its mainColor is what the stem file
// carries as the stem's colour.
QtObject {
    readonly property color grayValue: rgba(60, 60, 60, 1.0)
    readonly property color darkGrayValue: rgba(50, 50, 50, 1.0)
    readonly property color darkGrayValue2: rgba(35, 35, 35, 1.0)
    readonly property color headerBgColor: rgba(77, 79, 85, 1.0)
    readonly property color mainBgColor: rgba(59, 59, 62, 1.0)
    readonly property color areaBgColor: rgba(27, 26, 27, 1.0)
    readonly property color innerAreaBgColor: rgba(36, 37, 38, 1.0)
    readonly property color stemAreaButtonBgColor: rgba(255, 255, 255, 0.07)
    readonly property color meterBackgroundColor: rgba(27, 27, 28, 1.0)
    readonly property color meterForegroundColor: rgba(53, 53, 54, 1.0)
    readonly property color sliderGrooveColor: rgba(53, 53, 54, 1.0)
    readonly property color sliderHandleColor: rgba(180, 180, 180, 1.0)
    readonly property color handleColor: rgba(228, 228, 228, 1.0)
    readonly property color dividerLineColor: rgba(255, 255, 255, 0.1)
    readonly property color metaDataTextBright: rgba(255, 255, 255, 0.8)
    readonly property color metaDataTextDark: rgba(255, 255, 255, 0.4)
    readonly property color mediumGray: rgba(100, 100, 100, 1.0)
    readonly property color gainreductionRed: rgba(255, 0, 0, 0.3)
    readonly property color levelmeterGreen: rgba(0, 255, 0, 0.2)
    readonly property color rmsGreen: rgba(0, 255, 0, 1.0)
    readonly property color levelmeterYellow: rgba(255, 255, 0, 0.3)
    readonly property color rmsYellow: rgba(255, 255, 0, 1.0)
    readonly property color levelmeterRed: rgba(255, 0, 0, 0.4)
    readonly property color rmsRed: rgba(255, 0, 0, 1.0)
    readonly property color clippingRed: rgba(255, 0, 0, 0.5)
    readonly property color black: rgba(0, 0, 0, 1.0)
    readonly property color transparentBlack03: rgba(0, 0, 0, 0.3)
    readonly property color transparentWhite015: rgba(255, 255, 255, 0.15)
    readonly property color transparentWhite03: rgba(255, 255, 255, 0.3)
    readonly property color transparentWhite055: rgba(255, 255, 255, 0.55)
    readonly property color transparentWhite06: rgba(255, 255, 255, 0.6)
    readonly property color transparentWhite07: rgba(255, 255, 255, 0.7)
    readonly property color imageDropGray: rgba(71, 72, 77, 1)

    readonly property QtObject button: QtObject {
        readonly property color brightGray: rgba(255, 255, 255, 0.5)
        readonly property color mediumGray: rgba(255, 255, 255, 0.25)
        readonly property color darkGray: rgba(57, 57, 57, 0.6)
        readonly property color overlayGray: rgba(37, 37, 37, 0.7)
    }

    // Keys of the schemes in index order: the index is what a stem row stores.
    readonly property var key_of: [
        "red", "orange", "light_orange", "warm_yellow", "yellow", "lime", "green", "mint",
        "cyan", "turquois", "blue", "plum", "violet", "purple", "magenta", "fuchsia"
    ]

    // Every colour of a scheme is opaque except darkColor (alpha 0.8).
    readonly property var palette: ({
        red: scheme(1, "red",
                    [253, 74, 74], [114, 20, 20], [56, 30, 33], [124, 27, 27], [105, 23, 23], [251, 99, 99]),
        orange: scheme(2, "orange",
                       [255, 101, 46], [138, 47, 15], [57, 33, 25], [150, 57, 24], [118, 43, 17], [251, 99, 99]),
        light_orange: scheme(3, "light orange",
                             [250, 141, 41], [148, 82, 23], [58, 40, 19], [159, 95, 37], [128, 76, 27], [251, 163, 83]),
        warm_yellow: scheme(4, "warm yellow",
                            [255, 215, 0], [152, 122, 2], [55, 45, 17], [159, 129, 7], [143, 116, 6], [255, 215, 0]),
        yellow: scheme(5, "yellow",
                       [255, 255, 0], [125, 125, 1], [48, 48, 12], [133, 133, 6], [111, 111, 5], [255, 215, 0]),
        lime: scheme(6, "lime",
                     [153, 255, 0], [72, 101, 3], [32, 48, 14], [82, 110, 6], [53, 78, 6], [181, 240, 0]),
        green: scheme(7, "green",
                      [64, 255, 64], [19, 83, 19], [12, 50, 26], [23, 89, 23], [16, 62, 16], [73, 232, 73]),
        mint: scheme(8, "mint",
                     [0, 214, 144], [3, 85, 58], [19, 49, 40], [9, 92, 65], [5, 74, 51], [26, 228, 162]),
        cyan: scheme(9, "cyan",
                     [0, 232, 232], [1, 87, 87], [16, 47, 47], [5, 95, 95], [3, 73, 73], [0, 232, 232]),
        turquois: scheme(10, "turquois",
                         [0, 202, 255], [0, 78, 98], [17, 44, 52], [9, 93, 115], [7, 64, 79], [42, 210, 254]),
        blue: scheme(11, "blue",
                     [63, 139, 254], [26, 66, 127], [30, 39, 52], [36, 77, 140], [27, 55, 98], [118, 173, 255]),
        plum: scheme(12, "plum",
                     [119, 105, 252], [59, 51, 135], [38, 36, 58], [74, 63, 160], [57, 51, 109], [157, 147, 252]),
        violet: scheme(13, "violet",
                       [173, 101, 255], [79, 38, 125], [44, 33, 57], [91, 53, 133], [66, 33, 103], [186, 131, 249]),
        purple: scheme(14, "purple",
                       [217, 87, 253], [97, 22, 117], [46, 34, 59], [117, 32, 140], [87, 24, 104], [221, 105, 253]),
        magenta: scheme(15, "magenta",
                        [255, 64, 235], [121, 27, 111], [59, 29, 57], [140, 42, 130], [104, 24, 96], [255, 81, 237]),
        fuchsia: scheme(16, "fuchsia",
                        [254, 84, 136], [117, 38, 64], [56, 29, 38], [130, 47, 75], [101, 30, 53], [255, 104, 150])
    })

    // r, g and b in 0..255, a in 0..1.
    function rgba(r, g, b, a) {
        return Qt.rgba(r / 255, g / 255, b / 255, a)
    }

    // The scheme entry of index 0..15.
    function palette_i(index) {
        return palette[key_of[index]]
    }

    function scheme(colorNr, name, main, dark, inactive, gradient0, gradient1, font) {
        return {
            colorNr: colorNr,
            name: name,
            mainColor: rgba(main[0], main[1], main[2], 1.0),
            darkColor: rgba(dark[0], dark[1], dark[2], 0.8),
            inactiveColor: rgba(inactive[0], inactive[1], inactive[2], 1.0),
            gradientColor0: rgba(gradient0[0], gradient0[1], gradient0[2], 1.0),
            gradientColor1: rgba(gradient1[0], gradient1[1], gradient1[2], 1.0),
            fontColor: rgba(font[0], font[1], font[2], 1.0)
        }
    }
}
