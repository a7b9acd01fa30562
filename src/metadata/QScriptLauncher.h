#pragma once
// The QML type ScriptLauncher: runs the external stem tool (one process at a
// time), collects its merged standard output and error, follows its progress
// reports "[Done n/m]", can kill it, and offers two small file operations.
// Everything runs on the GUI thread; the process reports through the event loop.
#include <QByteArray>
#include <QObject>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace kelv {

class QScriptLauncher : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool running READ running NOTIFY runningChanged)
    Q_PROPERTY(int progressDone READ progressDone NOTIFY progressDoneChanged)
    Q_PROPERTY(int progressTotal READ progressTotal NOTIFY progressTotalChanged)
    Q_PROPERTY(QString output READ output NOTIFY outputChanged)
    // True once a run has ended with its last report complete (done equal to
    // total) and the process exited normally with exit code 0. Reset by every
    // launch; already set when `running` turns false.
    Q_PROPERTY(bool succeeded READ succeeded NOTIFY succeededChanged)
    // Why the last launch could not start the program at all ("Could not
    // start <program>: <reason>"); empty when it started or nothing was
    // launched. Set before `running` turns false.
    Q_PROPERTY(QString errorText READ errorText NOTIFY errorTextChanged)

public:
    explicit QScriptLauncher(QObject* parent = nullptr);
    ~QScriptLauncher() override;

    bool running() const { return running_; }
    int progressDone() const { return progressDone_; }
    int progressTotal() const { return progressTotal_; }
    QString output() const { return output_; }
    bool succeeded() const { return succeeded_; }
    QString errorText() const { return errorText_; }

    // The tool's directory: the application's directory + "/Resources/sbin".
    Q_INVOKABLE QString scriptDir() const;
    // Starts a command line split by Qt's rules (blanks separate arguments,
    // double quotes group). Ignored while a process is starting or running.
    Q_INVOKABLE void launchScript(const QString& command);
    // Starts `program` with `arguments` passed exactly as given, one list entry
    // per argument, whatever blanks, quotes or other characters they hold.
    Q_INVOKABLE void launchProgram(const QString& program, const QStringList& arguments);
    // Kills the process. A cancel while it is still starting is kept and done
    // as soon as it runs; with nothing running it does nothing.
    Q_INVOKABLE void cancelScript();
    // Replaces the file's content with `content` in UTF-8. `path` is a "file:"
    // URL or a plain path taken verbatim. False with the warning "Couldn't open
    // save file." when it cannot be opened, false on a short write.
    Q_INVOKABLE bool writeFile(const QString& path, const QString& content);
    // Removes the file named like writeFile's path; whether that succeeded.
    Q_INVOKABLE bool deleteFile(const QString& url);

signals:
    void runningChanged();
    void progressDoneChanged();
    void progressTotalChanged();
    void outputChanged();
    void succeededChanged();
    void errorTextChanged();

private slots:
    void onProcessStateChanged(QProcess::ProcessState newState);
    void onProcessReadyReadStandardOutput();

private:
    static QString appDirectory();
    static QString resourcesDirectory();
    static QString toolDirectory();

    // Resets output and progress for a new run; false when a run is under way.
    bool prepareLaunch();
    void startProcess(const QString& program, const QStringList& arguments);
    // Decodes `bytes` as the continuation of one UTF-8 stream; with `final`,
    // an incomplete trailing sequence is decoded (as replacement) too.
    void appendOutput(const QByteArray& bytes, bool final);
    void parseProgress();
    void setSucceeded(bool value);
    void setErrorText(const QString& text);
    // Ends a run: takes the last output in, judges it, reports `running` false.
    void finishRun();

    bool running_ = false;
    QProcess childProcess_;
    QString output_;
    int progressDone_ = 0;
    int progressTotal_ = 1;
    bool succeeded_ = false;
    QString errorText_;
    bool cancelRequested_ = false;
    bool startFailed_ = false;
    bool reachedRunning_ = false;
    // Bytes of a UTF-8 sequence split across two reads.
    QByteArray pendingBytes_;
    // Where the next progress search starts (the end of the last match, in
    // UTF-16 units of output_) and the values of the last valid report so far.
    int progressScanFrom_ = 0;
    int lastDone_ = 0;
    int lastTotal_ = 10;
};

}  // namespace kelv
