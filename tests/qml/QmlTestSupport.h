#pragma once
// The object `testSupport` that the QML tests and screenshot scenes reach as a
// context property: files made at test time (audio, images, text, a stand-in
// tool), and a recording of what the test sound server plays. GUI thread only.
#include <QObject>
#include <QString>
#include <QTemporaryDir>
#include <QVariant>
#include <QWindow>
#include <memory>
#include <vector>

namespace morvane::test {

class JackCapture;

class QmlTestSupport : public QObject {
    Q_OBJECT

public:
    explicit QmlTestSupport(QObject* parent = nullptr);
    ~QmlTestSupport() override;

    // A new empty folder, removed when the program ends.
    Q_INVOKABLE QString makeTempDir();
    // The folder of the running program (where the launcher looks for Resources/sbin).
    Q_INVOKABLE QString applicationDir() const;
    // A file URL for a local path, as a file dialog or a drop gives it.
    Q_INVOKABLE QString fileUrl(const QString& path) const;

    // A 16-bit PCM WAV file: `channels` channels of a sine of `frequency` Hz
    // at `amplitude` (0..1), `seconds` long.
    Q_INVOKABLE bool writeToneWav(const QString& path, int sampleRate, double seconds, double frequency,
                                  double amplitude, int channels = 2);
    // A PCM WAV file of silent frames written sparsely, so hours cost no disk.
    Q_INVOKABLE bool writeSilentWav(const QString& path, int sampleRate, double seconds, int bits = 24);
    // An image of one colour, encoded by the extension's format unless
    // `format` names one ("PNG", "JPG").
    Q_INVOKABLE bool writeImage(const QString& path, int width, int height, const QString& color,
                                const QString& format = QString());
    Q_INVOKABLE bool writeText(const QString& path, const QString& text);
    // Like writeText, then marks the file executable.
    Q_INVOKABLE bool writeExecutable(const QString& path, const QString& text);
    // The file's bytes as UTF-8 text; undefined when it cannot be read.
    Q_INVOKABLE QVariant readText(const QString& path) const;
    Q_INVOKABLE bool exists(const QString& path) const;
    Q_INVOKABLE bool makeDir(const QString& path) const;
    Q_INVOKABLE bool remove(const QString& path) const;
    // Sets the permission bits (e.g. 0555 for a read-only folder).
    Q_INVOKABLE bool setMode(const QString& path, int mode) const;

    // A pointer move to (x, y) in `window` coordinates with `buttons` held and
    // keyboard `modifiers` (Qt.ShiftModifier...) in the event, sent through the
    // window's own event delivery. TestCase.mouseMove always sends no
    // modifiers, so a drag with Shift held needs this.
    Q_INVOKABLE bool sendMouseMove(QWindow* window, double x, double y, int buttons, int modifiers);

    // Drops `urls` (as text/uri-list, the way a file manager offers files) on
    // `window` at (x, y) in window coordinates: drag enter, drag move, drop, each
    // sent through the window's own event delivery. True when the drop was
    // accepted.
    Q_INVOKABLE bool dropUrls(QWindow* window, double x, double y, const QStringList& urls);

    // Titles of the application's top-level windows that are shown and exposed
    // on the display; a dialog that failed to load has none.
    Q_INVOKABLE QStringList visibleWindowTitles() const;

    // Recording of the test sound server's output (client "morvane_capture",
    // to which the tests' ALSA default device is routed). False with a
    // warning-free reason in captureError() when no server answers.
    Q_INVOKABLE bool startCapture(double maxSeconds);
    Q_INVOKABLE QString captureError() const { return captureError_; }
    Q_INVOKABLE double capturedSeconds() const;
    // RMS of the left (0) or right (1) channel over the last `seconds` recorded.
    Q_INVOKABLE double capturedRms(int channel, double seconds) const;
    Q_INVOKABLE void stopCapture();

private:
    std::vector<std::unique_ptr<QTemporaryDir>> dirs_;
    std::unique_ptr<JackCapture> capture_;
    QString captureError_;
};

}  // namespace morvane::test
