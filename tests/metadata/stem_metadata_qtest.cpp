/*
 * Exercises the Qt-facing QStemMetadata object. Its properties start at the document defaults,
 * each setter emits its own change signal only when the value differs, and exportJson writes the
 * whole document to a file. The fixture gives every test a fresh object and a temporary directory,
 * and readAll reads the written file back so it can be compared against text built from
 * compressorDefaults, limiterDefaults and stemsText. WarningCatcher swaps in a message handler so
 * a test can assert exactly which warnings an export logs. Properties are also driven by name
 * through setProperty, which checks that the meta-object exposes them.
 */
#include <gtest/gtest.h>

#include <QColor>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUrl>
#include <QVariant>
#include <cmath>
#include <limits>
#include <string>

#include "metadata/QStemMetadata.h"

namespace {

using kelv::QStemMetadata;

// The expected text is split into compressor and limiter parts plus stemsText, so a test can vary
// only the stem list while reusing the fixed prefix.
const std::string compressorDefaults =
    R"({"mastering_dsp":{"compressor":{"attack":0.003000000026077032,"dry_wet":50,"enabled":true,)"
    R"("hp_cutoff":300,"input_gain":0,"output_gain":0,"ratio":3,"release":0.300000011920929,"threshold":0},)";
const std::string limiterDefaults =
    R"("limiter":{"ceiling":0,"enabled":true,"release":0.05000000074505806,"threshold":0}},)";

std::string stemsText(const std::string& stems) {
    return R"("stems":[)" + stems + R"(],"version":1})";
}

// Four stems of black with empty names, which is what the written text holds when the names and
// colours lists are empty.
const std::string emptyStems = stemsText(R"({"color":"#000000","name":""},{"color":"#000000","name":""},)"
                                         R"({"color":"#000000","name":""},{"color":"#000000","name":""})");

std::string readAll(const QString& path) {
    QFile file(path);
    // A marker string instead of an exception lets the comparison fail with a readable message
    // when the export did not create the file.
    if (!file.open(QIODevice::ReadOnly))
        return "<missing>";
    return file.readAll().toStdString();
}

// Collects the warnings logged through Qt's message handler while it lives.
class WarningCatcher {
public:
    WarningCatcher() {
        // The list is static because the handler is a capture-less lambda converted to a plain
        // function pointer, which cannot reach a member. Clearing it here keeps out messages left
        // by an earlier catcher.
        messages().clear();
        previous_ =
            qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
                if (type == QtWarningMsg)
                    messages() << text;
            });
    }
    // Restoring the previous handler on destruction limits the capture to the catcher's lifetime,
    // so later warnings go to the usual output again.
    ~WarningCatcher() { qInstallMessageHandler(previous_); }
    static QStringList& messages() {
        static QStringList list;
        return list;
    }

private:
    QtMessageHandler previous_;
};

class StemMetadataTest : public ::testing::Test {
protected:
    QString path(const QString& name) const { return dir_.filePath(name); }
    // Each test gets its own directory, removed together with the fixture, so files written by one
    // test are not seen by another.
    QTemporaryDir dir_;
    QStemMetadata metadata_;
};

TEST_F(StemMetadataTest, FreshObjectHoldsTheDefaults) {
    EXPECT_EQ(metadata_.property("version").toULongLong(), 1u);
    EXPECT_TRUE(metadata_.compressorEnabled());
    EXPECT_EQ(metadata_.compressorDryWet(), 50.0);
    EXPECT_EQ(metadata_.compressorAttack(), 0.003000000026077032);
    EXPECT_EQ(metadata_.compressorRelease(), 0.30000001192092896);
    EXPECT_EQ(metadata_.compressorRatio(), 3.0);
    EXPECT_EQ(metadata_.compressorHPCutoff(), 300.0);
    EXPECT_EQ(metadata_.limiterRelease(), 0.05000000074505806);
    // Names and colours start empty; the four default stems exist only in the written text, not in
    // these lists.
    EXPECT_TRUE(metadata_.names().isEmpty());
    EXPECT_TRUE(metadata_.colors().isEmpty());
}

