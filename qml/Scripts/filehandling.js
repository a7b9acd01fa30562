.pragma library

// Path functions for the file URLs the interface hands around (file dialogs,
// drops) and for the plain paths the export passes to the stem tool. Paths
// are POSIX paths with "/" separators.

// One FileUtils for the whole library, made on first use. A shared library
// has no component of its own to hold it, so it is parented to Qt.application,
// which lives as long as the QML engine that loaded this library.
var fileUtilsInstance = null

function fileUtils() {
    if (fileUtilsInstance === null)
        fileUtilsInstance = Qt.createQmlObject("import morvane 1.0; FileUtils {}", Qt.application, "filehandling.js")
    return fileUtilsInstance
}

// "file:" and all but one of the slashes after it go; the path keeps its
// root slash. Nothing is decoded. Any other text comes back unchanged.
function stripFilePrefix(path) {
    return path.replace(/^file:\/*(\/)/i, "$1")
}

// The local path of a file URL, decoded by Qt's URL rules ("%20", "%23",
// "%25" and the UTF-8 escapes are decoded; a stray "%" stays itself). Text
// that is not a file URL comes back unchanged.
function fromUri(uri) {
    return fileUtils().toLocalPath(uri)
}

function endsWith(str, suffix) {
    return str.length >= suffix.length && str.substring(str.length - suffix.length) === suffix
}

function stemExtension(path) {
    return ".stem.mp4"
}

// "a/out.stem.mp4" -> "a/out", "a/b.wav" -> "a/b"; a last component without
// "." (even under a folder with one) is kept whole.
function removeExtension(path) {
    var extension = stemExtension(path)
    if (endsWith(path, extension))
        return path.substring(0, path.length - extension.length)
    var dot = path.lastIndexOf(".")
    if (dot === -1 || dot < path.lastIndexOf("/"))
        return path
    return path.substring(0, dot)
}

function filename(path) {
    return path.substring(path.lastIndexOf("/") + 1)
}

// The empty text for a bare name without "/".
function folder(path) {
    var slash = path.lastIndexOf("/")
    return slash === -1 ? "" : path.substring(0, slash)
}

function filenameFromUri(uri) {
    return uri === "" ? "" : filename(fromUri(uri))
}

function folderFromUri(uri) {
    return uri === "" ? "" : folder(fromUri(uri))
}

function fullyLoaded(filePaths) {
    for (var i = 0; i < filePaths.length; ++i) {
        if (filePaths[i] === "")
            return false
    }
    return true
}

// Quotes inside the text are not escaped.
function quote(str) {
    return "\"" + str + "\""
}

// The export function follows.

// The tag members of "BasicMetadata.json", in the order the stem tool reads them.
var basicMetadataKeys = ["track", "artist", "release", "remixer", "mix", "producer", "label", "genre",
                         "track_no", "track_count", "catalog_no", "year", "isrc"]

// `text` as a JSON string literal. Quotes, backslashes and every control
// character are escaped, and so is a lone surrogate (which UTF-8 cannot carry),
// so whatever a tag holds the file stays valid JSON.
function jsonString(text) {
    var short = { "\"": "\\\"", "\\": "\\\\", "\b": "\\b", "\f": "\\f", "\n": "\\n", "\r": "\\r", "\t": "\\t" }
    var out = "\""
    for (var i = 0; i < text.length; ++i) {
        var c = text.charAt(i)
        var code = text.charCodeAt(i)
        var isHigh = code >= 0xD800 && code <= 0xDBFF
        var isLow = code >= 0xDC00 && code <= 0xDFFF
        if (isHigh && i + 1 < text.length && text.charCodeAt(i + 1) >= 0xDC00 && text.charCodeAt(i + 1) <= 0xDFFF) {
            out += c + text.charAt(i + 1)
            ++i
        } else if (short.hasOwnProperty(c)) {
            out += short[c]
        } else if (code < 0x20 || isHigh || isLow) {
            out += "\\u" + ("000" + code.toString(16)).slice(-4)
        } else {
            out += c
        }
    }
    return out + "\""
}

// The tags file: one line, the 13 tags then the cover's URL, every value a string.
function basicMetadataJson(trackMetadata) {
    var members = []
    for (var i = 0; i < basicMetadataKeys.length; ++i) {
        var key = basicMetadataKeys[i]
        members.push(jsonString(key) + ":" + jsonString(String(trackMetadata[key] || "")))
    }
    members.push(jsonString("cover") + ":" + jsonString(String(trackMetadata.coverArtPath || "")))
    return "{" + members.join(", ") + "}"
}

// Where the application looks for the stem tool.
function stemToolPath(launcher) {
    return launcher.scriptDir() + "/kelv-stem"
}

// Writes both metadata files next to the output and starts the stem tool on
// them. `inputUris` holds the four stem URLs in row order, then the master's.
// Every path reaches the tool as one argument, exactly as the file system names
// it. Returns whether the tool was started: false (nothing started, nothing
// harmed) when no folder can be taken from the output or either metadata file
// cannot be written.
function exportStemFile(outputUri, inputUris, trackMetadata, launcher, stemArea) {
    var stemPaths = []
    for (var i = 0; i < inputUris.length; ++i)
        stemPaths.push(fromUri(String(inputUris[i])))
    var mixdownPath = stemPaths.pop()
    var outputPath = fromUri(String(outputUri))
    var outputFolder = folder(outputPath)
    console.log("OutputFolder: " + outputFolder)
    if (outputFolder === "")
        return false
    var metaFile = outputFolder + "/StemMetadata.json"
    var tagsFile = outputFolder + "/BasicMetadata.json"
    if (!stemArea.exportMetadataJson(metaFile))
        return false
    if (!launcher.writeFile(tagsFile, basicMetadataJson(trackMetadata)))
        return false
    launcher.logFilePath = outputFolder + "/MorvaneLog.txt"
    var args = ["create", "-x", mixdownPath, "-s"].concat(stemPaths, ["-o", outputPath, "-m", metaFile, "-t", tagsFile])
    launcher.launchProgram(stemToolPath(launcher), args)
    return true
}
