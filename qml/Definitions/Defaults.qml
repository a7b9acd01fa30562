pragma Singleton
import QtQuick 2.2

// Mastering-chain presets and the defaults of the controls no preset touches.
// The two custom presets are separate objects (not the presets they start
// from): the dynamics panel overwrites their members in place, and they hold
// the user's values until the application ends.
QtObject {
    readonly property var compressorPunchy: ({ ratio: 3, hpFilter: 300, attack: 0.003, release: 0.3, enabled: true })
    readonly property var compressorCrisp: ({ ratio: 2, hpFilter: 90, attack: 0.03, release: 0.3, enabled: true })
    readonly property var compressorFlat: ({ ratio: 4, hpFilter: 50, attack: 0.02, release: 0.14, enabled: true })
    readonly property var compressorCustom: ({ ratio: 3, hpFilter: 300, attack: 0.003, release: 0.3, enabled: true })

    readonly property var limiterDefault: ({ enabled: true, ceiling: -0.35, threshold: 0.0, release: 0.05 })
    readonly property var limiterCustom: ({ enabled: true, ceiling: -0.35, threshold: 0.0, release: 0.05 })

    // dB, dB, %, dB
    readonly property var compressorBasic: ({ inputGain: 0.0, outputGain: 0.0, dryWet: 50.0, threshold: 0.0 })

    // Index of the preset selector: Punchy, Crisp, Flat, Custom; undefined otherwise.
    function compressorPreset(index) {
        switch (index) {
        case 0: return compressorPunchy
        case 1: return compressorCrisp
        case 2: return compressorFlat
        case 3: return compressorCustom
        default: return undefined
        }
    }

    // Every preset but Custom shares one limiter setting.
    function limiterPreset(index) {
        return index === 3 ? limiterCustom : limiterDefault
    }
}
