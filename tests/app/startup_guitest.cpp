// Runs the real program under the test display: it starts, renders its window
// with the threaded render loop and exits cleanly when the window is closed.
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace {

// Finds the top-level window titled `title` and asks it to close, as a window
// manager does (WM_DELETE_WINDOW).
class X11Connection {
public:
    // Passing null makes xcb use the DISPLAY environment variable, that is, the test display.
    X11Connection() : c_(xcb_connect(nullptr, nullptr)) {}
    ~X11Connection() { xcb_disconnect(c_); }
    bool ok() const { return xcb_connection_has_error(c_) == 0; }

    // Searches only the direct children of the first screen's root window. It returns 0 when the
    // tree query fails or when no mapped window has exactly this WM_NAME.
    xcb_window_t findViewable(const std::string& title) {
        xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c_)).data;
        std::unique_ptr<xcb_query_tree_reply_t, decltype(&std::free)> tree(
            xcb_query_tree_reply(c_, xcb_query_tree(c_, screen->root), nullptr), &std::free);
        if (!tree)
            return 0;
        const xcb_window_t* children = xcb_query_tree_children(tree.get());
        for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
            std::unique_ptr<xcb_get_window_attributes_reply_t, decltype(&std::free)> attr(
                xcb_get_window_attributes_reply(c_, xcb_get_window_attributes(c_, children[i]), nullptr),
                &std::free);
            // Windows that are unmapped, or whose attributes cannot be read, are skipped, so a
            // hidden window with the same title is not found.
            if (!attr || attr->map_state != XCB_MAP_STATE_VIEWABLE)
                continue;
            // The length argument counts 32-bit units, so up to 1024 bytes of the name are read,
            // whatever its type.
            std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> name(
                xcb_get_property_reply(
                    c_,
                    xcb_get_property(c_, 0, children[i], XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 0, 256),
                    nullptr),
                &std::free);
            if (!name)
                continue;
            const std::string value(static_cast<const char*>(xcb_get_property_value(name.get())),
                                    static_cast<std::size_t>(xcb_get_property_value_length(name.get())));
            if (value == title)
                return children[i];
        }
        return 0;
    }

    // Builds the WM_PROTOCOLS client message whose first data word is WM_DELETE_WINDOW. It is sent
    // with no event mask, so it goes to the client that created the window, and then flushed so it
    // leaves at once.
    void requestClose(xcb_window_t window) {
        xcb_client_message_event_t ev;
        std::memset(&ev, 0, sizeof ev);
        ev.response_type = XCB_CLIENT_MESSAGE;
        ev.format = 32;
        ev.window = window;
        ev.type = atom("WM_PROTOCOLS");
        ev.data.data32[0] = atom("WM_DELETE_WINDOW");
        ev.data.data32[1] = XCB_CURRENT_TIME;
        xcb_send_event(c_, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&ev));
        xcb_flush(c_);
    }

private:
    // only_if_exists is 0, so the atom is created when missing; XCB_ATOM_NONE is returned only if
    // the reply fails.
    xcb_atom_t atom(const char* name) {
        std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> r(
            xcb_intern_atom_reply(c_, xcb_intern_atom(c_, 0, std::strlen(name), name), nullptr), &std::free);
        return r ? r->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
    }
    xcb_connection_t* c_;
};

// firstFrameMs stays -1 when no rendered frame was seen. log holds the program's merged stdout and
// stderr read up to that point.
struct Started {
    std::unique_ptr<QProcess> process;
    qint64 firstFrameMs = -1;
    QByteArray log;
};

// Starts the program with the scene graph's own logging switched on, so that
// its first rendered frame can be seen from outside.
Started start(const QStringList& args, const QProcessEnvironment& extra = {}) {
    Started s;
    s.process = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // These rules make the scene graph log its render loop and a "Frame rendered" line, which the
    // loop below waits for.
    env.insert(QStringLiteral("QT_LOGGING_RULES"),
               QStringLiteral("qt.scenegraph.general=true;qt.scenegraph.time.renderloop=true"));
    // Keys in `extra` override both the system environment and the logging rules.
    for (const QString& key : extra.keys())
        env.insert(key, extra.value(key));
    s.process->setProcessEnvironment(env);
    // Merged channels, because the Qt log goes to stderr but is read here through readAll.
    s.process->setProcessChannelMode(QProcess::MergedChannels);
    QElapsedTimer clock;
    clock.start();
    s.process->start(QStringLiteral(MORVANE_BINARY), args);
    // If the program does not start within 5 s, the result keeps firstFrameMs at -1, and the
    // test's assertion reports it.
    if (!s.process->waitForStarted(5000))
        return s;
    // Reads output every 50 ms for up to 20 s. It stops early once the frame line appears or the
    // process exits.
    while (clock.elapsed() < 20000 && s.process->state() == QProcess::Running) {
        s.process->waitForReadyRead(50);
        s.log += s.process->readAll();
        if (s.log.contains("Frame rendered")) {
            s.firstFrameMs = clock.elapsed();
            break;
        }
    }
    return s;
}

