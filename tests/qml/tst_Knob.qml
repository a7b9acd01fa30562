import QtQuick 2.2
import QtQuick.Window 2.2
import QtTest 1.0
import "qrc:/qml/Widgets" as Widgets

Rectangle {
    id: root

    width: 300
    height: 200
    color: "black"

    Component {
        id: knobComponent

        Widgets.Knob {
            x: 100
            y: 50
            label: "Input"
        }
    }

    TestCase {
        name: "Knob"
        when: windowShown

        readonly property var ratios: [1.5, 2, 3, 4, 5, 10]

        function createKnob(properties) {
            var knob = createTemporaryObject(knobComponent, root, properties)
            verify(knob !== null)
            return knob
        }

        // A move of the held-down pointer to (x, y) of the knob, with modifiers.
        function dragTo(knob, x, y, modifiers) {
            var p = knob.mapToItem(null, x, y)
            verify(testSupport.sendMouseMove(knob.Window.window, p.x, p.y, Qt.LeftButton, modifiers))
        }

        function moveAway() {
            mouseMove(root, root.width - 1, root.height - 1)
        }

        // Pixel by pixel up (positive) or down from the knob's centre; the
        // value after each pixel is checked against start + k × perPixel,
        // stopping at the ends of the range.
        function test_dragSteps_data() {
            return [
                { tag: "up 12 px", start: 0, pixels: 12, shift: false, perPixel: 0.24 },
                { tag: "up 12 px with Shift", start: 0, pixels: 12, shift: true, perPixel: 0.024 },
                { tag: "down 8 px", start: 1, pixels: -8, shift: false, perPixel: 0.24 },
                { tag: "down 8 px with Shift", start: 1, pixels: -8, shift: true, perPixel: 0.024 },
                { tag: "stops at the top", start: 10, pixels: 15, shift: false, perPixel: 0.24 },
                { tag: "stops at the bottom", start: -11, pixels: -10, shift: false, perPixel: 0.24 }
            ]
        }

        function test_dragSteps(data) {
            var knob = createKnob({ range: [-12, 12], unit: "dB", defaultValue: data.start })
            compare(knob.value, data.start)
            var modifiers = data.shift ? Qt.ShiftModifier : Qt.NoModifier
            var x = knob.width / 2
            var y0 = knob.height / 2
            mousePress(knob, x, y0, Qt.LeftButton, modifiers)
            var direction = data.pixels > 0 ? 1 : -1
            for (var k = 1; k <= Math.abs(data.pixels); ++k) {
                dragTo(knob, x, y0 - direction * k, modifiers)
                var expected = Math.min(12, Math.max(-12, data.start + direction * k * data.perPixel))
                fuzzyCompare(knob.value, expected, 1e-9, "after " + k + " px")
            }
            mouseRelease(knob, x, y0 - data.pixels, Qt.LeftButton, modifiers)
        }

        // The ratio knob rests only on its values; a drag adds up until the
        // value plus the drag crosses the next border (1.75, 2.5, 3.5, 4.5, 7.5)
        // and starts adding up again from there.
        function test_discreteDrag_data() {
            return [
                { tag: "3 to 4 after 6 px, to 5 after 6 more", start: 3, shift: false, direction: 1,
                  steps: [[5, 3], [6, 4], [11, 4], [12, 5]] },
                { tag: "5 to 10 after 30 px", start: 5, shift: false, direction: 1,
                  steps: [[29, 5], [30, 10]] },
                { tag: "3 to 2 after 6 px down", start: 3, shift: false, direction: -1,
                  steps: [[5, 3], [6, 2]] },
                { tag: "10 stays at the top", start: 10, shift: false, direction: 1, steps: [[20, 10]] },
                { tag: "3 to 4 after 59 px with Shift", start: 3, shift: true, direction: 1,
                  steps: [[58, 3], [59, 4]] }
            ]
        }

        function test_discreteDrag(data) {
            var knob = createKnob({ range: [1.5, 10], discreteValues: ratios, defaultValue: data.start })
            var modifiers = data.shift ? Qt.ShiftModifier : Qt.NoModifier
            var x = knob.width / 2
            var y0 = knob.height / 2
            mousePress(knob, x, y0, Qt.LeftButton, modifiers)
            var k = 0
            for (var s = 0; s < data.steps.length; ++s) {
                var until = data.steps[s][0]
                var seen = []
                while (k < until) {
                    ++k
                    dragTo(knob, x, y0 - data.direction * k, modifiers)
                    seen.push(knob.value)
                }
                // Every value on the way is one of the discrete values.
                for (var i = 0; i < seen.length; ++i)
                    verify(ratios.indexOf(seen[i]) !== -1, "value " + seen[i] + " on the way")
                compare(knob.value, data.steps[s][1], "after " + k + " px")
            }
            mouseRelease(knob, x, y0 - data.direction * k, Qt.LeftButton, modifiers)
        }

        function test_closestDiscreteIndex_data() {
            return [
                { tag: "lower end", input: 1.5, expected: 0 },
                { tag: "just under 1.75", input: 1.7499, expected: 0 },
                { tag: "1.75", input: 1.75, expected: 1 },
                { tag: "3.4999", input: 3.4999, expected: 2 },
                { tag: "3.5", input: 3.5, expected: 3 },
                { tag: "4.5", input: 4.5, expected: 4 },
                { tag: "7.4999", input: 7.4999, expected: 4 },
                { tag: "7.5", input: 7.5, expected: 5 },
                { tag: "upper end", input: 10, expected: 5 },
                { tag: "above the range", input: 12, expected: 5 },
                { tag: "below the range", input: 1, expected: 0 }
            ]
        }

        function test_closestDiscreteIndex(data) {
            var knob = createKnob({ range: [1.5, 10], discreteValues: ratios, defaultValue: 3 })
            compare(knob.closestDiscreteIndex(data.input), data.expected)
        }

        function test_closestDiscreteIndexOfShortLists() {
            compare(createKnob({ defaultValue: 0.5 }).closestDiscreteIndex(0.3), -1)
            compare(createKnob({ discreteValues: [0.7], defaultValue: 0.7 }).closestDiscreteIndex(0.1), 0)
        }

        // A default equal to the declared one (0) notifies nothing; the knob
        // still starts at it rather than at 0.5.
        function test_startsAtItsDefault() {
            var knob = createKnob({ range: [-12, 12], defaultValue: 0 })
            compare(knob.value, 0)
        }

        function test_changedDefaultResets() {
            var knob = createKnob({ range: [1.5, 10], discreteValues: ratios, defaultValue: 3 })
            var spy = createTemporaryObject(spyComponent, root, { target: knob, signalName: "valueChanged" })
            knob.defaultValue = 2
            compare(knob.value, 2)
            mousePress(knob, 11, 11)
            dragTo(knob, 11, 11 - 30, Qt.NoModifier)
            mouseRelease(knob, 11, 11 - 30)
            compare(knob.value, 5)
            spy.clear()
            // The same default again keeps what the user turned.
            knob.defaultValue = 2
            compare(knob.value, 5)
            compare(spy.count, 0)
            knob.defaultValue = 4
            compare(knob.value, 4)
        }

        function test_doubleClickResets() {
            var knob = createKnob({ range: [-12, 12], defaultValue: -1.2 })
            mousePress(knob, 11, 11)
            dragTo(knob, 11, 1, Qt.NoModifier)
            mouseRelease(knob, 11, 1)
            fuzzyCompare(knob.value, 1.2, 1e-9)
            mouseDoubleClickSequence(knob, 11, 11)
            compare(knob.value, -1.2)
        }

        function test_labelShowsTheValueWhileHovered_data() {
            return [
                { tag: "negative dB", range: [-12, 12], digits: 1, unit: "dB", value: -3.5, text: "- 3.5 dB" },
                { tag: "percent", range: [0, 100], digits: 1, unit: "%", value: 50, text: "50.0 %" },
                { tag: "attack", range: [0.0001, 0.03], digits: 4, unit: "sec", value: 0.003, text: "0.0030 sec" },
                { tag: "ratio, no unit", range: [1.5, 10], digits: 1, unit: "", value: 3, text: "3.0 " },
                { tag: "zero", range: [-12, 12], digits: 1, unit: "dB", value: 0, text: "0.0 dB" }
            ]
        }

        function test_labelShowsTheValueWhileHovered(data) {
            moveAway()
            var knob = createKnob({ range: data.range, fractionalDigits: data.digits, unit: data.unit,
                                    defaultValue: data.value })
            var label = findChild(knob, "knobLabel")
            compare(label.text, "Input")
            // The hover area reaches 2 pixels beyond the knob.
            mouseMove(knob, -1, 11)
            compare(label.text, data.text)
            moveAway()
            compare(label.text, "Input")
        }

        function test_labelShowsTheValueWhilePressed() {
            moveAway()
            var knob = createKnob({ range: [-12, 12], unit: "dB", defaultValue: 0 })
            var label = findChild(knob, "knobLabel")
            mousePress(knob, 11, 11)
            dragTo(knob, 11, 1, Qt.NoModifier)
            // Dragged far outside the knob, still pressed: the value stays shown.
            dragTo(knob, 150, 1, Qt.NoModifier)
            compare(label.text, "2.4 dB")
            mouseRelease(knob, 150, 1)
            compare(label.text, "Input")
        }

        // The label's vertical centre lies labelVerticalOffset below the knob's.
        function test_labelPlace() {
            var knob = createKnob({ width: 30, labelVerticalOffset: 29, defaultValue: 0.5 })
            var label = findChild(knob, "knobLabel")
            fuzzyCompare(label.y + label.height / 2, 15 + 29, 0.01)
            fuzzyCompare(label.x + label.width / 2, 15, 0.01)
        }

        // The value arc runs clockwise from the lower left (-220 degrees) over
        // up to 260 degrees: probe its ring at a few angles.
        function test_valueArcIsPainted_data() {
            return [
                { tag: "minimum", value: -12, lit: [], dark: [-160, -90, 0] },
                { tag: "middle", value: 0, lit: [-160, -100], dark: [-60, 0] },
                { tag: "maximum", value: 12, lit: [-160, -90, 0, 30], dark: [] }
            ]
        }

        function test_valueArcIsPainted(data) {
            var knob = createKnob({ width: 44, range: [-12, 12], valueArcLineWidth: 6, defaultValue: data.value })
            // A new item is rendered in the next frame; its canvases paint then.
            waitForRendering(knob)
            var probe = function (image, degrees) {
                // The middle of the value arc's ring: radius (44 - 6) / 2 = 19.
                var a = Math.PI * degrees / 180
                return image.pixel(Math.round(22 + 19 * Math.cos(a)), Math.round(22 + 19 * Math.sin(a)))
            }
            var image = grabImage(knob)
            for (var i = 0; i < data.lit.length; ++i)
                verify(probe(image, data.lit[i]).r > 0.6, "lit at " + data.lit[i])
            for (var j = 0; j < data.dark.length; ++j)
                verify(probe(image, data.dark[j]).r < 0.3, "dark at " + data.dark[j])
        }
    }

    Component {
        id: spyComponent

        SignalSpy {}
    }
}
