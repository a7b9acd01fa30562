import QtQuick 2.2
import QtTest 1.0
import "qrc:/qml/Widgets" as Widgets

Rectangle {
    id: root

    width: 800
    height: 200
    color: "black"

    Component {
        id: toggleComponent

        Widgets.ToggleButton {
            x: 40
            y: 40
        }
    }

    Component {
        id: playComponent

        Widgets.PlayButton {
            x: 40
            y: 40
            width: 24
            height: 24
        }
    }

    Component {
        id: progressComponent

        Widgets.SmoothProgressBar {
            width: 255
            minimumValue: 0
            maximumValue: 10
        }
    }

    Component {
        id: polylineComponent

        Widgets.Polyline {
            x: 40
            y: 40
            color: "white"
        }
    }

    Component {
        id: lineComponent

        Widgets.Line {
            x: 40
            y: 40
            color: "white"
        }
    }

    Component {
        id: crossComponent

        Widgets.Cross {
            x: 40
            y: 40
            width: 16
            height: 16
            thickness: 2
            color: "white"
        }
    }

    Component {
        id: strokedComponent

        Widgets.StrokedRectangle {
            x: 20
            y: 100
            width: 752
            height: 40
            color: "black"
            strokeColor: "red"
        }
    }

    Component {
        id: spyComponent

        SignalSpy {}
    }

    TestCase {
        name: "ToggleButton"
        when: windowShown

        // Handle size 8; the left or top end for true.
        function test_positions_data() {
            return [
                { tag: "vertical, true", w: 10, h: 22, value: true, x: 1, y: 1 },
                { tag: "vertical, false", w: 10, h: 22, value: false, x: 1, y: 13 },
                { tag: "horizontal, true", w: 22, h: 10, value: true, x: 1, y: 1 },
                { tag: "horizontal, false", w: 22, h: 10, value: false, x: 14, y: 1 }
            ]
        }

        function test_positions(data) {
            var toggle = createTemporaryObject(toggleComponent, root, { width: data.w, height: data.h,
                                                                        value: data.value })
            var handle = findChild(toggle, "toggleHandle")
            compare(handle.width, 8)
            compare(handle.radius, 4)
            compare(handle.x, data.x)
            compare(handle.y, data.y)
            compare(toggle.radius, data.w / 2)
        }

        // Every release toggles, also a click 2 pixels beside the groove.
        function test_clickToggles() {
            var toggle = createTemporaryObject(toggleComponent, root)
            var handle = findChild(toggle, "toggleHandle")
            mouseClick(toggle, 5, 18)
            compare(toggle.value, false)
            compare(handle.y, 13)
            mouseClick(toggle, -2, 5)
            compare(toggle.value, true)
            compare(handle.y, 1)
        }

        function test_dragAlongTheAxis_data() {
            return [
                { tag: "vertical", w: 10, h: 22, from: [5, 5], to: [5, 40], dragged: [1, 13], end: [1, 13] },
                { tag: "horizontal", w: 22, h: 10, from: [5, 5], to: [60, 5], dragged: [14, 1], end: [14, 1] },
                { tag: "vertical, dragged back", w: 10, h: 22, from: [5, 5], to: [5, -30], dragged: [1, 1],
                  end: [1, 13] }
            ]
        }

        function test_dragAlongTheAxis(data) {
            var toggle = createTemporaryObject(toggleComponent, root, { width: data.w, height: data.h })
            var handle = findChild(toggle, "toggleHandle")
            mousePress(toggle, data.from[0], data.from[1])
            for (var k = 1; k <= 10; ++k) {
                mouseMove(toggle, data.from[0] + (data.to[0] - data.from[0]) * k / 10,
                          data.from[1] + (data.to[1] - data.from[1]) * k / 10, -1, Qt.LeftButton)
            }
            // Held within the switch, on its axis only.
            compare(handle.x, data.dragged[0])
            compare(handle.y, data.dragged[1])
            mouseRelease(toggle, data.to[0], data.to[1])
            compare(toggle.value, false)
            compare(handle.x, data.end[0])
            compare(handle.y, data.end[1])
        }
    }

    TestCase {
        name: "PlayButton"
        when: windowShown

        function test_playSign() {
            var button = createTemporaryObject(playComponent, root)
            var play = findChild(button, "playSign")
            var pause = findChild(button, "pauseSign")
            verify(play.visible)
            verify(!pause.visible)
            verify(play.x === 8 || play.x === 9, "x " + play.x)
            compare(play.y, 7)
            compare(play.opacity, 0.7)
            // Inside the triangle over the button's faint disc.
            var inside = grabImage(button).pixel(12, 12)
            verify(inside.r > 0.6, "triangle " + inside.r)
        }

        function test_pauseSign() {
            var button = createTemporaryObject(playComponent, root, { isPlaying: true })
            var play = findChild(button, "playSign")
            var pause = findChild(button, "pauseSign")
            verify(!play.visible)
            verify(pause.visible)
            var left = findChild(button, "pauseLeftBar")
            var right = findChild(button, "pauseRightBar")
            compare(left.mapToItem(button, 0, 0).x, 8)
            compare(left.mapToItem(button, 0, 0).y, 7)
            compare(right.mapToItem(button, 0, 0).x, 14)
            compare(left.width, 3)
            compare(right.width, 3)
            compare(left.height, 10)
            var image = grabImage(button)
            verify(image.pixel(9, 12).r > 0.6, "left bar")
            verify(image.pixel(15, 12).r > 0.6, "right bar")
            verify(image.pixel(12, 12).r < 0.3, "gap")
        }

        function test_pressedSignIsOpaque() {
            var button = createTemporaryObject(playComponent, root)
            mousePress(button, 12, 12)
            compare(findChild(button, "playSign").opacity, 1.0)
            mouseRelease(button, 12, 12)
            compare(findChild(button, "playSign").opacity, 0.7)
        }

        function test_signalsForwarded() {
            mouseMove(root, 0, 0)
            var button = createTemporaryObject(playComponent, root)
            var spies = {}
            var names = ["clicked", "released", "entered", "exited"]
            for (var i = 0; i < names.length; ++i)
                spies[names[i]] = createTemporaryObject(spyComponent, root, { target: button, signalName: names[i] })
            mouseMove(button, 12, 12)
            mouseClick(button, 12, 12)
            mouseMove(root, 0, 0)
            for (var j = 0; j < names.length; ++j)
                compare(spies[names[j]].count, 1, names[j])
        }
    }

    TestCase {
        name: "SmoothProgressBar"
        when: windowShown

        // The shown values of the next `ticks` ticks once the bar runs.
        function creep(bar, ticks) {
            var values = []
            var record = function () { values.push(bar.smoothValue) }
            bar.smoothValueChanged.connect(record)
            bar.running = true
            tryVerify(function () { return values.length >= ticks }, 2000)
            bar.running = false
            bar.smoothValueChanged.disconnect(record)
            return values.slice(0, ticks)
        }

        // Caught up at 3 of 10, the shown value creeps 0.006 at the first tick
        // and a little less at each one after; a new raw value shows at once.
        function test_creep() {
            var bar = createTemporaryObject(progressComponent, root, { value: 3, running: false })
            compare(bar.smoothValue, 3)
            var values = creep(bar, 4)
            fuzzyCompare(values[0], 3.006, 1e-9)
            var lastStep = 0.006
            for (var i = 1; i < values.length; ++i) {
                var step = values[i] - values[i - 1]
                verify(step > 0 && step < lastStep, "step " + step + " after " + lastStep)
                lastStep = step
            }
            fuzzyCompare(values[1] - values[0], 0.006 * (1 - 0.006), 1e-9)
            bar.value = 4
            compare(bar.smoothValue, 4)
            compare(findChild(bar, "stockProgressBar").value, 4)
        }

        function test_neverBeyondTheMaximum() {
            var bar = createTemporaryObject(progressComponent, root, { value: 9.999, running: false })
            var values = creep(bar, 1)
            compare(values[0], 10)
            bar.running = true
            wait(100)
            compare(bar.smoothValue, 10)
        }

        function test_stoppedDoesNotCreep() {
            var bar = createTemporaryObject(progressComponent, root, { value: 3, running: false })
            wait(100)
            compare(bar.smoothValue, 3)
        }

        function test_stockBar() {
            var bar = createTemporaryObject(progressComponent, root, { running: false })
            var stock = findChild(bar, "stockProgressBar")
            compare(bar.height, 15)
            compare(stock.width, 255)
            compare(stock.height, 15)
            compare(stock.indeterminate, false)
            compare(stock.maximumValue, 10)
        }
    }

    TestCase {
        name: "Polyline"
        when: windowShown

        function test_origin_data() {
            return [
                { tag: "shifted to the origin", points: [Qt.point(2, 3), Qt.point(6, 7)], lineWidth: 1,
                  automatic: true, moved: [[0, 0], [4, 4]], w: 6, h: 6 },
                { tag: "shifted in x only", points: [Qt.point(3, 0), Qt.point(5, 2)], lineWidth: 1,
                  automatic: true, moved: [[0, 0], [2, 2]], w: 4, h: 4 },
                { tag: "chevron stays", points: [Qt.point(0, 0), Qt.point(4, 4), Qt.point(8, 0)], lineWidth: 1,
                  automatic: true, moved: [[0, 0], [4, 4], [8, 0]], w: 10, h: 6 },
                { tag: "kept without automatic origin", points: [Qt.point(2, 3), Qt.point(6, 7)], lineWidth: 2,
                  automatic: false, moved: [[2, 3], [6, 7]], w: 10, h: 11 }
            ]
        }

        function test_origin(data) {
            var line = createTemporaryObject(polylineComponent, root, { automaticOrigin: data.automatic,
                                                                        lineWidth: data.lineWidth,
                                                                        points: data.points })
            compare(line.points.length, data.moved.length)
            for (var i = 0; i < data.moved.length; ++i) {
                compare(line.points[i].x, data.moved[i][0], "x of " + i)
                compare(line.points[i].y, data.moved[i][1], "y of " + i)
            }
            compare(line.width, data.w)
            compare(line.height, data.h)
        }

        function test_reassignedPointsMoveAgain() {
            var line = createTemporaryObject(polylineComponent, root, { points: [Qt.point(0, 0), Qt.point(4, 4)] })
            line.points = [Qt.point(10, 10), Qt.point(12, 20)]
            compare(line.points[1].x, 2)
            compare(line.points[1].y, 10)
            compare(line.height, 12)
        }

        function test_paintsTheLine() {
            var line = createTemporaryObject(polylineComponent, root, { lineWidth: 2,
                                                                        points: [Qt.point(0, 0), Qt.point(8, 0)] })
            tryVerify(function () {
                return grabImage(line).pixel(6, 2).r > 0.6
            }, 2000, "stroke along y = lineWidth")
            verify(grabImage(line).pixel(6, 0).r < 0.3)
        }

        function test_onePointThrows() {
            ignoreWarning(new RegExp("Error: points has to be an array of at least 2 Qt\\.points\\.$"))
            var line = createTemporaryObject(polylineComponent, root, { automaticOrigin: false,
                                                                        points: [Qt.point(3, 3)] })
            compare(line.width, 3 + 2)
            // A new item is rendered in the next frame; the canvas paints then.
            waitForRendering(line)
            var image = grabImage(line)
            for (var x = 0; x < line.width; ++x)
                for (var y = 0; y < line.height; ++y)
                    verify(image.pixel(x, y).r < 0.1, "drawn at " + x + ", " + y)
        }
    }

    TestCase {
        name: "Line"
        when: windowShown

        function test_dots_data() {
            return [
                { tag: "horizontal 10 wide, dot 1, space 2", w: 10, h: 1, dot: 1, space: 2, count: 3,
                  dotW: 1, dotH: 1, step: [3, 0] },
                { tag: "11 wide: 3.67 cut to 3", w: 11, h: 1, dot: 1, space: 2, count: 3,
                  dotW: 1, dotH: 1, step: [3, 0] },
                { tag: "horizontal 2 high dots", w: 20, h: 2, dot: 2, space: 2, count: 5,
                  dotW: 2, dotH: 2, step: [4, 0] },
                { tag: "vertical scale line", w: 1, h: 40, dot: 1, space: 2, count: 13,
                  dotW: 1, dotH: 1, step: [0, 3] },
                { tag: "continuous: no space", w: 30, h: 1, dot: 1, space: 0, count: 1,
                  dotW: 30, dotH: 1, step: [0, 0] },
                { tag: "continuous: no dot", w: 1, h: 30, dot: 0, space: 2, count: 1,
                  dotW: 1, dotH: 30, step: [0, 0] }
            ]
        }

        function test_dots(data) {
            var line = createTemporaryObject(lineComponent, root, { width: data.w, height: data.h,
                                                                   dotSize: data.dot, spaceSize: data.space })
            var dots = findChild(line, "dots")
            compare(dots.count, data.count)
            compare(line.getModelSize(), data.count)
            var first = dots.itemAt(0)
            compare(first.width, data.dotW)
            compare(first.height, data.dotH)
            if (data.count > 1) {
                var second = dots.itemAt(1)
                compare(second.x - first.x, data.step[0])
                compare(second.y - first.y, data.step[1])
            }
        }
    }

    TestCase {
        name: "Cross"
        when: windowShown

        function test_bars() {
            var cross = createTemporaryObject(crossComponent, root)
            var vertical = findChild(cross, "verticalBar")
            var horizontal = findChild(cross, "horizontalBar")
            compare([vertical.x, vertical.y, vertical.width, vertical.height], [7, 0, 2, 16])
            compare([horizontal.x, horizontal.y, horizontal.width, horizontal.height], [0, 7, 16, 2])
        }
    }

    TestCase {
        name: "StrokedRectangle"
        when: windowShown

        // Pixels of the top edge among the first 36 that show a red dash and
        // that show the black fill between dashes.
        function topEdge(rectangle) {
            var image = grabImage(rectangle)
            var counts = { dash: 0, gap: 0 }
            for (var x = 0; x < 36; ++x) {
                var pixel = image.pixel(x, 0)
                if (pixel.r > 0.6 && pixel.g < 0.4 && pixel.b < 0.4)
                    ++counts.dash
                else if (pixel.r < 0.1)
                    ++counts.gap
            }
            return counts
        }

        // 752 × 40 is the drawing at half size: dashes of 4 pixels with gaps
        // of 2 along the top edge, 1 pixel thick.
        function test_strokesTintedAndFaded() {
            var rectangle = createTemporaryObject(strokedComponent, root)
            var strokes = findChild(rectangle, "strokes")
            tryCompare(strokes, "status", Image.Ready)
            compare(rectangle.animationDuration, 100)
            compare(strokes.opacity, 0.7)
            tryVerify(function () {
                var counts = topEdge(rectangle)
                return counts.dash >= 20 && counts.dash <= 28 && counts.gap >= 8
            }, 2000, "red dashes of 4 with gaps of 2")
            verify(grabImage(rectangle).pixel(20, 20).r < 0.1, "no stroke inside")
            rectangle.showStrokes = false
            verify(!strokes.visible)
            tryCompare(strokes, "opacity", 0)
            compare(topEdge(rectangle).dash, 0)
        }
    }
}
