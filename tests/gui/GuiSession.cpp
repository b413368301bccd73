/*
 * Runs the host under test on a private Xvfb display inside a temporary folder and drives it
 * through xdotool, learning what is on screen from the JSON widget map the host writes. The
 * constructor starts the X server first, because the host needs its display number, then writes
 * the host's settings and contacts, starts the host and waits for its main window; a failing step
 * leaves its reason in m_failure and skips the rest. Every window query re-reads the map file, so
 * each Poll round sees fresh state. Input helpers run xdotool synchronously as a child on the same
 * DISPLAY.
 */
#include "GuiSession.h"

#include "TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QThread>
#include <gtest/gtest.h>

#ifndef ZUP_HOST
#error "ZUP_HOST names the zup-host binary"
#endif
#ifndef ZUP_SCREENS_DIR
#error "ZUP_SCREENS_DIR names the folder for screenshots"
#endif

namespace zuptest {

namespace {
// Reads a rect stored as the array [x, y, width, height]; an element that is absent reads as 0.
QRect RectOf(const QJsonValue& value)
{
    const QJsonArray rect = value.toArray();
    return {rect.at(0).toInt(), rect.at(1).toInt(), rect.at(2).toInt(), rect.at(3).toInt()};
}

// Sends SIGTERM and allows ten seconds to exit, then kills and waits up to five more; a process
// that is not running returns at once.
void Stop(QProcess& process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(10000)) {
        process.kill();
        process.waitForFinished(5000);
    }
}

// One vCard 3.0 record per contact, with CRLF line ends; an empty list gives an empty file.
QString VCardOf(const std::vector<Contact>& contacts)
{
    QString text;
    // The two-string arg fills %1 (used for both FN and N) and %2; the int arg then fills %3.
    for (const Contact& contact : contacts)
        text += QStringLiteral("BEGIN:VCARD\r\nVERSION:3.0\r\nFN:%1\r\nN:%1;;;;\r\nEMAIL;TYPE=INTERNET:%2\r\n"
                               "X-ZUP-USERNUMBER:%3\r\nEND:VCARD\r\n")
                    .arg(contact.name, contact.email)
                    .arg(contact.userNumber);
    return text;
}

// Creates missing parent folders, then succeeds only when the file opens and every byte is
// written; WriteOnly truncates an existing file.
bool WriteFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}
} // namespace

// Delegates to WaitUntil from the shared test support; the header supplies the fifteen-second
// default.
bool Poll(const std::function<bool()>& condition, std::chrono::milliseconds timeout)
{
    return WaitUntil(condition, timeout);
}

QRect Control::Rect() const
{
    return RectOf(entry["rect"]);
}

QRect Window::Rect() const
{
    return RectOf(entry["rect"]);
}

// Two passes, so a match on object name wins even over an earlier match on text. Text matches
// count only for visible controls, so a hidden widget with the same label is skipped.
std::optional<Control> Window::Find(const QString& nameOrText) const
{
    for (const QJsonValue& value : entry["controls"].toArray()) {
        const QJsonObject control = value.toObject();
        if (control["name"].toString() == nameOrText)
            return Control{control};
    }
    for (const QJsonValue& value : entry["controls"].toArray()) {
        const QJsonObject control = value.toObject();
        if (control["visible"].toBool() && control["text"].toString() == nameOrText)
            return Control{control};
    }
    return std::nullopt;
}

// When nothing matches, this records a non-fatal test failure naming the window. It then returns
// an empty Control so the test can go on; that Control's accessors give empty strings, false and a
// zero rect.
Control Window::Get(const QString& nameOrText) const
{
    std::optional<Control> control = Find(nameOrText);
    EXPECT_TRUE(control.has_value()) << "no control " << nameOrText.toStdString() << " in "
                                     << Title().toStdString();
    return control.value_or(Control{});
}

