#include "metadata/QScriptLauncher.h"

#include <QCoreApplication>
#include <QFile>
#include <QRegularExpression>

#include "metadata/LocalFile.h"

namespace kelv {
namespace {

// Length of the trailing bytes of `bytes` that start a UTF-8 sequence without
// completing it (0 to 3).
int incompleteUtf8Tail(const QByteArray& bytes) {
    const int n = bytes.size();
    for (int back = 1; back <= 3 && back <= n; ++back) {
        const auto byte = static_cast<unsigned char>(bytes.at(n - back));
        if ((byte & 0xC0) == 0x80)
            continue;  // continuation byte: keep looking for the lead byte
        int length = 1;
        if ((byte & 0xE0) == 0xC0)
            length = 2;
        else if ((byte & 0xF0) == 0xE0)
            length = 3;
        else if ((byte & 0xF8) == 0xF0)
            length = 4;
        return length > back ? back : 0;
    }
    return 0;
}

}  // namespace

QScriptLauncher::QScriptLauncher(QObject* parent) : QObject(parent), childProcess_(this) {
    childProcess_.setProcessChannelMode(QProcess::MergedChannels);
    connect(&childProcess_, &QProcess::stateChanged, this, &QScriptLauncher::onProcessStateChanged);
    connect(&childProcess_, &QProcess::readyReadStandardOutput, this,
            &QScriptLauncher::onProcessReadyReadStandardOutput);
    // QProcess keeps its last error across runs, so the failure of this run's
    // start is tracked here (reported before the state returns to NotRunning).
    connect(&childProcess_, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart) {
            startFailed_ = true;
            setSucceeded(false);
            setErrorText(QStringLiteral("Could not start %1: %2")
                             .arg(childProcess_.program(), childProcess_.errorString()));
        }
    });
}

QScriptLauncher::~QScriptLauncher() {
    // The process object kills a tool that still runs; its state signals must
    // not reach this half-destroyed launcher.
    childProcess_.disconnect(this);
}

QString QScriptLauncher::appDirectory() {
    return QCoreApplication::applicationDirPath();
}
QString QScriptLauncher::resourcesDirectory() {
    return appDirectory() + QStringLiteral("/Resources");
}
QString QScriptLauncher::toolDirectory() {
    return resourcesDirectory() + QStringLiteral("/sbin");
}

QString QScriptLauncher::scriptDir() const {
    return toolDirectory();
}

bool QScriptLauncher::prepareLaunch() {
    // `running_` also covers a failed start whose end is still queued.
    if (childProcess_.state() != QProcess::NotRunning || running_)
        return false;
    output_.clear();
    pendingBytes_.clear();
    progressScanFrom_ = 0;
    lastDone_ = 0;
    lastTotal_ = 10;
    cancelRequested_ = false;
    startFailed_ = false;
    reachedRunning_ = false;
    setSucceeded(false);
    setErrorText(QString());
    parseProgress();
    return true;
}

void QScriptLauncher::launchScript(const QString& command) {
    if (!prepareLaunch())
        return;
    QStringList arguments = QProcess::splitCommand(command);
    const QString program = arguments.isEmpty() ? QString() : arguments.takeFirst();
    startProcess(program, arguments);
}

void QScriptLauncher::launchProgram(const QString& program, const QStringList& arguments) {
    if (!prepareLaunch())
        return;
    startProcess(program, arguments);
}

void QScriptLauncher::startProcess(const QString& program, const QStringList& arguments) {
    childProcess_.start(program, arguments, QIODevice::ReadWrite);
    // Nothing is ever written to the tool: it sees the end of its input at
    // once instead of waiting on it forever.
    childProcess_.closeWriteChannel();
}

void QScriptLauncher::cancelScript() {
    switch (childProcess_.state()) {
        case QProcess::Running:
            childProcess_.kill();
            break;
        case QProcess::Starting:
            cancelRequested_ = true;
            break;
        case QProcess::NotRunning:
            break;
    }
}

void QScriptLauncher::onProcessStateChanged(QProcess::ProcessState newState) {
    switch (newState) {
        case QProcess::NotRunning:
            // A program that never ran: QProcess reports its FailedToStart error
            // only after this state change, so the run ends once that is in.
            if (!reachedRunning_)
                QMetaObject::invokeMethod(
                    this, [this] { finishRun(); }, Qt::QueuedConnection);
            else
                finishRun();
            break;
        case QProcess::Starting:
            running_ = true;
            emit runningChanged();
            break;
        case QProcess::Running:
            reachedRunning_ = true;
            running_ = true;
            emit runningChanged();
            if (cancelRequested_)
                childProcess_.kill();
            break;
    }
}

void QScriptLauncher::finishRun() {
    // Whatever the process printed last is in before the run is judged.
    const int before = output_.size();
    appendOutput(childProcess_.readAllStandardOutput(), true);
    parseProgress();
    if (output_.size() != before)
        emit outputChanged();
    setSucceeded(!startFailed_ && !cancelRequested_ && childProcess_.exitStatus() == QProcess::NormalExit &&
                 childProcess_.exitCode() == 0 && progressDone_ == progressTotal_);
    cancelRequested_ = false;
    running_ = false;
    emit runningChanged();
}

void QScriptLauncher::onProcessReadyReadStandardOutput() {
    appendOutput(childProcess_.readAllStandardOutput(), false);
    parseProgress();
    emit outputChanged();
}

void QScriptLauncher::appendOutput(const QByteArray& bytes, bool final) {
    QByteArray data = pendingBytes_ + bytes;
    pendingBytes_.clear();
    if (!final) {
        const int tail = incompleteUtf8Tail(data);
        pendingBytes_ = data.right(tail);
        data.chop(tail);
    }
    output_ += QString::fromUtf8(data);
}

void QScriptLauncher::parseProgress() {
    static const QRegularExpression report(QStringLiteral("\\[Done (\\d+)/(\\d+)\\]"));
    // Matches do not overlap, so resuming after the last one finds exactly the
    // reports that a search of the whole output would find after it.
    auto matches = report.globalMatch(output_, progressScanFrom_);
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        progressScanFrom_ = match.capturedEnd(0);
        bool doneOk = false;
        bool totalOk = false;
        const int done = match.capturedRef(1).toInt(&doneOk, 10);
        const int total = match.capturedRef(2).toInt(&totalOk, 10);
        if (doneOk && totalOk) {
            lastDone_ = done;
            lastTotal_ = total;
        }
    }
    if (lastDone_ != progressDone_) {
        progressDone_ = lastDone_;
        emit progressDoneChanged();
    }
    if (lastTotal_ != progressTotal_) {
        progressTotal_ = lastTotal_;
        emit progressTotalChanged();
    }
}

void QScriptLauncher::setSucceeded(bool value) {
    if (succeeded_ != value) {
        succeeded_ = value;
        emit succeededChanged();
    }
}

bool QScriptLauncher::writeFile(const QString& path, const QString& content) {
    return writeWholeFile(localFilePath(path), content.toUtf8());
}

bool QScriptLauncher::deleteFile(const QString& url) {
    const QString path = localFilePath(url);
    return !path.isEmpty() && QFile::remove(path);
}

void QScriptLauncher::setErrorText(const QString& text) {
    if (errorText_ == text)
        return;
    errorText_ = text;
    emit errorTextChanged();
}

}  // namespace kelv