class Startup : public ::testing::TestWithParam<const char*> {};

TEST_P(Startup, ShowsItsWindowWithTheThreadedLoopAndExitsOnClose) {
    QStringList args;
    // The empty parameter adds no option, so one instance runs with only the positional file
    // argument.
    if (*GetParam())
        args << QString::fromLatin1(GetParam());
    args << QStringLiteral("/no/such/file.wav");  // positional arguments are ignored
    QProcessEnvironment env;
    // The environment asks for the basic loop, yet the log must still name the threaded render
    // loop, so the program's own choice of loop is what is tested.
    env.insert(QStringLiteral("QSG_RENDER_LOOP"), QStringLiteral("basic"));
    Started s = start(args, env);
    ASSERT_GE(s.firstFrameMs, 0) << s.log.toStdString();
    EXPECT_TRUE(s.log.contains("threaded render loop")) << s.log.toStdString();
    std::printf("first frame after %lld ms\n", static_cast<long long>(s.firstFrameMs));

    X11Connection x;
    ASSERT_TRUE(x.ok());
    xcb_window_t window = 0;
    // Up to 100 tries, 50 ms apart: about 5 s for the window to become viewable.
    for (int i = 0; i < 100 && !window; ++i) {
        window = x.findViewable("Morvane");
        if (!window)
            QThread::msleep(50);
    }
    ASSERT_NE(window, 0u) << "no viewable window titled Morvane";
    x.requestClose(window);
    // Closing the window must end the program within 10 s, with a normal exit and status 0.
    ASSERT_TRUE(s.process->waitForFinished(10000)) << "still running after its window was closed";
    EXPECT_EQ(s.process->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(s.process->exitCode(), 0);
}

// Test names come from the parameter: "plain" for the empty string and "directx" for the option.
INSTANTIATE_TEST_SUITE_P(Arguments, Startup, ::testing::Values("", "--dir"),
                         [](const auto& param) { return std::string(*param.param ? "directx" : "plain"); });

TEST(Startup, RejectedCommandLineExitsWithStatus2BeforeAnyWindow) {
    // Each rejected argument must exit with status 2, print the prefixed usage to stderr and write
    // nothing to stdout.
    for (const char* arg : {"--bogus", "--directx=yes"}) {
        SCOPED_TRACE(arg);
        QProcess p;
        p.start(QStringLiteral(MORVANE_BINARY), {QString::fromLatin1(arg)});
        ASSERT_TRUE(p.waitForFinished(10000));
        EXPECT_EQ(p.exitCode(), 2);
        const QByteArray err = p.readAllStandardError();
        EXPECT_TRUE(err.startsWith("morvane: ")) << err.toStdString();
        EXPECT_TRUE(err.contains("Allowed options:")) << err.toStdString();
        EXPECT_TRUE(p.readAllStandardOutput().isEmpty());
    }
}

TEST(Startup, QtOptionsStillReachQt) {
    // An unknown platform plug-in is Qt's to refuse: Qt aborts, not our parser.
    QProcess p;
    p.start(QStringLiteral(MORVANE_BINARY), {QStringLiteral("-platform"), QStringLiteral("nosuchplatform")});
    ASSERT_TRUE(p.waitForFinished(10000));
    const QByteArray err = p.readAllStandardError();
    // Neither the absence of the program's prefix nor the presence of the platform name alone
    // proves the origin, so both are checked together.
    EXPECT_FALSE(err.contains("morvane: ")) << err.toStdString();
    EXPECT_TRUE(err.contains("nosuchplatform")) << err.toStdString();
}

}  // namespace
