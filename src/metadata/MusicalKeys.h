#pragma once
// Names of the 24 musical keys in four notations: the twelve major keys from C
// upward, then the twelve minor keys in the same order. Kept beside the
// parameter constants for tag editing; each including unit has its own copies.
#include <array>
#include <string_view>

namespace itl::keys {

using KeyNames = std::array<std::string_view, 24>;

// Sharp-style names.
constexpr KeyNames sharp = {"C",  "C#",  "D",  "D#",  "E",  "F",  "F#",  "G",  "G#",  "A",  "A#",  "B",
                            "Cm", "C#m", "Dm", "D#m", "Em", "Fm", "F#m", "Gm", "G#m", "Am", "A#m", "Bm"};
// Flat-style names.
constexpr KeyNames flat = {"C",  "Db",  "D",  "Eb",  "E",  "F",  "Gb",  "G",  "Ab",  "A",  "Bb",  "B",
                           "Cm", "Dbm", "Dm", "Ebm", "Em", "Fm", "Gbm", "Gm", "Abm", "Am", "Bbm", "Bm"};
// Twelve-position wheel, "d" for major and "m" for minor.
constexpr KeyNames wheelDM = {"1d",  "8d", "3d",  "10d", "5d", "12d", "7d", "2d",  "9d", "4d", "11d", "6d",
                              "10m", "5m", "12m", "7m",  "2m", "9m",  "4m", "11m", "6m", "1m", "8m",  "3m"};
// Twelve-position wheel, "B" for major and "A" for minor.
constexpr KeyNames wheelBA = {"8B", "3B",  "10B", "5B", "12B", "7B", "2B",  "9B", "4B", "11B", "6B", "1B",
                              "5A", "12A", "7A",  "2A", "9A",  "4A", "11A", "6A", "1A", "8A",  "3A", "10A"};

// The four notations side by side, indexed [notation][key].
constexpr std::array<KeyNames, 4> allNotations = {sharp, flat, wheelDM, wheelBA};

}  // namespace itl::keys
