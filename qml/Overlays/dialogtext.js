.pragma library

// Texts that the dialogs compute from their data.

// One line per stem row and the master: "<rate> Hz", or an empty line for a
// slot without a usable rate (0 or less, or missing), so each line stays
// beside its row label.
function sampleRateLines(sampleRates, rowCount) {
    var lines = [];
    for (var i = 0; i < rowCount; ++i) {
        var rate = sampleRates ? sampleRates[i] : undefined;
        lines.push(rate > 0 ? rate + " Hz" : "");
    }
    return lines.join("\n");
}

// Whole percent of an export, rounded up. "100%" only once the bar has really
// reached its end: rounding up alone would show it while the last step still
// creeps. A total of 0 has nothing left to do. The small allowance keeps
// binary fractions such as 0.3 * 100 = 30.000000000000004 from rounding up a
// whole extra percent.
function progressPercent(value, maximum) {
    if (maximum <= 0 || value >= maximum)
        return 100;
    var percent = Math.ceil(value / maximum * 100 - 1e-9);
    // Also takes a value or maximum that is not a number to 0.
    return percent > 0 ? Math.min(99, percent) : 0;
}