// The first control flagged as having focus, in map order; nullopt when none is flagged.
std::optional<Control> Window::FocusedControl() const
{
    for (const QJsonValue& value : entry["controls"].toArray())
        if (value.toObject()["focus"].toBool())
            return Control{value.toObject()};
    return std::nullopt;
}

// m_mapPath can use m_folder because m_folder is declared, and so constructed, before it.
GuiSession::GuiSession(const Options& options)
    : m_options(options), m_mapPath(m_folder.filePath("widgets.json"))
{
    // The short circuit keeps the host from starting without a display; each failing step has
    // already set m_failure.
    if (!StartServer() || !StartHost(options))
        return;
    if (!WaitForWindow(QStringLiteral("ZUP")))
        m_failure =
            "the host's window did not appear: " + QString::fromLocal8Bit(m_host.readAllStandardError());
}

// Helpers stop first, then the host, then the X server they all draw on.
GuiSession::~GuiSession()
{
    for (const std::unique_ptr<QProcess>& helper : m_helpers)
        Stop(*helper);
    Stop(m_host);
    Stop(m_server);
}

bool GuiSession::StartServer()
{
    // Xvfb picks a free display and writes its number to the descriptor it is given.
    const QString numberFile = m_folder.filePath("display");
    // Going through sh lets descriptor 3 be redirected into the number file, whose path arrives as
    // $0. exec makes Xvfb replace the shell, so stopping m_server reaches Xvfb itself.
    m_server.setProgram("/bin/sh");
    m_server.setArguments(
        {"-c", "exec Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>\"$0\"", numberFile});
    m_server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_server.start();
    if (!m_server.waitForStarted(10000)) {
        m_failure = QStringLiteral("Xvfb could not start (package xvfb)");
        return false;
    }
    QString number;
    // Ends once the file holds text or Xvfb has exited; in the second case number stays empty.
    Poll([&] {
        QFile file(numberFile);
        if (file.open(QIODevice::ReadOnly))
            number = QString::fromLatin1(file.readAll()).trimmed();
        return !number.isEmpty() || m_server.state() == QProcess::NotRunning;
    });
    if (number.isEmpty()) {
        m_failure = QStringLiteral("Xvfb did not report its display");
        return false;
    }
    // A reported 99, for example, becomes DISPLAY :99.
    m_display = ":" + number;
    return true;
}

bool GuiSession::StartHost(const Options& options)
{
    // Config, data, runtime and temp files all live under the session's folder, reached through
    // the XDG variables and TMPDIR, so runs share no state.
    const QString config = m_folder.filePath("config");
    const QString data = m_folder.filePath("data");
    const QString runtime = m_folder.filePath("runtime");
    const QString temp = m_folder.filePath("tmp");
    QDir().mkpath(runtime);
    // Owner-only access on the runtime folder, as XDG_RUNTIME_DIR is expected to have.
    QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QDir().mkpath(temp);
    // Keys are in QSettings INI syntax, where %20 stands for a space.
    QString registry = QStringLiteral("[Software/Corvanta/ZUP/Host]\nDisplay%20Name=Tester\n"
                                      "Email%20Address=me@example.org\n");
    // The mail server key is written only when one is given; otherwise it is absent.
    if (!options.mailServer.isEmpty())
        registry += QStringLiteral("Mail%20Server=") + options.mailServer + "\n";
    if (!WriteFile(config + "/zupemail/registry.ini", registry.toUtf8()) ||
        !WriteFile(data + "/zup-host/contacts.vcf", VCardOf(options.contacts).toUtf8())) {
        m_failure = QStringLiteral("cannot write the host's settings");
        return false;
    }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("DISPLAY", m_display);
    environment.insert("QT_QPA_PLATFORM", "xcb");
    environment.insert("XDG_CONFIG_HOME", config);
    environment.insert("XDG_DATA_HOME", data);
    environment.insert("XDG_RUNTIME_DIR", runtime);
    environment.insert("TMPDIR", temp);
    environment.insert("ZUP_HOST_WIDGET_MAP", m_mapPath);
    // Drops any value inherited from the test's own environment; options.environment may still set
    // it again afterwards.
    environment.remove("ZUP_EMAIL_BATCH");
    // Each entry splits at its first '=': "A=b=c" sets A to "b=c", and an entry without '=' sets
    // its name to an empty value.
    for (const QString& variable : options.environment)
        environment.insert(variable.section(u'=', 0, 0), variable.section(u'=', 1));
    // Removed after the extra variables, so no option can steer the host away from the X display.
    environment.remove("WAYLAND_DISPLAY");
    m_host.setProcessEnvironment(environment);
    // What the host says on its way out (an abort, above all) belongs in the test's log.
    m_host.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Does not wait for the window; the callers do that.
    m_host.start(QStringLiteral(ZUP_HOST), {});
    if (!m_host.waitForStarted(10000)) {
        m_failure = QStringLiteral("zup-host could not start");
        return false;
    }
    return true;
}

