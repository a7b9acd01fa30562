import QtQuick 2.2
import QtQuick.Window 2.2
import QtTest 1.0
import "qrc:/qml/Widgets" as Widgets

Rectangle {
    id: root

    width: 400
    height: 120
    color: "black"

    Component {
        id: sliderComponent

        Widgets.Slider {
            x: 50
            y: 40
            width: 200
            range: [-40, 0]
            unit: "dB"
        }
    }

    Component {
        id: transportComponent

        Widgets.TransportBar {
            x: 50
            y: 80
            width: 200
            height: 20
        }
    }

    Component {
        id: spyComponent

        SignalSpy {}
    }

    TestCase {
        name: "Slider"
        when: windowShown

        function createSlider(properties) {
            var slider = createTemporaryObject(sliderComponent, root, properties)
            verify(slider !== null)
            return slider
        }

        // -40..0 dB over 200 pixels: the value at slider x.
        function valueAt(x) {
            return Math.min(0, Math.max(-40, x / 200 * 40 - 40))
        }

        function press(slider, x, modifiers) {
            mousePress(slider, x, slider.height / 2, Qt.LeftButton, modifiers)
        }

        function release(slider, x) {
            mouseRelease(slider, x, slider.height / 2)
        }

        function moveTo(slider, x, modifiers) {
            var p = slider.mapToItem(null, x, slider.height / 2)
            verify(testSupport.sendMouseMove(slider.Window.window, p.x, p.y, Qt.LeftButton, modifiers))
        }

        function handleCentre(slider) {
            return slider.currentPixelPos + 6
        }

        function test_handlePositions_data() {
            return [
                { tag: "-40 dB", value: -40, x: -6 },
                { tag: "-20 dB", value: -20, x: 94 },
                { tag: "0 dB", value: 0, x: 194 }
            ]
        }

        function test_handlePositions(data) {
            var slider = createSlider({ defaultValue: -10 })
            slider.value = data.value
            compare(slider.currentPixelPos, data.x)
            compare(slider.valueToHandlePos(data.value), data.x)
        }

        function test_takesItsDefaultWhenCompleted() {
            var slider = createSlider({ defaultValue: -0.35 })
            compare(slider.value, -0.35)
            slider.defaultValue = -12
            compare(slider.value, -12)
        }

        // Each step: pointer x on the slider, Shift held, the value then.
        // Without Shift the handle's centre follows the pointer; with Shift the
        // value moves a tenth of the pointer's way from where Shift changed.
        function test_drag_data() {
            return [
                { tag: "follows the pointer", start: -20, pressAt: 100, pressShift: false,
                  steps: [[120, false, -16], [37, false, valueAt(37)], [180, false, -4]] },
                { tag: "stops at the ends", start: -20, pressAt: 100, pressShift: false,
                  steps: [[-5, false, -40], [205, false, 0], [190, false, -2]] },
                { tag: "Shift from where it went down", start: -20, pressAt: 100, pressShift: false,
                  steps: [[120, false, -16], [130, true, -14], [160, true, valueAt(133)],
                          [70, true, valueAt(124)]] },
                { tag: "Shift released re-anchors at the pointer", start: -20, pressAt: 100, pressShift: false,
                  steps: [[130, true, -14], [180, true, valueAt(135)], [190, false, -2], [170, false, -6]] },
                { tag: "Shift held at the press", start: -20, pressAt: 100, pressShift: true,
                  steps: [[150, true, valueAt(105)], [50, true, valueAt(95)]] }
            ]
        }

        function test_drag(data) {
            var slider = createSlider({ defaultValue: data.start })
            press(slider, data.pressAt, data.pressShift ? Qt.ShiftModifier : Qt.NoModifier)
            for (var i = 0; i < data.steps.length; ++i) {
                var step = data.steps[i]
                moveTo(slider, step[0], step[1] ? Qt.ShiftModifier : Qt.NoModifier)
                fuzzyCompare(slider.value, step[2], 1e-9, "step " + i + " at x " + step[0])
                if (!step[1] && step[0] >= 0 && step[0] <= 200)
                    fuzzyCompare(handleCentre(slider), step[0], 1e-9, "handle under the pointer")
            }
            release(slider, data.steps[data.steps.length - 1][0])
        }

        // Shift pressed without moving sideways still sets the anchor there.
        function test_shiftAnchorsWithoutSidewaysMove() {
            var slider = createSlider({ defaultValue: -20 })
            press(slider, 100)
            moveTo(slider, 120, Qt.NoModifier)
            var p = slider.mapToItem(null, 120, slider.height / 2 + 1)
            verify(testSupport.sendMouseMove(slider.Window.window, p.x, p.y, Qt.LeftButton, Qt.ShiftModifier))
            fuzzyCompare(slider.value, -16, 1e-9)
            moveTo(slider, 150, Qt.ShiftModifier)
            fuzzyCompare(slider.value, valueAt(123), 1e-9)
            release(slider, 150)
        }

        function dragHandle(slider, from, to) {
            press(slider, from)
            moveTo(slider, to, Qt.NoModifier)
            release(slider, to)
            wait(320)
        }

        function test_doubleClickOnTheHandleResets() {
            var slider = createSlider({ defaultValue: -10 })
            dragHandle(slider, 150, 100)
            compare(slider.value, -20)
            var spy = createTemporaryObject(spyComponent, root, { target: slider, signalName: "mouseX" })
            press(slider, 100)
            release(slider, 100)
            press(slider, 102)
            compare(slider.value, -10)
            // The rest of this press moves nothing, though the pointer is reported.
            moveTo(slider, 60, Qt.NoModifier)
            compare(slider.value, -10)
            compare(spy.count, 1)
            release(slider, 60)
        }

        function test_doubleClickBesideTheHandleDoesNotReset() {
            var slider = createSlider({ defaultValue: -10 })
            dragHandle(slider, 150, 100)
            press(slider, 20)
            release(slider, 20)
            press(slider, 20)
            compare(slider.value, -20)
            // Pointer moves still count in this press.
            moveTo(slider, 40, Qt.NoModifier)
            compare(slider.value, -32)
            release(slider, 40)
        }

        // Only the second press of a run resets; a third press within the
        // window drags again and a fourth does not reset.
        function test_thirdPressStartsAgain() {
            var slider = createSlider({ defaultValue: -10 })
            dragHandle(slider, 150, 100)
            press(slider, 100)
            release(slider, 100)
            press(slider, 100)
            release(slider, 100)
            compare(slider.value, -10)
            press(slider, 150)
            moveTo(slider, 60, Qt.NoModifier)
            compare(slider.value, -28)
            release(slider, 60)
            press(slider, 60)
            compare(slider.value, -28)
            release(slider, 60)
            // Once the window has passed, two presses on the handle reset again.
            wait(320)
            press(slider, 60)
            release(slider, 60)
            press(slider, 60)
            compare(slider.value, -10)
            release(slider, 60)
        }

        function test_pressesFarApartDoNotReset() {
            var slider = createSlider({ defaultValue: -10 })
            dragHandle(slider, 150, 100)
            press(slider, 100)
            release(slider, 100)
            wait(320)
            press(slider, 100)
            compare(slider.value, -20)
            release(slider, 100)
        }

        function test_isXOnHandle_data() {
            // Handle at x 94..106 on the slider, 100..112 in the mouse area.
            return [
                { tag: "left edge", x: 100, expected: false },
                { tag: "just inside left", x: 100.5, expected: true },
                { tag: "centre", x: 106, expected: true },
                { tag: "just inside right", x: 111.5, expected: true },
                { tag: "right edge", x: 112, expected: false }
            ]
        }

        function test_isXOnHandle(data) {
            var slider = createSlider({ defaultValue: -20 })
            compare(slider.isXOnHandle(data.x), data.expected)
        }

        // A new width moves the handle to the value's place; the value read
        // back is the same, also after a drag with Shift, and a value outside
        // the range is brought into it.
        function test_widthChange() {
            var slider = createSlider({ defaultValue: -20 })
            press(slider, 100)
            moveTo(slider, 130, Qt.ShiftModifier)
            moveTo(slider, 160, Qt.ShiftModifier)
            release(slider, 160)
            fuzzyCompare(slider.value, valueAt(133), 1e-9)
            var before = slider.value
            slider.width = 300
            fuzzyCompare(slider.value, before, 1e-9)
            fuzzyCompare(slider.currentPixelPos, (before + 40) / 40 * 300 - 6, 1e-9)
            slider.value = 6
            slider.width = 250
            compare(slider.value, 0)
            compare(slider.currentPixelPos, 244)
        }

        function test_mouseAction() {
            mouseMove(root, root.width - 1, 0)
            var slider = createSlider({ defaultValue: -20 })
            verify(!slider.mouseAction)
            mouseMove(slider, 100, 6)
            verify(slider.mouseAction)
            mouseMove(slider, 20, 6)
            verify(!slider.mouseAction)
            press(slider, 20)
            verify(slider.mouseAction)
            release(slider, 20)
            verify(!slider.mouseAction)
        }

        function test_displayValue() {
            var slider = createSlider({ defaultValue: -20 })
            compare(slider.displayValue, "- 20.0 dB")
            slider.value = -0.35
            compare(slider.displayValue, "- 0.3 dB")
            slider.value = 0
            compare(slider.displayValue, "0.0 dB")
        }

        function test_defaultLook() {
            var slider = createSlider({ defaultValue: -20 })
            var image = findChild(slider, "handleImage")
            verify(image !== null)
            tryCompare(image, "status", Image.Ready)
            compare(image.sourceSize.width, 11)
            compare(image.sourceSize.height, 12)
            var handle = findChild(slider, "handle")
            compare(handle.width, 12)
            compare(handle.height, 12)
            compare(handle.item.y, -2)
            var groove = findChild(slider, "groove")
            compare(groove.width, 201)
            compare(groove.height, 1)
            // The tinted handle is drawn: its body is grey over the black ground.
            var pixel = grabImage(slider).pixel(100, 8)
            fuzzyCompare(pixel.r * 255, 180, 2)
            fuzzyCompare(pixel.b * 255, 180, 2)
        }
    }

    TestCase {
        name: "TransportBar"
        when: windowShown

        function test_dragSetsSeekValue() {
            var bar = createTemporaryObject(transportComponent, root)
            bar.value = 0.25
            compare(bar.seekValue, 0)
            mousePress(bar, 50, 10)
            // Pressing alone seeks nowhere.
            compare(bar.seekValue, 0)
            mouseMove(bar, 150, 10, -1, Qt.LeftButton)
            compare(bar.value, 0.75)
            compare(bar.seekValue, 0.75)
            mouseRelease(bar, 150, 10)
            // The engine's position reports move the bar, not the seek value.
            bar.value = 0.8
            compare(bar.seekValue, 0.75)
        }

        // No default: a double click on the handle shows 0, and a move before
        // the release seeks to 0.
        function test_doubleClickOnHandle() {
            var bar = createTemporaryObject(transportComponent, root)
            bar.value = 0.5
            mousePress(bar, 100, 10)
            mouseRelease(bar, 100, 10)
            mousePress(bar, 100, 10)
            compare(bar.value, 0)
            compare(bar.seekValue, 0)
            bar.seekValue = 0.5
            mouseMove(bar, 120, 10, -1, Qt.LeftButton)
            compare(bar.value, 0)
            compare(bar.seekValue, 0)
            mouseRelease(bar, 120, 10)
        }

        function test_disabledBarIgnoresTheUser() {
            var bar = createTemporaryObject(transportComponent, root, { enabled: false })
            bar.value = 0.25
            mousePress(bar, 50, 10)
            mouseMove(bar, 150, 10, -1, Qt.LeftButton)
            mouseRelease(bar, 150, 10)
            compare(bar.value, 0.25)
            compare(bar.seekValue, 0)
        }

        function test_grooveAroundTheHandle_data() {
            return [
                { tag: "start", value: 0, played: 0, remaining: 197 },
                { tag: "quarter", value: 0.25, played: 47, remaining: 147 },
                { tag: "end", value: 1, played: 197, remaining: 0 }
            ]
        }

        function test_grooveAroundTheHandle(data) {
            var bar = createTemporaryObject(transportComponent, root)
            bar.value = data.value
            var handle = findChild(bar, "handle")
            compare(handle.width, 2)
            compare(handle.height, 12)
            compare(findChild(bar, "playedBar").width, data.played)
            compare(findChild(bar, "playedBar").height, 4)
            compare(findChild(bar, "remainingBar").width, data.remaining)
            compare(findChild(bar, "remainingBar").height, 2)
        }
    }
}
