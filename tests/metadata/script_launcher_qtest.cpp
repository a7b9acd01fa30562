/*
 * Runs QScriptLauncher against an executable tool copied into a fresh Resources/sbin, whose plan
 * file lines (out, err, waitfor, sleep, readstdin, exit, crash) steer what it prints and how it
 * ends. Tests start a run with launchScript, which takes a command line, or launchProgram, which
 * takes a program and an argument list. waitUntil keeps the Qt event loop turning so output and
 * state changes arrive. The tests then check output, progress, succeeded, errorText, the signals
 * behind them and the arguments the tool recorded. A literal \n in a plan line reaches the output
 * as a newline.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUrl>
#include <chrono>
#include <functional>
#include <string>

#include "metadata/QScriptLauncher.h"

namespace {

using kelv::QScriptLauncher;

// Ten seconds gives a slow process start room; a test needing a tighter bound passes its own.
constexpr std::chrono::milliseconds defaultTimeout{10000};

// Waits, running the event loop, until `done` holds or the time is up.
bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = defaultTimeout) {
    QElapsedTimer timer;
    timer.start();
    // Checks done first, so a condition that already holds returns at once without running the
    // event loop.
    while (!done()) {
        if (timer.elapsed() > timeout.count())
            return false;
        // Each pass runs pending events for at most 10 ms, so the deadline is checked often; a
        // false return lets the caller ASSERT instead of hanging.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

// Every test gets a fresh Resources/sbin with the stand-in tool, a plan file
// the tool follows and a file where it records its arguments.
class ScriptLauncherTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        ASSERT_TRUE(QDir(dir_.path()).mkpath("Resources/sbin"));
        tool_ = dir_.filePath("Resources/sbin/kelv-stem");
        ASSERT_TRUE(QFile::copy(QStringLiteral(MORVANE_FAKE_STEM_TOOL), tool_));
        ASSERT_TRUE(QFile::setPermissions(tool_, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        // Both paths lie inside dir_, so every test's plan and argument record are its own, and
        // TearDown unsets the variables again.
        qputenv("FAKE_STEM_PLAN", planPath().toLocal8Bit());
        qputenv("FAKE_STEM_ARGS", argsPath().toLocal8Bit());
    }
    void TearDown() override {
        qunsetenv("FAKE_STEM_PLAN");
        qunsetenv("FAKE_STEM_ARGS");
        // Let a killed or finished tool be reaped before the folder goes away.
        waitUntil([this] { return !launcher_.running(); });
    }

    QString planPath() const { return dir_.filePath("plan"); }
    QString argsPath() const { return dir_.filePath("args"); }
    // A file go1, go2 and so on releases the matching waitfor line of a plan; go() creates an
    // empty one.
    QString goPath(int n) const { return dir_.filePath(QString("go%1").arg(n)); }
    void writePlan(const QString& plan) {
        QFile file(planPath());
        // Truncate keeps a shorter plan from inheriting the tail of the previous one, which
        // matters in the loops that rewrite the plan per case.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(plan.toUtf8());
    }
    void go(int n) {
        QFile file(goPath(n));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    QStringList recordedArguments() const {
        QFile file(argsPath());
        // Returns a marker instead of an empty list, so a tool that never ran fails a comparison
        // with an empty argument list.
        if (!file.open(QIODevice::ReadOnly))
            return {"<no arguments recorded>"};
        QStringList arguments;
        for (const QByteArray& arg : file.readAll().split('\0'))
            arguments << QString::fromUtf8(arg);
        // Every argument ends with a NUL, so split leaves one empty element after the last one.
        // For "a\0b\0", split gives a, b, "" and the result is a, b, while a real empty argument
        // in the middle survives.
        arguments.removeLast();  // after the last NUL
        return arguments;
    }
    bool runToEnd(const QString& command) {
        // launchScript returns before the process ends; the wait returns false if it is still
        // running after the default timeout.
        launcher_.launchScript(command);
        return waitUntil([this] { return !launcher_.running(); });
    }

    QTemporaryDir dir_;
    QString tool_;
    QScriptLauncher launcher_;
};

// A launcher that never ran reports total 1 instead of the 10 each launch sets, and looks for its
// tool under the application folder's Resources/sbin.
TEST_F(ScriptLauncherTest, FreshLauncher) {
    EXPECT_FALSE(launcher_.running());
    EXPECT_TRUE(launcher_.output().isEmpty());
    EXPECT_EQ(launcher_.progressDone(), 0);
    EXPECT_EQ(launcher_.progressTotal(), 1);
    EXPECT_FALSE(launcher_.succeeded());
    EXPECT_EQ(launcher_.scriptDir(), QCoreApplication::applicationDirPath() + "/Resources/sbin");
}

TEST_F(ScriptLauncherTest, SuccessfulRunSignals) {
    // Reports from both out and err lines land in output and count toward progress; the run ends
    // at 2/2 with exit code 0.
    writePlan("out working\\n\nout [Done 1/2]\\n\nerr [Done 2/2]\\n\nexit 0\n");
    QSignalSpy running(&launcher_, &QScriptLauncher::runningChanged);
    QSignalSpy done(&launcher_, &QScriptLauncher::progressDoneChanged);
    QSignalSpy total(&launcher_, &QScriptLauncher::progressTotalChanged);
    QSignalSpy output(&launcher_, &QScriptLauncher::outputChanged);
    QSignalSpy succeeded(&launcher_, &QScriptLauncher::succeededChanged);
    QVector<bool> runningValues;
    // Records running() at each runningChanged, so the three transitions are checked and not just
    // their count.
    QObject::connect(&launcher_, &QScriptLauncher::runningChanged,
                     [&] { runningValues << launcher_.running(); });
    QVector<bool> succeededWhenStopped;
    // Samples succeeded at the moment running turns false, to show the verdict is already set by
    // then.
    QObject::connect(&launcher_, &QScriptLauncher::runningChanged, [&] {
        if (!launcher_.running())
            succeededWhenStopped << launcher_.succeeded();
    });

    // The launch resets done to 0 and total to 10 before returning; only total changes value here,
    // so only its signal fires.
    launcher_.launchScript(tool_);
    EXPECT_TRUE(launcher_.running());
    EXPECT_EQ(launcher_.progressDone(), 0);
    EXPECT_EQ(launcher_.progressTotal(), 10);
    EXPECT_EQ(done.count(), 0);   // 0 already
    EXPECT_EQ(total.count(), 1);  // 1 -> 10
    ASSERT_TRUE(waitUntil([&] { return !launcher_.running(); }));

    EXPECT_EQ(runningValues, (QVector<bool>{true, true, false}));  // Starting, Running, NotRunning
    EXPECT_EQ(launcher_.output(), "working\n[Done 1/2]\n[Done 2/2]\n");
    EXPECT_EQ(launcher_.progressDone(), 2);
    EXPECT_EQ(launcher_.progressTotal(), 2);
    EXPECT_GE(output.count(), 1);
    EXPECT_TRUE(launcher_.succeeded());
    EXPECT_EQ(succeeded.count(), 1);
    EXPECT_EQ(succeededWhenStopped, QVector<bool>{true});  // judged before running turns false
    EXPECT_EQ(running.count(), 3);
}

TEST_F(ScriptLauncherTest, ProgressReportsParsedFromWholeOutput) {
    struct Case {
        const char* plan;
        int done;
        int total;
    };
    // The last well-formed "[Done n/m]" in the whole output wins. Malformed forms (spaces, lower
    // case, a sign, numbers beyond 32 bits) are skipped, leaving the earlier valid report or the
    // launch values 0/10. Leading zeros are accepted, and 0/0 counts as success because done
    // equals total.
    const Case cases[] = {
        {"out [Done 3/7]\\n\nout more [Done 4/7] text\\n\n", 4, 7},
        {"out [Done 3/7] [Done 99999999999/7]\\n\n", 3, 7},  // too large for 32 bits: ignored
        {"out [Done 3/7] [Done 1/4294967296]\\n\n", 3, 7},
        {"out [Done 05/10]\n", 5, 10},
        {"out [Done 1 / 2]\\n\n", 0, 10},
        {"out [done 1/2]\\n\n", 0, 10},
        {"out [Done -1/2]\\n\n", 0, 10},
        {"out [Done 0/0]\n", 0, 0},
        {"out [Done 2147483647/2147483647]\n", 2147483647, 2147483647},
        {"out no reports at all\n", 0, 10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.plan);
        writePlan(c.plan);
        // Each case reuses the same launcher, so this also checks that every launch starts from
        // 0/10 and not from the previous case's result.
        ASSERT_TRUE(runToEnd(tool_));
        EXPECT_EQ(launcher_.progressDone(), c.done);
        EXPECT_EQ(launcher_.progressTotal(), c.total);
        EXPECT_EQ(launcher_.succeeded(), c.done == c.total);
    }
}

TEST_F(ScriptLauncherTest, ReportSplitAcrossReads) {
    // The report is split over two writes; waitfor holds the second half back until go(1).
    writePlan(QString("out [Done 1\nwaitfor %1\nout /2]\nwaitfor %2\n").arg(goPath(1), goPath(2)));
    launcher_.launchScript(tool_);
    ASSERT_TRUE(waitUntil([&] { return launcher_.output() == "[Done 1"; }));
    // A half report changes nothing; progress is parsed from the whole accumulated output, so once
    // "/2]" arrives it reads 1/2.
    EXPECT_EQ(launcher_.progressDone(), 0);
    EXPECT_EQ(launcher_.progressTotal(), 10);
    go(1);
    ASSERT_TRUE(waitUntil([&] { return launcher_.output() == "[Done 1/2]"; }));
    EXPECT_EQ(launcher_.progressDone(), 1);
    EXPECT_EQ(launcher_.progressTotal(), 2);
    EXPECT_TRUE(launcher_.running());
    // Lets the tool finish, so TearDown's wait for the launcher does not hit its timeout.
    go(2);
}

TEST_F(ScriptLauncherTest, Utf8CharacterSplitAcrossReadsStaysWhole) {
    // U+00E9 is C3 A9 and U+266B is E2 99 AB; each is cut after its first byte.
    writePlan(QString("out Caf\\0303\nwaitfor %1\nout \\0251 \\0342\nwaitfor %2\nout \\0231\\0253\n")
                  .arg(goPath(1), goPath(2)));
    launcher_.launchScript(tool_);
    ASSERT_TRUE(waitUntil([&] { return launcher_.output() == "Caf"; }));
    go(1);
    // The lone first byte is held back until its continuation arrives, so output never shows a
    // broken character in between.
    ASSERT_TRUE(waitUntil([&] { return launcher_.output() == QString::fromUtf8("Caf\xc3\xa9 "); }));
    go(2);
    ASSERT_TRUE(waitUntil([&] { return !launcher_.running(); }));
    EXPECT_EQ(launcher_.output(), QString::fromUtf8("Caf\xc3\xa9 \xe2\x99\xab"));
}

TEST_F(ScriptLauncherTest, IncompleteUtf8AtTheEndIsNotDropped) {
    // The plan ends after the first byte of a two-byte character; when the process ends, that held
    // byte is flushed as one replacement character instead of being dropped.
    writePlan("out end\\0303\n");
    QString lastNotified;
    QObject::connect(&launcher_, &QScriptLauncher::outputChanged, [&] { lastNotified = launcher_.output(); });
    ASSERT_TRUE(runToEnd(tool_));
    const QString expected = QString("end") + QChar(QChar::ReplacementCharacter);
    EXPECT_EQ(launcher_.output(), expected);
    EXPECT_EQ(lastNotified, expected);  // the flushed tail is announced too
}

TEST_F(ScriptLauncherTest, FailureAfterLastReportIsNoSuccess) {
    struct Case {
        const char* plan;
    };
    // A nonzero exit code or a crash after a complete 3/3 report still leaves succeeded false, so
    // progress alone does not decide.
    const Case cases[] = {
        {"out [Done 3/3]\\n\nexit 2\n"},
        {"out [Done 3/3]\\n\ncrash\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.plan);
        writePlan(c.plan);
        ASSERT_TRUE(runToEnd(tool_));
        EXPECT_EQ(launcher_.progressDone(), 3);
        EXPECT_EQ(launcher_.progressTotal(), 3);
        EXPECT_FALSE(launcher_.succeeded());
    }
    // A later clean run succeeds again: nothing of the failure sticks.
    writePlan("out [Done 1/1]\n");
    ASSERT_TRUE(runToEnd(tool_));
    EXPECT_TRUE(launcher_.succeeded());
}

TEST_F(ScriptLauncherTest, LaunchResetsProgressOfPreviousRun) {
    writePlan("out [Done 7/7]\n");
    ASSERT_TRUE(runToEnd(tool_));
    ASSERT_EQ(launcher_.progressDone(), 7);
    // The new plan blocks until go(1), so the spies below see only what the launch itself changes.
    writePlan(QString("waitfor %1\n").arg(goPath(1)));
    QSignalSpy done(&launcher_, &QScriptLauncher::progressDoneChanged);
    QSignalSpy total(&launcher_, &QScriptLauncher::progressTotalChanged);
    QSignalSpy output(&launcher_, &QScriptLauncher::outputChanged);
    QSignalSpy succeeded(&launcher_, &QScriptLauncher::succeededChanged);
    launcher_.launchScript(tool_);
    // done 7 to 0, total 7 to 10 and succeeded true to false each emit exactly once.
    EXPECT_EQ(done.count(), 1);
    EXPECT_EQ(total.count(), 1);
    EXPECT_EQ(output.count(), 0);  // cleared silently
    EXPECT_EQ(succeeded.count(), 1);
    EXPECT_TRUE(launcher_.output().isEmpty());
    EXPECT_EQ(launcher_.progressDone(), 0);
    EXPECT_EQ(launcher_.progressTotal(), 10);
    // Releases the waiting tool so it can end before TearDown.
    go(1);
}

TEST_F(ScriptLauncherTest, LaunchWhileRunningIsIgnored) {
    writePlan(QString("out first\nwaitfor %1\n").arg(goPath(1)));
    launcher_.launchScript(tool_);
    ASSERT_TRUE(waitUntil([&] { return launcher_.output() == "first"; }));
    QSignalSpy running(&launcher_, &QScriptLauncher::runningChanged);
    // Both launch calls are rejected while a run is active: there is no runningChanged, output is
    // unchanged, and "other" never reaches the tool.
    launcher_.launchScript(tool_ + " other");
    launcher_.launchProgram(tool_, {"other"});
    EXPECT_EQ(launcher_.output(), "first");
    EXPECT_EQ(running.count(), 0);
    go(1);
    ASSERT_TRUE(waitUntil([&] { return !launcher_.running(); }));
    // The first launch passed no arguments, so the record is empty, and removeLast drops the
    // single empty element split yields.
    EXPECT_EQ(recordedArguments(), QStringList{});
}

TEST_F(ScriptLauncherTest, CancelKillsRunningTool) {
    writePlan(QString("out [Done 1/5]\nwaitfor %1\nout [Done 5/5]\n").arg(goPath(1)));
    launcher_.launchScript(tool_);
    ASSERT_TRUE(waitUntil([&] { return launcher_.progressDone() == 1; }));
    // Kills the tool while it waits for a go file that never appears; progress keeps the last
    // report seen, 1/5, and the run is no success.
    launcher_.cancelScript();
    ASSERT_TRUE(waitUntil([&] { return !launcher_.running(); }));
    EXPECT_EQ(launcher_.progressDone(), 1);
    EXPECT_EQ(launcher_.progressTotal(), 5);
    EXPECT_FALSE(launcher_.succeeded());
}

TEST_F(ScriptLauncherTest, CancelWhileStartingIsDoneOnceItRuns) {
    // Left alone, the tool would report completion after five seconds.
    writePlan("sleep 5\nout [Done 1/1]\n");
    launcher_.launchScript(tool_);
    ASSERT_TRUE(launcher_.running());  // still starting: the start is reported through the event loop
    launcher_.cancelScript();
    // 4 s is shorter than the plan's 5 s sleep, so ending within it shows the cancel issued while
    // starting really killed the tool.
    ASSERT_TRUE(waitUntil([&] { return !launcher_.running(); }, std::chrono::milliseconds(4000)));
    EXPECT_EQ(launcher_.output(), "");
    EXPECT_EQ(launcher_.progressDone(), 0);
    EXPECT_FALSE(launcher_.succeeded());
}

TEST_F(ScriptLauncherTest, CancelWithNothingRunningDoesNothing) {
    // With no process, cancelScript emits nothing.
    QSignalSpy running(&launcher_, &QScriptLauncher::runningChanged);
    launcher_.cancelScript();
    EXPECT_EQ(running.count(), 0);
    // A cancel that found nothing to kill does not spoil the next run.
    writePlan("out [Done 1/1]\n");
    ASSERT_TRUE(runToEnd(tool_));
    EXPECT_TRUE(launcher_.succeeded());
}

TEST_F(ScriptLauncherTest, MissingProgramEndsIncomplete) {
    QSignalSpy running(&launcher_, &QScriptLauncher::runningChanged);
    // runToEnd still returns true because a failed start also ends the run; the command's first
    // word is the program and "create" its argument.
    ASSERT_TRUE(runToEnd(dir_.filePath("Resources/sbin/no-such-tool") + " create"));
    EXPECT_FALSE(launcher_.running());
    EXPECT_EQ(launcher_.progressDone(), 0);
    // total stays at the 10 set by the launch, since no report was ever read.
    EXPECT_EQ(launcher_.progressTotal(), 10);
    EXPECT_FALSE(launcher_.succeeded());
    EXPECT_GE(running.count(), 2);  // true while starting, then false
    const QString missing = dir_.filePath("Resources/sbin/no-such-tool");
    // errorText names the program without its argument and carries the execvp error text.
    EXPECT_EQ(launcher_.errorText().toStdString(),
              ("Could not start " + missing + ": execvp: No such file or directory").toStdString());

    // An empty command line starts nothing at all.
    launcher_.launchScript("");
    EXPECT_FALSE(launcher_.running());
    EXPECT_FALSE(launcher_.succeeded());
}

TEST_F(ScriptLauncherTest, ErrorTextSaysWhyOnlyWhileTheLastLaunchFailedToStart) {
    // Removing the owner's execute bit makes the start fail with Permission denied.
    ASSERT_TRUE(QFile::setPermissions(tool_, QFile::ReadOwner | QFile::WriteOwner));
    // The reason is in by the time the run is reported over, where QML reads it.
    QString textWhenEnded = QStringLiteral("<not ended>");
    QObject::connect(&launcher_, &QScriptLauncher::runningChanged, [&] {
        if (!launcher_.running())
            textWhenEnded = launcher_.errorText();
    });
    launcher_.launchProgram(tool_, {"create"});
    ASSERT_TRUE(waitUntil([this] { return !launcher_.running(); }));
    EXPECT_EQ(textWhenEnded, launcher_.errorText());
    EXPECT_FALSE(launcher_.succeeded());
    EXPECT_EQ(launcher_.errorText().toStdString(),
              ("Could not start " + tool_ + ": execvp: Permission denied").toStdString());

    ASSERT_TRUE(QFile::setPermissions(tool_, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    writePlan("out [Done 1/1]\n");
    QSignalSpy changed(&launcher_, &QScriptLauncher::errorTextChanged);
    launcher_.launchProgram(tool_, {"create"});
    // The launch clears the text at once; that clearing is the single errorTextChanged the spy
    // sees, since the run then stays free of errors.
    EXPECT_TRUE(launcher_.errorText().isEmpty());  // cleared by the launch itself
    ASSERT_TRUE(waitUntil([this] { return !launcher_.running(); }));
    EXPECT_TRUE(launcher_.succeeded());
    EXPECT_TRUE(launcher_.errorText().isEmpty());
    EXPECT_EQ(changed.count(), 1);
}

TEST_F(ScriptLauncherTest, ToolReadingItsInputIsNotLeftWaiting) {
    // The plan reads standard input before reporting; succeeding within the timeout shows the tool
    // is not left waiting on its input.
    writePlan("readstdin\nout [Done 1/1]\n");
    ASSERT_TRUE(runToEnd(tool_));
    EXPECT_TRUE(launcher_.succeeded());
}

TEST_F(ScriptLauncherTest, ArgumentListArrivesIntact) {
    writePlan("out [Done 1/1]\n");
    // Quotes, percent signs, an apostrophe, an empty argument, non-ASCII UTF-8 and backslashes;
    // launchProgram must pass each one as a single argument, unchanged.
    const QStringList arguments = {"create",
                                   "-x",
                                   "/music/my \"best\" mix #1.wav",
                                   "-s",
                                   "/music/100% drums.wav",
                                   "it's",
                                   "",
                                   QString::fromUtf8("/music/Caf\xc3\xa9 \xe2\x99\xab.m4a"),
                                   "-o",
                                   "C:\\out dir\\x.stem.mp4"};
    launcher_.launchProgram(tool_, arguments);
    ASSERT_TRUE(waitUntil([&] { return !launcher_.running(); }));
    EXPECT_EQ(recordedArguments(), arguments);
    EXPECT_TRUE(launcher_.succeeded());
}

TEST_F(ScriptLauncherTest, CommandLineQuotesGroupArguments) {
    writePlan("out [Done 1/1]\n");
    // launchScript splits the command line on blanks, with double quotes grouping a word that
    // contains blanks and being removed from it; the quoted first word is the program.
    ASSERT_TRUE(runToEnd(QString("\"%1\" create -x \"/a b/mix.wav\" -o /out/x.stem.mp4").arg(tool_)));
    EXPECT_EQ(recordedArguments(), (QStringList{"create", "-x", "/a b/mix.wav", "-o", "/out/x.stem.mp4"}));
}

TEST_F(ScriptLauncherTest, WriteAndDeleteFile) {
    // The folder "100%" and the "#" in the name must be kept literally when a plain path is given.
    const QString plain = dir_.filePath("100%/log #1.txt");
    ASSERT_TRUE(QDir(dir_.path()).mkpath("100%"));
    EXPECT_TRUE(launcher_.writeFile(plain, QString::fromUtf8("first line\nCaf\xc3\xa9")));
    QFile file(plain);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("first line\nCaf\xc3\xa9"));
    file.close();

    // The same file given as a file URL; the shorter text replaces the old contents completely.
    EXPECT_TRUE(launcher_.writeFile(QUrl::fromLocalFile(plain).toString(), "short"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("short"));
    file.close();

    EXPECT_TRUE(launcher_.deleteFile(QUrl::fromLocalFile(plain).toString()));
    EXPECT_FALSE(QFile::exists(plain));
    // The file is already gone, so deleteFile reports false.
    EXPECT_FALSE(launcher_.deleteFile(plain));
}

TEST_F(ScriptLauncherTest, WriteFileIntoMissingFolderWarnsAndFails) {
    QStringList warnings;
    // A static pointer, because the handler lambda may have no captures to convert to the
    // QtMessageHandler function pointer.
    static QStringList* sink = nullptr;
    sink = &warnings;
    const QtMessageHandler previous =
        qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
            if (type == QtWarningMsg)
                *sink << text;
        });
    const bool written = launcher_.writeFile(dir_.filePath("missing/MorvaneLog.txt"), "x");
    // Restored before the checks, so later warnings go to the usual handler again.
    qInstallMessageHandler(previous);
    EXPECT_FALSE(written);
    // Exactly one warning is expected, with this text.
    EXPECT_EQ(warnings, QStringList{"Couldn't open save file."});
}

}  // namespace
