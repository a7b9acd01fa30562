/*
 * Gives QML tests file, window and audio helpers through one QObject. The file writers build their
 * bytes in memory or on disk and report success as a bool. The two WAV writers share a header
 * builder that emits little-endian PCM headers. Temporary folders stay owned by the object in
 * dirs_, so they last as long as it does. Audio capture goes through a single JackCapture held in
 * capture_: startCapture replaces it, the query methods read it while it records, and stopCapture
 * ends recording without dropping the samples.
 */
#include "QmlTestSupport.h"

#include <sys/stat.h>
#include <QColor>
#include <QCoreApplication>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QMouseEvent>
#include <QUrl>
#include <cmath>

#include "support/JackCapture.h"

namespace morvane::test {

namespace {

// Appends the low 16 bits of v in little-endian order, as WAV requires; any higher bits are
// dropped.
void put16(QByteArray& out, quint32 v) {
    out.append(char(v & 0xFF));
    out.append(char((v >> 8) & 0xFF));
}
// Little-endian 32-bit write built from two 16-bit halves, low half first.
void put32(QByteArray& out, quint32 v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

// Builds the 44-byte canonical header of an uncompressed PCM WAV file whose data chunk holds
// `frames` frames. For stereo 16-bit at 44100 Hz, blockAlign is 4 and the byte rate is 176400;
// 1000 frames give a data size of 4000 and a RIFF size of 4036.
QByteArray wavHeader(quint32 rate, quint16 channels, quint16 bits, quint64 frames) {
    const quint32 blockAlign = channels * (bits / 8u);
    const quint64 dataBytes = frames * blockAlign;
    QByteArray out;
    out.append("RIFF");
    // The RIFF size counts everything after this field: the 36 remaining header bytes plus the
    // data. It is clamped to the 32-bit maximum so a very long file still gets a header that fits.
    put32(out, quint32(qMin<quint64>(36 + dataBytes, 0xFFFFFFFFu)));
    out.append("WAVEfmt ");
    // A fmt chunk size of 16 and format tag 1 mark plain integer PCM without an extension.
    put32(out, 16);
    put16(out, 1);
    put16(out, channels);
    put32(out, rate);
    put32(out, rate * blockAlign);
    put16(out, quint16(blockAlign));
    put16(out, bits);
    out.append("data");
    put32(out, quint32(qMin<quint64>(dataBytes, 0xFFFFFFFFu)));
    return out;
}

}  // namespace

QmlTestSupport::QmlTestSupport(QObject* parent) : QObject(parent) {}
QmlTestSupport::~QmlTestSupport() = default;

QString QmlTestSupport::makeTempDir() {
    // QTemporaryDir replaces the XXXXXX with a unique suffix.
    auto dir = std::make_unique<QTemporaryDir>(QDir::temp().filePath(QStringLiteral("morvane-qml-XXXXXX")));
    if (!dir->isValid())
        return {};
    const QString path = dir->path();
    // Kept alive in dirs_ so the folder is removed only when this object is destroyed, not when
    // the function returns.
    dirs_.push_back(std::move(dir));
    return path;
}

QString QmlTestSupport::applicationDir() const {
    return QCoreApplication::applicationDirPath();
}

QString QmlTestSupport::fileUrl(const QString& path) const {
    return QUrl::fromLocalFile(path).toString();
}

bool QmlTestSupport::dropUrls(QWindow* window, double x, double y, const QStringList& urls) {
    if (!window)
        return false;
    QList<QUrl> list;
    for (const QString& url : urls)
        list.append(QUrl(url));
    QMimeData data;
    data.setUrls(list);
    // Drag events take integer positions, so fractional QML coordinates are rounded.
    const QPoint pos(int(std::lround(x)), int(std::lround(y)));
    const Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;
    QDragEnterEvent enter(pos, actions, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &enter);
    // A target that refuses the enter event would not get the drop, so the sequence stops here and
    // reports false.
    if (!enter.isAccepted())
        return false;
    QDragMoveEvent move(pos, actions, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &move);
    QDropEvent drop(pos, actions, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &drop);
    return drop.isAccepted();
}

bool QmlTestSupport::sendMouseMove(QWindow* window, double x, double y, int buttons, int modifiers) {
    if (!window)
        return false;
    const QPointF pos(x, y);
    // A move event has no changed button, so the held buttons go only in the buttons argument. The
    // global position is derived from the window for handlers that read it.
    QMouseEvent move(QEvent::MouseMove, pos, pos, window->mapToGlobal(pos.toPoint()), Qt::NoButton,
                     Qt::MouseButtons(buttons), Qt::KeyboardModifiers(modifiers));
    QCoreApplication::sendEvent(window, &move);
    return true;
}

QStringList QmlTestSupport::visibleWindowTitles() const {
    QStringList titles;
    for (QWindow* window : QGuiApplication::topLevelWindows()) {
        // Requiring exposure as well as visibility leaves out windows that are shown but not yet
        // mapped on the display.
        if (window->isVisible() && window->isExposed())
            titles.append(window->title());
    }
    return titles;
}

bool QmlTestSupport::writeToneWav(const QString& path, int sampleRate, double seconds, double frequency,
                                  double amplitude, int channels) {
    // The frame count is rounded; for example, 0.5 s at 44100 Hz gives 22050 frames.
    const quint64 frames = quint64(std::llround(seconds * sampleRate));
    QByteArray bytes = wavHeader(quint32(sampleRate), quint16(channels), 16, frames);
    bytes.reserve(bytes.size() + int(frames * quint64(channels) * 2));
    // Phase advance per frame in radians. Sample k is sin(step·k) scaled to the 16-bit range, and
    // every channel of a frame gets the same value.
    const double step = 2.0 * M_PI * frequency / sampleRate;
    for (quint64 k = 0; k < frames; ++k) {
        const auto v = qint16(std::lround(amplitude * 32767.0 * std::sin(step * double(k))));
        for (int c = 0; c < channels; ++c)
            put16(bytes, quint16(v));
    }
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

bool QmlTestSupport::writeSilentWav(const QString& path, int sampleRate, double seconds, int bits) {
    const quint64 frames = quint64(std::llround(seconds * sampleRate));
    const QByteArray header = wavHeader(quint32(sampleRate), 2, quint16(bits), frames);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(header) != header.size())
        return false;
    // Only the header is written; resizing extends the file with zero bytes for the data chunk.
    // For 1 s at 48000 Hz with 24 bits, that is 48000·2·3 = 288000 bytes after the 44-byte header.
    return file.resize(header.size() + qint64(frames * 2 * quint64(bits / 8)));
}

bool QmlTestSupport::writeImage(const QString& path, int width, int height, const QString& color,
                                const QString& format) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(color));
    // A null format lets QImage choose the encoder from the path's extension.
    return image.save(path, format.isEmpty() ? nullptr : qPrintable(format));
}

