.pragma library

// Steps shared by the main-window tests and the measuring driver: they start
// the application's own main.qml from the resources and drive it as a user
// does, with the mouse and keys, except for the stock file dialogs, whose
// acceptance goes through the handlers those dialogs call.

// The real window, shown and rendered. `tc` is the calling TestCase. The test
// sound server's recording runs from here on: the ALSA device the engine
// plays into reaches the server through the recording client.
function open(tc, support) {
    tc.verify(support.startCapture(120), support.captureError())
    var component = Qt.createComponent("qrc:/qml/main.qml")
    tc.verify(component.status === 1, component.errorString())
    var window = component.createObject(null)
    tc.verify(window !== null, "main.qml made no window")
    tc.tryCompare(window, "visible", true)
    tc.waitForRendering(window.contentItem, 5000)
    activate(tc, window)
    return window
}

// Key events go to the focus window; the stock dialogs' windows take the focus
// away and do not give it back without a window manager.
function activate(tc, window) {
    window.requestActivate()
    tc.tryCompare(window, "active", true)
}

function close(tc, support, window) {
    // Playback stops with the engine; give its fade and the stream time to end.
    window.visible = false
    window.destroy()
    tc.wait(50)
    support.stopCapture()
}

// Items by the visual tree; objects without a look (the engine, the
// launcher) are QObject children of the window.
function find(tc, window, name) {
    var item = tc.findChild(window.contentItem, name) || tc.findChild(window, name)
    tc.verify(item !== null, "no object named " + name)
    return item
}

// The same name occurs once per row: the one inside the given parent.
function findIn(tc, parent, name) {
    var item = tc.findChild(parent, name)
    tc.verify(item !== null, "no object named " + name)
    return item
}

// The header text of the dialog the overlay shows, "" when none is shown.
function dialogTitle(tc, window) {
    var overlay = find(tc, window, "overlayManager")
    if (!overlay.visible)
        return ""
    var loader = find(tc, window, "dialogLoader")
    var dialog = loader.item
    if (dialog === null)
        return ""
    if (dialog.header === undefined)
        return "about"
    return dialog.header.text.text
}

function clickCentre(tc, item) {
    tc.mouseClick(item, item.width / 2, item.height / 2)
}

// Closes the shown dialog with its button, as a user does.
function closeDialog(tc, window) {
    var dialog = find(tc, window, "dialogLoader").item
    clickCentre(tc, dialog.button)
    tc.tryCompare(find(tc, window, "overlayManager"), "visible", false)
}

// Fills the stem rows from `row` down as the stem dialog does: a press on the
// empty row opens the dialog, and its acceptance hands the chosen files over.
function chooseStemFiles(tc, window, row, urls) {
    var list = find(tc, window, "stemFileArea")
    var dialog = tc.findChild(list, "stemFileDialog")
    // The rows are laid out anew after a drag; wait for that before aiming.
    tc.wait(50)
    var bar = findIn(tc, list, "stemRow" + row)
    var p = bar.mapToItem(list, 40, bar.height / 2)
    tc.mousePress(list, p.x, p.y)
    tc.tryCompare(dialog, "visible", true)
    tc.mouseRelease(list, p.x, p.y)
    compare(tc, dialog.targetIndex, row)
    dismiss(tc, dialog)
    list.acceptStemFiles(urls)
}

function compare(tc, actual, expected) {
    tc.compare(actual, expected)
}

// The stock dialogs live in windows of their own (`tc.dialogWindow(dialog)`,
// which the calling test file provides, since only QML code reaches the
// attached Window property). They are closed or answered once their window is
// on screen and active: closing one that is still being mapped upsets the
// display server's focus handling.
function waitForDialogWindow(tc, dialog) {
    tc.tryVerify(function () {
        var window = tc.dialogWindow(dialog)
        return window !== null && window.visible && window.active
    }, 5000, "the dialog's window did not come up")
    tc.wait(20)
}

function dismiss(tc, dialog) {
    waitForDialogWindow(tc, dialog)
    dialog.close()
    tc.tryCompare(dialog, "visible", false)
}

function answer(tc, dialog, button) {
    tc.tryCompare(dialog, "visible", true)
    waitForDialogWindow(tc, dialog)
    dialog.click(button)
    tc.tryCompare(dialog, "visible", false)
}

// The master row's dialog: a press on the empty row opens it.
function chooseMasterFile(tc, window, url) {
    var bar = find(tc, window, "masterSelection")
    var dialog = tc.findChild(bar, "masterFileDialog")
    tc.mouseClick(bar, 40, bar.height / 2)
    tc.tryCompare(dialog, "visible", true)
    dismiss(tc, dialog)
    bar.acceptMasterFiles([url])
}

// Files named with a space, "#", "%", a quote and non-ASCII letters.
function awkwardNames() {
    return ["Kick & Snare #1.wav", "Bass 100%.wav", "Synth \"Lead\".wav", "Vøx Ünïcode.wav", "Master #final 50%.wav"]
}

// Writes `names` into `dir` as tones at `rate` and returns their file URLs.
function writeTones(tc, support, dir, names, rate, seconds, amplitudes) {
    var urls = []
    for (var i = 0; i < names.length; ++i) {
        var path = dir + "/" + names[i]
        tc.verify(support.writeToneWav(path, rate, seconds, 220 * (i + 1), amplitudes[i]), path)
        urls.push(support.fileUrl(path))
    }
    return urls
}

function loadAll(tc, window, urls) {
    chooseStemFiles(tc, window, 0, urls.slice(0, 4))
    chooseMasterFile(tc, window, urls[4])
    var engine = find(tc, window, "audioEngine")
    tc.tryCompare(engine.transport, "loaded", true, 10000)
}
