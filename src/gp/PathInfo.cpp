/*
 * Takes a path apart by the Windows rules using plain string scans. split() strips an
 * angle-bracket suffix and turns '/' into '\' unless the kind is Volume. It then splits network
 * paths at their share and other paths at an optional "X:" drive, and infers or checks the kind.
 * join() rebuilds fullPath from a prefix and the current parts, then splits it again.
 */
#include "gp/PathInfo.h"

#include <algorithm>

namespace KELV::GP {

const std::uint64_t PathInfo::directoryExtraValue = 0;
const std::uint64_t PathInfo::volumeExtraValue = 0;

namespace {

constexpr auto npos = std::wstring::npos;

bool isSeparator(wchar_t c) {
    return c == L'\\' || c == L'/';
}

bool isAsciiLetter(wchar_t c) {
    return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z');
}

std::size_t findSeparator(const std::wstring& path, std::size_t from) {
    for (std::size_t i = from; i < path.size(); ++i) {
        if (isSeparator(path[i]))
            return i;
    }
    return npos;
}

struct Parts {
    std::wstring drive;
    std::wstring directory;
    std::wstring name;
    std::wstring extension;
};

// The C runtime's split rules (drive = "X:" prefix, directory up to and with
// the last separator, extension from the last dot of the file part), on
// strings of any length.
Parts splitParts(const std::wstring& path, bool withDrive) {
    Parts parts;
    std::size_t pos = 0;
    if (withDrive && path.size() >= 2 && path[1] == L':') {
        parts.drive = path.substr(0, 2);
        pos = 2;
    }
    std::size_t fileStart = pos;
    // fileStart ends just past the last separator: "C:\a\b.txt" gives pos 2, fileStart 5,
    // directory "\a\", name "b" and extension ".txt".
    for (std::size_t i = pos; i < path.size(); ++i) {
        if (isSeparator(path[i]))
            fileStart = i + 1;
    }
    parts.directory = path.substr(pos, fileStart - pos);
    const std::size_t dot = path.rfind(L'.');
    // The dot must lie in the file part, so "C:\a.b\c" keeps "a.b" in the directory and has no
    // extension.
    if (dot != npos && dot >= fileStart) {
        parts.name = path.substr(fileStart, dot - fileStart);
        parts.extension = path.substr(dot);
    } else {
        parts.name = path.substr(fileStart);
    }
    return parts;
}

// "\\server\share\rest": the drive is "\\server\share", the rest is split
// without a drive. Without a share, or with nothing after it, the whole path
// is the drive.
Parts splitNetworkPath(const std::wstring& path) {
    // Searching from index 2 skips the two leading separators: "\\srv\sh\d\f.t" gives serverEnd 5,
    // shareEnd 8, drive "\\srv\sh" and rest "\d\f.t".
    const std::size_t serverEnd = findSeparator(path, 2);
    if (serverEnd != npos) {
        const std::size_t shareStart = serverEnd + 1;
        const std::size_t shareEnd = findSeparator(path, shareStart);
        if (shareEnd != npos && shareEnd > shareStart) {
            Parts parts = splitParts(path.substr(shareEnd), false);
            parts.drive = path.substr(0, shareEnd);
            return parts;
        }
    }
    Parts parts;
    parts.drive = path;
    return parts;
}

}  // namespace

bool PathInfo::split(bool force) {
    // The child record is dropped on every call, including the early returns below.
    child.reset();

    // An empty path also resets a preset kind to None, while extraValue keeps its old value.
    if (fullPath.empty()) {
        drive.clear();
        directory.clear();
        name.clear();
        extension.clear();
        suffix.clear();
        kind = None;
        isRelative = false;
        return true;
    }

    // A bare two-character drive such as "c:" is a volume whatever kind was preset.
    if (fullPath.size() == 2 && isAsciiLetter(fullPath[0]) && fullPath[1] == L':') {
        kind = Volume;
        drive = fullPath;
        directory.clear();
        name.clear();
        extension.clear();
        suffix.clear();
        isRelative = false;
        extraValue = volumeExtraValue;
        return true;
    }

    std::wstring path = fullPath;
    splitSuffix(path, suffix);
    // For a preset Directory the appended '\' moves the last component into directory: "C:\a"
    // becomes directory "\a\" with an empty name.
    if (kind != Volume)
        normalizeSeparators(path, kind);

    const bool network = path.size() >= 2 && isSeparator(path[0]) && isSeparator(path[1]);
    Parts parts = network ? splitNetworkPath(path) : splitParts(path, true);
    drive = std::move(parts.drive);
    directory = std::move(parts.directory);
    name = std::move(parts.name);
    extension = std::move(parts.extension);
    isRelative = false;

    // A file part that starts with its only dot (".profile") is all name.
    if (name.empty() && !extension.empty()) {
        name.swap(extension);
        const std::size_t dot = name.rfind(L'.');
        if (dot != npos && dot != 0) {
            extension = name.substr(dot);
            name.resize(dot);
        }
    }

    // Only an unset kind is inferred, from the first non-empty part among name, directory and
    // drive; "\\srv\sh" alone becomes a Volume.
    if (kind == None) {
        if (!name.empty())
            kind = File;
        else if (!directory.empty())
            kind = Directory;
        else if (!drive.empty())
            kind = Volume;
    }

    switch (kind) {
        case None:
            suffix.clear();
            break;
        case File:
            // A file with no drive or no directory counts as relative: "C:a.txt" and "\a.txt" both
            // do.
            isRelative = drive.empty() || directory.empty();
            break;
        case Directory:
            suffix.clear();
            extraValue = directoryExtraValue;
            break;
        case Volume:
            suffix.clear();
            extraValue = volumeExtraValue;
            break;
        default:
            break;
    }

    if (force)
        return true;
    // A preset File on "C:\d\" fails because its name is empty; a preset Volume on "C:\a.txt"
    // fails because it has an extension.
    return (kind == None || kind == Volume || !directory.empty() || isRelative) &&
           (kind != File || !name.empty()) && (kind == File || extension.empty());
}

bool PathInfo::join(const std::wstring& prefix) {
    if (kind == None)
        kind = Volume;
    // The old drive and suffix are not part of the rebuilt path: directory "\x\", name "f" and
    // extension ".t" with prefix "C:" give "C:\x\f.t".
    fullPath = prefix + directory + name + extension;
    split(true);
    return true;
}

void PathInfo::normalizeSeparators(std::wstring& path, std::uint32_t pathKind) const {
    std::replace(path.begin(), path.end(), L'/', L'\\');
    if (pathKind == Directory && (path.empty() || path.back() != L'\\'))
        path.push_back(L'\\');
}

void PathInfo::splitSuffix(std::wstring& path, std::wstring& suffixOut) const {
    const std::size_t lastBackslash = path.rfind(L'\\');
    const std::size_t from = lastBackslash == npos ? 0 : lastBackslash + 1;
    // For "C:\d\f.txt<2>", the path becomes "C:\d\f.txt" and the suffix "<2>".
    const std::size_t open = path.find(L'<', from);
    if (open == npos) {
        suffixOut.clear();
        return;
    }
    suffixOut = path.substr(open);
    path.resize(open);
}

}  // namespace KELV::GP
