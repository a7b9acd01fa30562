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