bool QmlTestSupport::writeText(const QString& path, const QString& text) {
    QFile file(path);
    const QByteArray bytes = text.toUtf8();
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

bool QmlTestSupport::writeExecutable(const QString& path, const QString& text) {
    return writeText(path, text) && setMode(path, 0755);
}

// Returns an invalid QVariant on failure, so QML sees undefined rather than an empty string and
// can tell an unreadable file from an empty one.
QVariant QmlTestSupport::readText(const QString& path) const {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

bool QmlTestSupport::exists(const QString& path) const {
    return QFileInfo::exists(path);
}

bool QmlTestSupport::makeDir(const QString& path) const {
    return QDir().mkpath(path);
}

bool QmlTestSupport::remove(const QString& path) const {
    QFileInfo info(path);
    // A symbolic link to a folder is removed as the link itself, leaving the target's contents
    // alone.
    if (info.isDir() && !info.isSymLink())
        return QDir(path).removeRecursively();
    return QFile::remove(path);
}

bool QmlTestSupport::setMode(const QString& path, int mode) const {
    // The mode goes straight to chmod as permission bits, after the path is converted to the file
    // system's encoding.
    return ::chmod(QFile::encodeName(path).constData(), mode_t(mode)) == 0;
}

bool QmlTestSupport::startCapture(double maxSeconds) {
    // The previous capture is destroyed first, closing its client so the fixed client name is free
    // for the new one.
    capture_.reset();
    // The buffer length is maxSeconds at 48000 frames per second; for example, 10 s gives 480000
    // frames.
    auto capture = std::make_unique<JackCapture>("morvane_capture", std::size_t(maxSeconds * 48000.0));
    if (!capture->ok()) {
        captureError_ = QString::fromStdString(capture->error());
        return false;
    }
    // A successful start clears any message left by an earlier failure.
    captureError_.clear();
    capture_ = std::move(capture);
    return true;
}

double QmlTestSupport::capturedSeconds() const {
    // Returns zero when nothing has been started or the client has no rate, which also avoids
    // dividing by zero.
    if (!capture_ || capture_->sampleRate() == 0)
        return 0.0;
    return double(capture_->frames()) / capture_->sampleRate();
}

double QmlTestSupport::capturedRms(int channel, double seconds) const {
    if (!capture_)
        return 0.0;
    const std::vector<float> samples = capture_->channel(channel);
    const std::size_t frames = samples.size();
    // Takes the most recent count frames, or all of them if fewer were recorded. For example, 0.5
    // s at 48000 Hz uses the last 24000 samples.
    const std::size_t count = std::min(frames, std::size_t(seconds * capture_->sampleRate()));
    if (count == 0)
        return 0.0;
    double sum = 0.0;
    for (std::size_t i = frames - count; i < frames; ++i)
        sum += double(samples[i]) * double(samples[i]);
    return std::sqrt(sum / double(count));
}

void QmlTestSupport::stopCapture() {
    // Recording ends but capture_ is kept, so the queries still return the recorded data
    // afterwards.
    if (capture_)
        capture_->stop();
}

}  // namespace morvane::test
