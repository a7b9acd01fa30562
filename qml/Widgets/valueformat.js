.pragma library

// The text a knob or a fader shows for its value: "- 3.5 dB", "50.0 %",
// "0.0030 sec"; with an empty unit the text ends in a blank ("3.0 ").
function displayText(value, fractionalDigits, unit) {
    return (value < 0 ? "- " : "") + Math.abs(value).toFixed(fractionalDigits) + " " + unit
}