TEST_F(StemMetadataTest, DefaultNamesWriteTheExactText) {
    metadata_.setNames({"Drums", "Bass", "Synths", "Vox"});
    metadata_.setColors({"#000000", "#000000", "#000000", "#000000"});
    ASSERT_TRUE(metadata_.exportJson(path("StemMetadata.json")));
    EXPECT_EQ(readAll(path("StemMetadata.json")),
              compressorDefaults + limiterDefaults +
                  stemsText(R"({"color":"#000000","name":"Drums"},{"color":"#000000","name":"Bass"},)"
                            R"({"color":"#000000","name":"Synths"},{"color":"#000000","name":"Vox"})"));
}

// What the user interface hands over at an export right after start-up, with
// each of its three presets picked: the preset's compressor values, the basic
// controls' defaults, the limiter defaults, the default stem names and the
// main colours of the default colour schemes.
TEST_F(StemMetadataTest, PresetsWriteTheExactText) {
    struct Preset {
        const char* name;
        double attack, release, ratio, hpCutoff;
        std::string compressorText;
    };
    // Each preset's reals go through float on export, so 0.03 is written as 0.02999999932944775
    // and 0.14 as 0.1400000005960464. Colours come out as lower-case hex, for example QColor(253,
    // 74, 74) as #fd4a4a.
    const Preset presets[] = {
        {"Punchy", 0.003, 0.3, 3, 300,
         R"({"attack":0.003000000026077032,"dry_wet":50,"enabled":true,"hp_cutoff":300,"input_gain":0,)"
         R"("output_gain":0,"ratio":3,"release":0.300000011920929,"threshold":0})"},
        {"Crisp", 0.03, 0.3, 2, 90,
         R"({"attack":0.02999999932944775,"dry_wet":50,"enabled":true,"hp_cutoff":90,"input_gain":0,)"
         R"("output_gain":0,"ratio":2,"release":0.300000011920929,"threshold":0})"},
        {"Flat", 0.02, 0.14, 4, 50,
         R"({"attack":0.01999999955296516,"dry_wet":50,"enabled":true,"hp_cutoff":50,"input_gain":0,)"
         R"("output_gain":0,"ratio":4,"release":0.1400000005960464,"threshold":0})"},
    };
    for (const auto& preset : presets) {
        SCOPED_TRACE(preset.name);
        // A fresh object per preset keeps values set for the previous preset out of the compared
        // text.
        QStemMetadata object;
        object.setNames({"Drums", "Bass", "Synths", "Vox"});
        object.setColors(
            {QColor(253, 74, 74), QColor(255, 255, 0), QColor(0, 232, 232), QColor(173, 101, 255)});
        object.setCompressorEnabled(true);
        object.setCompressorInputGain(0.0);
        object.setCompressorOutputGain(0.0);
        object.setCompressorDryWet(50.0);
        object.setCompressorThreshold(0.0);
        object.setCompressorAttack(preset.attack);
        object.setCompressorRelease(preset.release);
        object.setCompressorRatio(preset.ratio);
        object.setCompressorHPCutoff(preset.hpCutoff);
        object.setLimiterEnabled(true);
        object.setLimiterCeiling(-0.35);
        object.setLimiterThreshold(0.0);
        object.setLimiterRelease(0.05);
        ASSERT_TRUE(object.exportJson(path("StemMetadata.json")));
        EXPECT_EQ(
            readAll(path("StemMetadata.json")),
            R"({"mastering_dsp":{"compressor":)" + preset.compressorText +
                R"(,"limiter":{"ceiling":-0.3499999940395355,"enabled":true,"release":0.05000000074505806,)"
                R"("threshold":0}},"stems":[{"color":"#fd4a4a","name":"Drums"},{"color":"#ffff00","name":"Bass"},)"
                R"({"color":"#00e8e8","name":"Synths"},{"color":"#ad65ff","name":"Vox"}],"version":1})");
    }
}

TEST_F(StemMetadataTest, EmptyListsWriteDefaultStems) {
    ASSERT_TRUE(metadata_.exportJson(path("StemMetadata.json")));
    EXPECT_EQ(readAll(path("StemMetadata.json")), compressorDefaults + limiterDefaults + emptyStems);
}

TEST_F(StemMetadataTest, SettingsAreConstrainedWhenWritten) {
    struct Case {
        const char* property;
        double value;
        const char* written;
    };
    // Export clamps each value to its parameter's range or snaps it to its list, while the
    // property keeps the raw value. Ratio 2.5 snaps up to 3 and 2.49 down to 2, attack 1 is cut to
    // its upper limit, and an input gain of 1e300 lands on 12. The limiter release case also
    // matches the threshold that follows it, to tell it apart from the compressor release.
    const Case cases[] = {
        {"compressorRatio", 2.5, R"("ratio":3,)"},
        {"compressorRatio", 2.49, R"("ratio":2,)"},
        {"compressorRatio", 0, R"("ratio":1.5,)"},
        {"compressorRatio", 20, R"("ratio":10,)"},
        {"compressorAttack", 1, R"("attack":0.02999999932944775,)"},
        {"compressorAttack", 0, R"("attack":9.999999747378752e-05,)"},
        {"compressorHPCutoff", -10, R"("hp_cutoff":0,)"},
        {"compressorInputGain", 1e300, R"("input_gain":12,)"},
        {"compressorDryWet", 33.3, R"("dry_wet":33.29999923706055,)"},
        {"limiterCeiling", -0.35, R"("ceiling":-0.3499999940395355,)"},
        {"limiterRelease", 5, R"("release":1,"threshold":0}})"},
        {"compressorEnabled", false, R"("enabled":false,)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.property) + " " + c.written);
        QStemMetadata object;
        // QObject::setProperty returns false for a name the meta-object does not declare, so this
        // also proves each property exists.
        ASSERT_TRUE(object.setProperty(c.property, c.value));
        ASSERT_TRUE(object.exportJson(path("s.json")));
        EXPECT_NE(readAll(path("s.json")).find(c.written), std::string::npos) << readAll(path("s.json"));
        // The object keeps the value as set.
        EXPECT_EQ(object.property(c.property).toDouble(), c.value);
    }
}

TEST_F(StemMetadataTest, ColoursAreWrittenAsLowerCaseRgb) {
    metadata_.setNames({"a", "b", "c", "d"});
    // Colours are accepted as a QColor or as a string. The #80ff0000 form puts alpha first, and
    // only its RGB part is written.
    metadata_.setColors({QColor(0, 255, 0), "#00FF00", "red", "#80ff0000"});
    ASSERT_TRUE(metadata_.exportJson(path("c.json")));
    EXPECT_NE(readAll(path("c.json"))
                  .find(R"("stems":[{"color":"#00ff00","name":"a"},{"color":"#00ff00","name":"b"},)"
                        R"({"color":"#ff0000","name":"c"},{"color":"#ff0000","name":"d"}])"),
              std::string::npos);

    metadata_.setNames({"x", "y"});
    // An unparseable colour name and a non-colour variant both fall back to black. Two names still
    // yield four stems, with the remaining two left at the defaults.
    metadata_.setColors({"no such colour", 42});
    ASSERT_TRUE(metadata_.exportJson(path("c.json")));
    EXPECT_NE(readAll(path("c.json"))
                  .find(R"("stems":[{"color":"#000000","name":"x"},{"color":"#000000","name":"y"},)"
                        R"({"color":"#000000","name":""},{"color":"#000000","name":""}])"),
              std::string::npos);
}

TEST_F(StemMetadataTest, NamesWithQuotesControlsAndNonAscii) {
    // Names go out as UTF-8 with JSON escaping: the quote, backslash, tab, newline and bell
    // character are escaped, while the solidus and non-ASCII text are kept as they are.
    metadata_.setNames({"Say \"hi\"", "back\\slash\ttab", QString::fromUtf8("Caf\xc3\xa9/\xe2\x99\xab"),
                        QString("bell") + QChar(7) + "\n"});
    metadata_.setColors({"#000000", "#000000", "#000000", "#000000"});
    ASSERT_TRUE(metadata_.exportJson(path("n.json")));
    EXPECT_EQ(readAll(path("n.json")),
              compressorDefaults + limiterDefaults +
                  stemsText(R"({"color":"#000000","name":"Say \"hi\""},)"
                            R"({"color":"#000000","name":"back\\slash\ttab"},)"
                            "{\"color\":\"#000000\",\"name\":\"Caf\xc3\xa9/\xe2\x99\xab\"},"
                            R"({"color":"#000000","name":"bell\u0007\n"})"));
}

TEST_F(StemMetadataTest, ListsOfDifferentLengthsWriteNothing) {
    metadata_.setNames({"a", "b", "c"});
    metadata_.setColors({"#000000", "#000000", "#000000", "#000000"});
    // The catcher is installed after the setters so it sees only the export. A length mismatch
    // must fail silently and create no file.
    WarningCatcher warnings;
    EXPECT_FALSE(metadata_.exportJson(path("bad.json")));
    EXPECT_FALSE(QFile::exists(path("bad.json")));
    EXPECT_TRUE(WarningCatcher::messages().isEmpty());
}

TEST_F(StemMetadataTest, UnopenableFileWarnsAndFails) {
    // A path under a missing directory, the directory itself and an empty string all cannot be
    // opened for writing. Each must log exactly one warning and return false.
    const QString targets[] = {path("missing/StemMetadata.json"), dir_.path(), QString()};
    for (const QString& target : targets) {
        SCOPED_TRACE(target.toStdString());
        WarningCatcher warnings;
        EXPECT_FALSE(metadata_.exportJson(target));
        EXPECT_EQ(WarningCatcher::messages(), QStringList{"Couldn't open save file."});
    }
}

TEST_F(StemMetadataTest, PlainPathIsTakenVerbatimAndFileUrlIsDecoded) {
    // A percent sign, a space and a hash would change meaning if a plain path were parsed as a
    // URL. So a plain path must be used as it is, while a file URL is decoded back to the same
    // local path.
    ASSERT_TRUE(QDir(dir_.path()).mkpath("100%/a b#c"));
    const QString plain = path("100%/a b#c/x%41.json");
    ASSERT_TRUE(metadata_.exportJson(plain));
    EXPECT_TRUE(QFile::exists(plain));

    const QString viaUrl = path("100%/a b#c/url.json");
    ASSERT_TRUE(metadata_.exportJson(QUrl::fromLocalFile(viaUrl).toString()));
    EXPECT_TRUE(QFile::exists(viaUrl));
}

TEST_F(StemMetadataTest, SecondExportReplacesTheWholeFile) {
    // The first text is longer than the second, so if the file were not truncated, its tail would
    // survive the shorter write and the comparison would fail.
    metadata_.setNames({"A very long name that makes the first text longer", "b", "c", "d"});
    metadata_.setColors({"#000000", "#000000", "#000000", "#000000"});
    ASSERT_TRUE(metadata_.exportJson(path("s.json")));
    metadata_.setNames({});
    metadata_.setColors({});
    ASSERT_TRUE(metadata_.exportJson(path("s.json")));
    EXPECT_EQ(readAll(path("s.json")), compressorDefaults + limiterDefaults + emptyStems);
}

TEST_F(StemMetadataTest, SettersNotifyOnlyOnChange) {
    QSignalSpy threshold(&metadata_, &QStemMetadata::onCompressorThresholdChanged);
    // An equal value and NaN are both ignored without a signal, and NaN also leaves the stored
    // value untouched.
    metadata_.setCompressorThreshold(0.0);  // the stored value
    metadata_.setCompressorThreshold(std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(threshold.count(), 0);
    EXPECT_EQ(metadata_.compressorThreshold(), 0.0);
    metadata_.setCompressorThreshold(-6.0);
    EXPECT_EQ(threshold.count(), 1);
    EXPECT_EQ(metadata_.compressorThreshold(), -6.0);

    QSignalSpy enabled(&metadata_, &QStemMetadata::onLimiterEnabledChanged);
    metadata_.setLimiterEnabled(true);
    metadata_.setLimiterEnabled(false);
    EXPECT_EQ(enabled.count(), 1);

    QSignalSpy names(&metadata_, &QStemMetadata::onNamesChanged);
    QSignalSpy colors(&metadata_, &QStemMetadata::onColorsChanged);
    // Setting an equal list a second time must not notify again.
    metadata_.setNames({"a"});
    metadata_.setNames({"a"});
    metadata_.setColors({"#ff0000"});
    metadata_.setColors({"#ff0000"});
    EXPECT_EQ(names.count(), 1);
    EXPECT_EQ(colors.count(), 1);
}

TEST_F(StemMetadataTest, EveryRealPropertyHasItsOwnNotifier) {
    const char* properties[] = {"compressorInputGain", "compressorOutputGain", "compressorThreshold",
                                "compressorDryWet",    "compressorAttack",     "compressorRelease",
                                "compressorRatio",     "compressorHPCutoff",   "limiterThreshold",
                                "limiterCeiling",      "limiterRelease"};
    for (const char* name : properties) {
        SCOPED_TRACE(name);
        // Looking the property up through the meta-object checks the naming rule, which is on,
        // then the capitalised property name, then Changed. It also checks that writing through
        // setProperty fires exactly that signal once.
        const QMetaProperty property =
            metadata_.metaObject()->property(metadata_.metaObject()->indexOfProperty(name));
        ASSERT_TRUE(property.hasNotifySignal());
        const QString signal = QString::fromLatin1(property.notifySignal().name());
        EXPECT_EQ(signal, QString("on%1%2Changed").arg(QChar(name[0]).toUpper()).arg(name + 1));
        QSignalSpy spy(&metadata_, property.notifySignal());
        metadata_.setProperty(name, 0.125);
        EXPECT_EQ(spy.count(), 1);
    }
}

}  // namespace
