import QtQuick 2.2
import "qrc:/qml/Morvane" as MK

// The application's main view at the window's size, in the states a user
// passes through: empty, files loaded, playing, expert view, tags expanded,
// every dialog over the window and an export in progress.
Item {
    id: scene

    property int shotCount: shots.length
    property int shotDelay: 1500
    property var shots: ["empty", "loaded", "playing", "master-file", "expert", "tags-expanded", "missing-files", "rate-mismatch",
                         "rate-too-low", "unreadable", "no-audio", "image-unreadable", "about", "progress",
                         "export-failed", "export-successful"]
    property string base: testSupport.makeTempDir()
    // As the window does: the stock file dialogs' settings need the identity.
    readonly property bool identified: identifyApplication()

    function identifyApplication() {
        Qt.application.organization = "Kelv"
        Qt.application.domain = "kelv.audio"
        return true
    }

    function find(item, name) {
        if (item.objectName === name)
            return item
        for (var i = 0; i < item.children.length; ++i) {
            var found = find(item.children[i], name)
            if (found !== null)
                return found
        }
        return null
    }

    function loadFiles() {
        // The engine's ALSA device reaches the test sound server through the recording client.
        testSupport.startCapture(120)
        var names = ["Drums Bus.wav", "Bass DI #2.wav", "Synth Pads (wide).wav", "Lead Vox – final.wav",
                     "Nightdrive Master 24bit.wav"]
        var urls = []
        for (var i = 0; i < names.length; ++i) {
            var path = base + "/" + names[i]
            testSupport.writeToneWav(path, 48000, 30, 110 * (i + 1), 0.15)
            urls.push(testSupport.fileUrl(path))
        }
        var list = find(mainView, "stemFileArea")
        for (var r = 0; r < 4; ++r)
            list.stemDataModel.setProperty(r, "stemPath", urls[r])
        find(mainView, "masterSelection").masterUrl = urls[4]
        var tags = find(mainView, "tagEditArea").trackMetadata
        tags.track = "Nightdrive"
        tags.artist = "Ada Kelvin"
        tags.release = "Coastline EP"
        tags.label = "Harbour Records"
        tags.genre = "Deep House"
        tags.track_no = "2"
        tags.track_count = "4"
        tags.catalog_no = "HBR-017"
        tags.year = "2026"
        var cover = base + "/cover.png"
        testSupport.writeImage(cover, 300, 300, "#2f6f8f")
        find(mainView, "album").loadImage(testSupport.fileUrl(cover))
    }

    function prepareShot(i) {
        var overlay = find(mainView, "overlayManager")
        var name = shots[i]
        if (overlay.visible && name !== "export-failed" && name !== "export-successful")
            overlay.hideDialog()
        height = 646
        switch (name) {
        case "loaded":
            loadFiles()
            break
        case "playing":
            find(mainView, "transportPanel").playing = true
            break
        case "master-file":
            find(mainView, "previewToggle").value = false
            break
        case "expert":
            find(mainView, "previewToggle").value = true
            find(mainView, "transportPanel").playing = false
            mainView.dynamicsExpertMode = true
            height = 736
            break
        case "tags-expanded":
            mainView.dynamicsExpertMode = false
            find(mainView, "metadataTextEditArea").state = "more"
            break
        case "missing-files":
            find(mainView, "metadataTextEditArea").state = "less"
            overlay.showMissingAudioFiles()
            break
        case "rate-mismatch":
            overlay.showSampleRateMisMatch([48000, 44100, 48000, 48000, 48000])
            break
        case "rate-too-low":
            overlay.showSampleRateTooLow([48000, 48000, 22050, 48000, 48000])
            break
        case "unreadable":
            overlay.showFileUnreadable()
            break
        case "no-audio":
            overlay.showAudioNotFound()
            break
        case "image-unreadable":
            overlay.showImageUnreadable()
            break
        case "about":
            overlay.showAboutScreen()
            break
        case "progress":
            // A stand-in tool that stops at a third of its work until cancelled.
            var sbin = testSupport.applicationDir() + "/Resources/sbin"
            testSupport.makeDir(sbin)
            testSupport.writeExecutable(sbin + "/kelv-stem", "#!/bin/sh\nprintf '[Done 1/3]\\n'\nsleep 20\n")
            find(mainView, "exportButton").outputChosen(testSupport.fileUrl(base + "/Nightdrive"))
            break
        case "export-failed":
            find(mainView, "dialogLoader").item.buttonClicked()
            testSupport.remove(testSupport.applicationDir() + "/Resources/sbin/kelv-stem")
            break
        case "export-successful":
            overlay.showExportSuccessful()
            break
        }
        return name
    }

    width: 1024
    height: 646

    MK.MainView {
        id: mainView

        anchors.fill: parent
        appMargins: 16
    }
}
