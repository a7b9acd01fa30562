// kelv::QMasterChain: the QML API, write comparisons and signals, the
// high-pass switch-off, presets shown without their own signals, the 33 ms
// meter poll.
#include <cmath>
#include <vector>

#include <gtest/gtest.h>
#include <QMetaObject>
#include <QMetaProperty>
#include <QSignalSpy>
#include <QTest>

#include "engine/QMasterChain.h"
#include "support/AudioThread.h"

namespace kelv {
namespace {

// The buffer holds 256 stereo frames. The sine runs over interleaved sample indices, and its phase
// continues across blocks through i + 512·b. The default amplitude of 0 gives silence.
void processBlocks(audio::MasterChain& node, std::size_t blocks, float amplitude = 0.0f) {
    std::vector<float> block(512);
    for (std::size_t b = 0; b < blocks; ++b) {
        for (std::size_t i = 0; i < block.size(); ++i)
            block[i] = amplitude * std::sin(0.05f * static_cast<float>(i + 512 * b));
        node.setInput(&block, 0);
        morvane::test::processBlockAsAudioThread(node, 256);
        node.clearInputs();
    }
}

void poll(QMasterChain& chain) {
    // The chain lives on this thread, so the default connection calls poll synchronously. The
    // assertion fails if poll cannot be invoked by name.
    ASSERT_TRUE(QMetaObject::invokeMethod(&chain, "poll"));
}

TEST(QMasterChain, PropertiesAndSignalsInMetaObjectOrder) {
    const QMetaObject& mo = QMasterChain::staticMetaObject;
    const std::vector<const char*> properties = {"bypass",
                                                 "compEnabled",
                                                 "limiterEnabled",
                                                 "sampleRate",
                                                 "preset",
                                                 "compInputGain",
                                                 "compOutputGain",
                                                 "compDryWet",
                                                 "compThreshold",
                                                 "compAttack",
                                                 "compRelease",
                                                 "compRatio",
                                                 "compHpFilter",
                                                 "compInputLevelRms",
                                                 "compInputLevelPeak",
                                                 "compOutputLevelRms",
                                                 "compOutputLevelPeak",
                                                 "compGrLevel",
                                                 "limiterInputLevelRms",
                                                 "limiterInputLevelPeak",
                                                 "limiterOutputLevelRms",
                                                 "limiterOutputLevelPeak",
                                                 "limiterGrLevel",
                                                 "limiterThreshold",
                                                 "limiterRelease",
                                                 "limiterCeiling"};
    // Only properties declared by QMasterChain itself are counted, starting from propertyOffset:
    // 26 names.
    ASSERT_EQ(mo.propertyCount() - mo.propertyOffset(), static_cast<int>(properties.size()));
    for (std::size_t i = 0; i < properties.size(); ++i) {
        const QMetaProperty p = mo.property(mo.propertyOffset() + static_cast<int>(i));
        SCOPED_TRACE(properties[i]);
        EXPECT_STREQ(p.name(), properties[i]);
        const bool level = QByteArray(p.name()).contains("Level");
        // Each property with "Level" in its name is read-only, and every other one is writable.
        EXPECT_EQ(p.isWritable(), !level);
        // sampleRate is the only property without a notify signal, which leaves 25 signals for 26
        // properties.
        EXPECT_EQ(p.hasNotifySignal(), QByteArray(p.name()) != "sampleRate");
    }
    const std::vector<const char*> signalNames = {"compInputLevelRmsChanged",
                                                  "compInputLevelPeakChanged",
                                                  "compOutputLevelRmsChanged",
                                                  "compOutputLevelPeakChanged",
                                                  "compGrLevelChanged",
                                                  "limiterInputLevelRmsChanged",
                                                  "limiterInputLevelPeakChanged",
                                                  "limiterOutputLevelRmsChanged",
                                                  "limiterOutputLevelPeakChanged",
                                                  "limiterGrLevelChanged",
                                                  "bypassChanged",
                                                  "compEnabledChanged",
                                                  "limiterEnabledChanged",
                                                  "presetChanged",
                                                  "compInputGainChanged",
                                                  "compOutputGainChanged",
                                                  "compDryWetChanged",
                                                  "compThresholdChanged",
                                                  "compAttackChanged",
                                                  "compReleaseChanged",
                                                  "compRatioChanged",
                                                  "compHpFilterChanged",
                                                  "limiterThresholdChanged",
                                                  "limiterReleaseChanged",
                                                  "limiterCeilingChanged"};
    std::vector<QByteArray> declared;
    // Signals are collected in declaration order from this class's own methods: level signals
    // first, then settings.
    for (int i = mo.methodOffset(); i < mo.methodCount(); ++i)
        if (mo.method(i).methodType() == QMetaMethod::Signal)
            declared.push_back(mo.method(i).name());
    ASSERT_EQ(declared.size(), signalNames.size());
    for (std::size_t i = 0; i < declared.size(); ++i)
        EXPECT_EQ(declared[i], QByteArray(signalNames[i]));
}

// A write with the current value (or a value that is not a number) emits and
// stores nothing; a new value is stored and announced once.
struct FloatWrite {
    // Property name, looked up through the meta-object.
    const char* property;
    // A value differing from the property's default, so the write must be stored and announced.
    float newValue;
};

class FloatProperty : public ::testing::TestWithParam<FloatWrite> {};

TEST_P(FloatProperty, WritesCompareAndAnnounceOnlyChanges) {
    QMasterChain chain;
    const auto& w = GetParam();
    const QMetaObject& mo = QMasterChain::staticMetaObject;
    const QMetaProperty p = mo.property(mo.indexOfProperty(w.property));
    QSignalSpy spy(&chain, p.notifySignal());
    const float before = p.read(&chain).toFloat();
    // Writing the value just read, then NaN, must store and emit nothing, although the meta-object
    // still reports each write as accepted.
    ASSERT_TRUE(p.write(&chain, before));
    ASSERT_TRUE(p.write(&chain, NAN));
    EXPECT_EQ(spy.count(), 0);
    EXPECT_EQ(p.read(&chain).toFloat(), before);
    ASSERT_TRUE(p.write(&chain, w.newValue));
    EXPECT_EQ(spy.count(), 1);
    EXPECT_EQ(p.read(&chain).toFloat(), w.newValue);
}

INSTANTIATE_TEST_SUITE_P(
    Parameters, FloatProperty,
    ::testing::Values(FloatWrite{"compInputGain", 3.0f}, FloatWrite{"compOutputGain", -2.0f},
                      FloatWrite{"compDryWet", 80.0f}, FloatWrite{"compThreshold", -12.0f},
                      FloatWrite{"compAttack", 0.01f}, FloatWrite{"compRelease", 0.5f},
                      FloatWrite{"compRatio", 4.0f}, FloatWrite{"compHpFilter", 120.0f},
                      FloatWrite{"limiterThreshold", -6.0f}, FloatWrite{"limiterRelease", 0.3f},
                      FloatWrite{"limiterCeiling", -1.0f}),
    [](const auto& param) { return std::string(param.param.property); });

TEST(QMasterChain, ACutoffBelowTwentyHertzSwitchesTheFilterOffAndIsAnnouncedEachTime) {
    QMasterChain chain;
    QSignalSpy spy(&chain, &QMasterChain::compHpFilterChanged);
    // 15 Hz is below 20 Hz, so it is stored as 0, meaning filter off. It is announced even when
    // the stored 0 does not change.
    chain.setCompHpFilter(15.0f);
    EXPECT_EQ(chain.compHpFilter(), 0.0f);
    EXPECT_EQ(spy.count(), 1);
    chain.setCompHpFilter(15.0f);
    EXPECT_EQ(chain.compHpFilter(), 0.0f);
    EXPECT_EQ(spy.count(), 2);
    // A literal 0 written while already 0 is treated as no change and emits nothing.
    chain.setCompHpFilter(0.0f);
    EXPECT_EQ(spy.count(), 2);
    // After one block the compressor holds cutoff 0 with its high-pass off.
    processBlocks(*chain.node(), 1);
    EXPECT_EQ(chain.node()->dsp().compressor().highPassCutoff(), 0.0f);
    EXPECT_FALSE(chain.node()->dsp().compressor().highPassOn());
}

TEST(QMasterChain, SwitchesAndBypassAnnounceChangesOnly) {
    QMasterChain chain;
    QSignalSpy bypass(&chain, &QMasterChain::bypassChanged);
    QSignalSpy comp(&chain, &QMasterChain::compEnabledChanged);
    QSignalSpy limiter(&chain, &QMasterChain::limiterEnabledChanged);
    // Writing each switch's current value emits nothing.
    chain.setBypass(false);
    chain.setCompEnabled(true);
    chain.setLimiterEnabled(true);
    EXPECT_EQ(bypass.count() + comp.count() + limiter.count(), 0);
    chain.setBypass(true);
    chain.setCompEnabled(false);
    chain.setLimiterEnabled(false);
    EXPECT_EQ(bypass.count(), 1);
    EXPECT_EQ(comp.count(), 1);
    EXPECT_EQ(limiter.count(), 1);
    EXPECT_TRUE(chain.bypass());
    EXPECT_FALSE(chain.compEnabled());
    EXPECT_FALSE(chain.limiterEnabled());
    // Bypass reaches the node at once, without a block.
    EXPECT_TRUE(chain.node()->isBypassed());
}

TEST(QMasterChain, APresetShowsItsValuesAfterTheNextBlockWithoutTheirSignals) {
    QMasterChain chain;
    processBlocks(*chain.node(), 1);
    QSignalSpy preset(&chain, &QMasterChain::presetChanged);
    QSignalSpy attack(&chain, &QMasterChain::compAttackChanged);
    // The first block has already applied preset 0, so rewriting 0 emits nothing.
    chain.setPreset(0);
    EXPECT_EQ(preset.count(), 0);
    chain.setPreset(1);
    EXPECT_EQ(preset.count(), 1);
    EXPECT_EQ(chain.preset(), 1u);
    // The preset index changes at once, but the fields keep preset 0's values until a block
    // applies preset 1.
    EXPECT_FLOAT_EQ(chain.compAttack(), 0.003f);
    processBlocks(*chain.node(), 1);
    EXPECT_FLOAT_EQ(chain.compAttack(), 0.03f);
    EXPECT_FLOAT_EQ(chain.compHpFilter(), 90.0f);
    EXPECT_FLOAT_EQ(chain.compRatio(), 2.0f);
    // Fields filled in from a preset do not emit their own change signals.
    EXPECT_EQ(attack.count(), 0);
}

TEST(QMasterChain, SampleRateWriteReprepareWithoutSignal) {
    QMasterChain chain;
    EXPECT_EQ(chain.sampleRate(), 44100u);
    chain.setSampleRate(96000);
    EXPECT_EQ(chain.sampleRate(), 96000u);
    // The write re-prepares the node at once: latency 63 at 96 kHz with no block run.
    EXPECT_EQ(chain.node()->latency(), 63);
    chain.setSampleRate(96000);
    EXPECT_EQ(chain.sampleRate(), 96000u);
}

TEST(QMasterChain, PollAnnouncesEachChangedLevelOnceAndNothingWhenSteady) {
    QMasterChain chain;
    QSignalSpy rms(&chain, &QMasterChain::compInputLevelRmsChanged);
    QSignalSpy peak(&chain, &QMasterChain::limiterOutputLevelPeakChanged);
    // The smoothed levels start at 0 and the chain has processed nothing, so nothing changes.
    poll(chain);
    EXPECT_EQ(rms.count(), 0) << "silence before any block: the levels stay 0";
    chain.setCompThreshold(-20.0f);
    // 40 blocks of a 0.9 sine against a −20 dB threshold give nonzero readings at both ends of the
    // chain.
    processBlocks(*chain.node(), 40, 0.9f);
    poll(chain);
    EXPECT_EQ(rms.count(), 1);
    EXPECT_EQ(peak.count(), 1);
    EXPECT_GT(chain.compInputLevelRms(), 0.0f);
    EXPECT_FLOAT_EQ(chain.compInputLevelRms(), chain.node()->compInputLevelRms());
    EXPECT_GT(chain.limiterOutputLevelPeak(), 0.0f);
    // Steady readings: the smoothed peak stands still, the RMS keeps converging.
    poll(chain);
    EXPECT_EQ(peak.count(), 1);
    EXPECT_EQ(rms.count(), 2);
}

TEST(QMasterChain, TheTimerPollsEvery33Milliseconds) {
    QMasterChain chain;
    chain.setCompThreshold(-20.0f);
    processBlocks(*chain.node(), 40, 0.9f);
    QSignalSpy rms(&chain, &QMasterChain::compInputLevelRmsChanged);
    // Nothing here calls poll, so the signal can only come from the timer, through the event loop
    // that the spy's wait runs.
    ASSERT_TRUE(rms.wait(200));
    const int first = rms.count();
    QTest::qWait(120);
    // 120 ms holds about 3.6 ticks of 33 ms. The RMS is still converging, so each tick emits; the
    // bounds of 2 to 5 allow for timer jitter.
    EXPECT_GE(rms.count() - first, 2);
    EXPECT_LE(rms.count() - first, 5);
}

}  // namespace
}  // namespace kelv