// A map not yet written, or one that is not a JSON array, gives an empty array, and the waits
// simply keep polling.
QJsonArray GuiSession::ReadMap() const
{
    QFile file(m_mapPath);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).array();
}

std::vector<Window> GuiSession::Windows() const
{
    std::vector<Window> windows;
    for (const QJsonValue& value : ReadMap())
        windows.push_back(Window{value.toObject()});
    return windows;
}

std::vector<Window> GuiSession::WindowsTitled(const QString& title) const
{
    std::vector<Window> windows;
    for (const Window& window : Windows())
        if (window.Title() == title && !window.IsMessageBox())
            windows.push_back(window);
    return windows;
}

// When several boxes show, the last in map order is kept; the wait also ends early, returning
// nullopt, if the host exits.
std::optional<Window> GuiSession::WaitForBox()
{
    std::optional<Window> found;
    Poll([&] {
        for (const Window& window : Windows())
            if (window.IsMessageBox())
                found = window;
        return found.has_value() || m_host.state() == QProcess::NotRunning;
    });
    return found;
}

// With n = 1 this waits until two matching windows exist and takes the second; it ends early,
// returning nullopt, if the host exits.
std::optional<Window> GuiSession::WaitForWindow(const QString& title, int n)
{
    std::optional<Window> found;
    Poll([&] {
        const std::vector<Window> windows = WindowsTitled(title);
        if (static_cast<int>(windows.size()) > n)
            found = windows[static_cast<std::size_t>(n)];
        return found.has_value() || m_host.state() == QProcess::NotRunning;
    });
    return found;
}

// Unlike the other waits, this one does not end when the host exits; it gives false only after the
// timeout.
bool GuiSession::WaitForWindowCount(const QString& title, int count)
{
    return Poll([&] { return static_cast<int>(WindowsTitled(title).size()) == count; });
}

// Matches by window id, so a window can be re-read after its title or controls change; nullopt
// once it is gone.
std::optional<Window> GuiSession::Refresh(const Window& window) const
{
    for (const Window& candidate : Windows())
        if (candidate.Id() == window.Id())
            return candidate;
    return std::nullopt;
}

// A window that has vanished makes the condition false for that round instead of ending the wait.
bool GuiSession::WaitFor(const Window& window, const std::function<bool(const Window&)>& condition,
                         std::chrono::milliseconds timeout)
{
    return Poll(
        [&] {
            const std::optional<Window> fresh = Refresh(window);
            return fresh && condition(*fresh);
        },
        timeout);
}

