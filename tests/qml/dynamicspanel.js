.pragma library

// Steps shared by the dynamics panel tests: they drive the panel's knobs,
// faders and preset selector with the mouse, as a user does. `tc` is the
// calling TestCase.

function near(actual, expected) {
    return Math.abs(actual - expected) <= 1e-5 * Math.max(1, Math.abs(expected))
}

function compareNear(tc, actual, expected, what) {
    tc.verify(near(actual, expected), what + ": " + actual + " is not " + expected)
}

// Vertical drag on a knob: up (positive pixels) turns it up.
function turnKnob(tc, knob, pixels) {
    var x = knob.width / 2
    var y = knob.height / 2
    tc.mousePress(knob, x, y)
    tc.mouseMove(knob, x, y - pixels, -1, Qt.LeftButton)
    tc.mouseRelease(knob, x, y - pixels)
}

// Drags a fader's handle to the position of `value`.
function dragFader(tc, slider, value) {
    // Two presses within 300 ms on the handle reset a fader.
    tc.wait(320)
    var from = (slider.value - slider.range[0]) * slider.width / slider.distance
    var to = (value - slider.range[0]) * slider.width / slider.distance
    tc.mousePress(slider, from, slider.height / 2)
    tc.mouseMove(slider, (from + to) / 2, slider.height / 2, -1, Qt.LeftButton)
    tc.mouseMove(slider, to, slider.height / 2, -1, Qt.LeftButton)
    tc.mouseRelease(slider, to, slider.height / 2)
}

function clickCentre(tc, item) {
    tc.mouseClick(item, item.width / 2, item.height / 2)
}

function find(tc, parent, name) {
    var found = tc.findChild(parent, name)
    tc.verify(found !== null, "no item " + name)
    return found
}

// The first visible item below `item` showing `text`.
function findText(item, text) {
    if (item.text === text && item.visible)
        return item
    for (var i = 0; i < item.children.length; ++i) {
        var found = findText(item.children[i], text)
        if (found)
            return found
    }
    return null
}

function menuEntry(parent, text) {
    if (!parent)
        return null
    if (parent.styleData !== undefined && parent.__menuItem !== undefined && parent.styleData.text === text)
        return parent
    for (var i = 0; i < parent.children.length; ++i) {
        var found = menuEntry(parent.children[i], text)
        if (found)
            return found
    }
    return null
}

// Opens the selector's popup with a click and clicks the entry.
function pickPreset(tc, panel, text) {
    var box = find(tc, panel, "presetSelectionBox")
    tc.verify(box.visible, "the selector is hidden")
    clickCentre(tc, box)
    var popup = box.__popup
    tc.tryVerify(function () { return popup.__popupVisible && popup.__contentItem.item !== null })
    var entry = null
    tc.tryVerify(function () {
        entry = menuEntry(popup.__contentItem.item, text)
        return entry !== null && entry.width > 0
    }, 2000, "no menu entry " + text)
    tc.waitForRendering(entry)
    // The entry becomes current on hover, as under a real pointer.
    tc.mouseMove(entry, entry.width / 2, entry.height / 2)
    clickCentre(tc, entry)
    tc.tryVerify(function () { return !popup.__popupVisible })
}

// Differences between what the panel shows and what the chain holds, as
// texts; empty when they agree.
function chainDifferences(panel, chain) {
    var c = panel.compressorArea
    var l = panel.limiterArea
    var pairs = [
        ["compEnabled", !c.disabled], ["limiterEnabled", !l.disabled],
        ["compInputGain", c.input], ["compDryWet", c.dryWet], ["compOutputGain", c.output],
        ["compThreshold", c.threshold], ["compRatio", c.ratio], ["compHpFilter", c.hpFilter],
        ["compAttack", c.attack], ["compRelease", c.release],
        ["limiterThreshold", l.threshold], ["limiterRelease", l.release], ["limiterCeiling", l.ceiling]
    ]
    var differences = []
    pairs.forEach(function (pair) {
        var held = chain[pair[0]]
        var same = typeof pair[1] === "boolean" ? held === pair[1] : near(held, pair[1])
        if (!same)
            differences.push(pair[0] + " " + held + " (panel " + pair[1] + ")")
    })
    return differences.join(", ")
}

function verifyChainFollowsPanel(tc, panel, chain) {
    var differences = chainDifferences(panel, chain)
    tc.verify(differences === "", "the chain differs from the panel: " + differences)
}
