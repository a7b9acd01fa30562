import QtQuick 2.2
import QtTest 1.0

// Every image of the program loads from the resources at its own size and
// draws something. A missing SVG image plugin shows up here as an error or an
// empty image instead of silently blank icons in the window.
TestCase {
    id: testCase

    function test_image_data() {
        return [
            { tag: "fader_handle.svg", width: 11, height: 12 },
            { tag: "stem_inactive_stroke.svg", width: 1504, height: 80 },
            { tag: "kelv_logo.svg", width: 26, height: 17, probe: { x: 1, y: 8, color: "#ffffff" } },
            { tag: "info_icon.svg", width: 12, height: 12,
              probe: { x: 2, y: 6, color: "#ffffff" }, hole: { x: 6, y: 7 } },
            { tag: "success.svg", width: 40, height: 40, probe: { x: 20, y: 1, color: "#8db83a" } },
            { tag: "failure.svg", width: 40, height: 40, probe: { x: 20, y: 1, color: "#f84949" } },
            { tag: "MVT_AboutScreen_BG.png", width: 482, height: 338 },
            { tag: "add_coverart_stroke.svg", width: 90, height: 90 },
            { tag: "overlay_addmultiplefiles_stroke.svg", width: 1504, height: 172 }
        ];
    }

    // "#rrggbb" against a grabbed pixel, allowing for antialiasing.
    function closeTo(actual, expected) {
        var e = [1, 3, 5].map(function(i) { return parseInt(expected.substr(i, 2), 16) / 255; });
        return Math.abs(actual.r - e[0]) < 0.08 && Math.abs(actual.g - e[1]) < 0.08
            && Math.abs(actual.b - e[2]) < 0.08;
    }

    function test_image(data) {
        var frame = createTemporaryObject(imageOnBackdrop, testCase);
        frame.image.source = "qrc:/images/" + data.tag;
        tryCompare(frame.image, "status", Image.Ready);
        compare(frame.image.sourceSize.width, data.width);
        compare(frame.image.sourceSize.height, data.height);
        compare(frame.image.paintedWidth, data.width);
        compare(frame.image.paintedHeight, data.height);
        var shot = grabImage(frame);
        // Look along the edges and the middle lines: outlines, rings and
        // bodies all cross at least one of them.
        var drawn = false;
        var rows = [1, Math.floor(data.height / 2)];
        var columns = [1, Math.floor(data.width / 2)];
        for (var r = 0; r < rows.length && !drawn; ++r)
            for (var x = 0; x < data.width && !drawn; ++x)
                drawn = !closeTo(shot.pixel(x, rows[r]), "#ff00ff");
        for (var c = 0; c < columns.length && !drawn; ++c)
            for (var y = 0; y < data.height && !drawn; ++y)
                drawn = !closeTo(shot.pixel(columns[c], y), "#ff00ff");
        verify(drawn, data.tag + " draws something");
        if (data.probe) {
            var seen = shot.pixel(data.probe.x, data.probe.y);
            verify(closeTo(seen, data.probe.color),
                   "colour at " + data.probe.x + "," + data.probe.y + ": " + seen);
        }
        if (data.hole)
            verify(closeTo(shot.pixel(data.hole.x, data.hole.y), "#ff00ff"),
                   "the backdrop shows through the cut-out");
    }

    name: "Images"
    when: windowShown
    // TestCase hides itself; the items must be shown to take real clicks and grabs.
    visible: true
    width: 1600
    height: 400

    Component {
        id: imageOnBackdrop

        // Magenta appears in none of the images, so any other pixel is drawn.
        Rectangle {
            property alias image: image

            width: image.implicitWidth
            height: image.implicitHeight
            color: "#ff00ff"

            Image {
                id: image
            }
        }
    }
}
