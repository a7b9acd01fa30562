#pragma once
// KELV::GP::PathInfo: a path taken apart the Windows way, on plain strings:
// drive ("C:" or a network "\\server\share"), directory (with its separators),
// file name, extension (with its dot) and an angle-bracket suffix ("<...>" after
// the file name). Both '\' and '/' count as separators; split parts use '\'.
//
// A record is a value owned by its user; no thread-safety of its own.
#include <cstdint>
#include <memory>
#include <string>

namespace KELV::GP {

class PathInfo {
public:
    // What the path names; set by split() unless the caller set it first.
    enum Kind : std::uint32_t { None = 0, File = 1, Directory = 2, Volume = 3 };

    // extraValue given to directory and volume records.
    static const std::uint64_t directoryExtraValue;
    static const std::uint64_t volumeExtraValue;

    std::wstring fullPath;
    std::wstring drive;
    std::wstring directory;
    std::wstring name;
    std::wstring extension;
    std::wstring suffix;
    std::uint64_t extraValue = 0;
    std::uint32_t kind = None;
    std::unique_ptr<PathInfo> child;  // destroyed before the record's own strings
    bool isRelative = false;

    // Splits fullPath into the parts above (fullPath itself is left as given).
    // A preset kind guides the split: Directory appends a trailing separator,
    // Volume keeps '/' as written. Returns true when `force` is set, otherwise
    // whether the parts are consistent with the kind. Any length is handled.
    bool split(bool force);

    // fullPath = prefix + directory + name + extension, then split(true); a
    // record of kind None becomes a Volume first. Always returns true.
    bool join(const std::wstring& prefix);

    // Every '/' in `path` becomes '\'; for kind Directory a '\' is appended
    // when the path does not end in one.
    void normalizeSeparators(std::wstring& path, std::uint32_t pathKind) const;

    // Moves the suffix out of `path` into `suffixOut`: from the first '<' after
    // the last '\' (anywhere when there is no '\') to the end. Leaves
    // `path` whole and clears `suffixOut` when there is none.
    void splitSuffix(std::wstring& path, std::wstring& suffixOut) const;
};

}  // namespace KELV::GP