// Synchronous: starts the tool on the session's DISPLAY, waits up to timeoutMs and kills it on
// timeout. Stdout is kept only when output is asked for; otherwise both channels go to the test
// log.
bool GuiSession::Run(const QString& program, const QStringList& arguments, int timeoutMs,
                     QByteArray* output) const
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("DISPLAY", m_display);
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(output != nullptr ? QProcess::ForwardedErrorChannel
                                                    : QProcess::ForwardedChannels);
    process.start(program, arguments);
    // The host keeps running on its own; this process only waits for the tool.
    const bool done = process.waitForFinished(timeoutMs);
    if (!done) {
        process.kill();
        process.waitForFinished(5000);
    }
    if (output != nullptr)
        *output = process.readAllStandardOutput();
    // A timeout or non-zero exit is a non-fatal test failure naming the command line, and also a
    // false result for the caller.
    EXPECT_TRUE(done && process.exitCode() == 0)
        << program.toStdString() << " " << arguments.join(' ').toStdString();
    return done && process.exitCode() == 0;
}

void GuiSession::Click(QPoint point, int button)
{
    // Two moves: Qt notices the pointer over its new widget before the press.
    Run("xdotool", {"mousemove", "--sync", QString::number(point.x() + 1), QString::number(point.y()),
                    "mousemove", "--sync", QString::number(point.x()), QString::number(point.y()), "sleep",
                    "0.1", "click", QString::number(button)});
}

// Two clicks of button 1, 80 ms apart, after a synchronised move.
void GuiSession::DoubleClick(QPoint point)
{
    Run("xdotool", {"mousemove", "--sync", QString::number(point.x()), QString::number(point.y()), "click",
                    "--repeat", "2", "--delay", "80", "1"});
}

void GuiSession::Drag(QPoint from, QPoint to)
{
    Press(from);
    MoveAndRelease(from, to);
}

// Leaves button 1 held; MoveAndRelease must follow. The sleeps put time between the move and the
// press, and between the press and whatever comes next.
void GuiSession::Press(QPoint at)
{
    Run("xdotool", {"mousemove", "--sync", QString::number(at.x()), QString::number(at.y()), "sleep", "0.2",
                    "mousedown", "1", "sleep", "0.2"});
}

void GuiSession::MoveAndRelease(QPoint from, QPoint to)
{
    QStringList arguments;
    constexpr int Steps = 20;
    for (int step = 1; step <= Steps; ++step) {
        // A straight path in 20 steps: from (0,0) to (100,40), step 5 gives (500,200) / 20 =
        // (25,10), with each coordinate rounded.
        const QPoint at = from + (to - from) * step / Steps;
        arguments << "mousemove" << QString::number(at.x()) << QString::number(at.y()) << "sleep"
                  << "0.05";
    }
    // A drag source sends the next position only once the target has answered the last, so on a
    // busy machine the last moves can pass unseen: settle on the target a few times, as a hand
    // does, before releasing.
    for (int settle = 0; settle < 4; ++settle)
        arguments << "mousemove" << QString::number(to.x() + settle % 2) << QString::number(to.y()) << "sleep"
                  << "0.3";
    // The settle moves alternate x between to and one pixel to its right, so each is a real
    // motion; the last of them, and so the release, is one pixel right of to.
    arguments << "mouseup"
              << "1";
    // A long timeout, because the sleeps alone add up to 20 × 0.05 + 4 × 0.3 = 2.2 seconds.
    Run("xdotool", arguments, 60000);
}

// The whole string is one xdotool key argument in keysym syntax, such as "ctrl+q".
void GuiSession::Key(const QString& keys)
{
    Run("xdotool", {"key", "--delay", "60", keys});
}

void GuiSession::Type(const QString& text)
{
    // A line feed typed as a character is not the Return key a person presses.
    const QStringList lines = text.split(u'\n');
    // "a\n\nb" types a, Return, Return, b; empty pieces type nothing.
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (i > 0)
            Key("Return");
        if (!lines[i].isEmpty())
            Run("xdotool", {"type", "--delay", "40", lines[i]}, 60000);
    }
}

// Then waits, up to the poll timeout, until the map reports the window's top-left at to, so later
// steps see the moved window.
void GuiSession::MoveWindow(const Window& window, QPoint to)
{
    Run("xdotool", {"windowmove", "--sync", window.Id(), QString::number(to.x()), QString::number(to.y())});
    Poll([&] {
        const std::optional<Window> fresh = Refresh(window);
        return fresh && fresh->Rect().topLeft() == to;
    });
}

void GuiSession::Focus(const Window& window)
{
    Run("xdotool", {"windowfocus", "--sync", window.Id()});
}

std::optional<QRect> GuiSession::ForeignWindow(const QString& title)
{
    QByteArray output;
    // Asks the X server rather than the map, since the window belongs to another process; ^ and $
    // make the title match as a whole.
    if (!Run("xdotool",
             {"search", "--sync", "--onlyvisible", "--limit", "1", "--name", "^" + title + "$",
              "getwindowgeometry", "--shell"},
             20000, &output))
        return std::nullopt;
    // Parses the KEY=value lines that getwindowgeometry prints; lines that do not split into
    // exactly two parts are skipped, and a key that is absent reads as 0.
    QMap<QString, int> values;
    for (const QByteArray& line : output.split('\n')) {
        const QList<QByteArray> pair = line.split('=');
        if (pair.size() == 2)
            values[QString::fromLatin1(pair[0])] = pair[1].toInt();
    }
    return QRect(values.value("X"), values.value("Y"), values.value("WIDTH"), values.value("HEIGHT"));
}

// The process shares the display and runtime folder, but not the host's config or data folders. It
// is held through unique_ptr, so the returned reference stays valid as m_helpers grows, until the
// session ends.
QProcess& GuiSession::StartOnDisplay(const QString& program, const QStringList& arguments)
{
    auto process = std::make_unique<QProcess>();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("DISPLAY", m_display);
    environment.insert("QT_QPA_PLATFORM", "xcb");
    environment.insert("XDG_RUNTIME_DIR", m_folder.filePath("runtime"));
    process->setProcessEnvironment(environment);
    process->start(program, arguments);
    process->waitForStarted(10000);
    m_helpers.push_back(std::move(process));
    return *m_helpers.back();
}

void GuiSession::Screenshot(const QString& name)
{
    QDir().mkpath(QStringLiteral(ZUP_SCREENS_DIR));
    // Let the last change reach the screen.
    QThread::msleep(300);
    // Captures the root window of the session's display, so the whole screen is saved, windows of
    // other processes included.
    Run("import",
        {"-display", m_display, "-window", "root", QStringLiteral(ZUP_SCREENS_DIR) + "/" + name + ".png"});
}

void GuiSession::KillHost()
{
    // Nothing to do once the host has already ended.
    if (m_host.state() == QProcess::NotRunning)
        return;
    m_host.kill();
    m_host.waitForFinished(10000);
    // What the dead host showed last is no longer on the screen.
    QFile::remove(m_mapPath);
}

bool GuiSession::RestartHost()
{
    // Only the new host's windows count.
    QFile::remove(m_mapPath);
    // StartHost rewrites the settings and contacts files from the same options over what the last
    // host left; other files in the data folder stay.
    if (!StartHost(m_options))
        return false;
    return WaitForWindow(QStringLiteral("ZUP")).has_value();
}

// Returns nullopt when the main window is missing or the host still runs after 30 seconds, -1 when
// it did not exit normally, and its exit code otherwise.
std::optional<int> GuiSession::Quit()
{
    const std::optional<Window> host = WaitForWindow(QStringLiteral("ZUP"));
    if (!host)
        return std::nullopt;
    Focus(*host);
    Key("ctrl+q");
    if (!Poll([&] { return m_host.state() == QProcess::NotRunning; }, std::chrono::seconds(30)))
        return std::nullopt;
    if (m_host.exitStatus() != QProcess::NormalExit)
        return -1;
    return m_host.exitCode();
}

} // namespace zuptest
