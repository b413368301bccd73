#pragma once
// zup-host and the plug-in on a virtual X server of their own (Xvfb), driven as a person drives
// them: a real pointer and keyboard (xdotool). The host writes what is on the screen to a widget
// map (ZUP_HOST_WIDGET_MAP), which tells the test where each control is and what it shows.

#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QRect>
#include <QTemporaryDir>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zuptest {

struct Contact {
    QString name;
    QString email;
    int userNumber;
};

// One control of a window as the map shows it.
struct Control {
    QJsonObject entry;
    QString Name() const { return entry["name"].toString(); }
    QString Text() const { return entry["text"].toString(); }
    QRect Rect() const;
    QPoint Centre() const { return Rect().center(); }
    bool Enabled() const { return entry["enabled"].toBool(); }
    bool Visible() const { return entry["visible"].toBool(); }
    QJsonArray Items() const { return entry["items"].toArray(); }
};

// One shown window.
struct Window {
    QJsonObject entry;
    QString Title() const { return entry["title"].toString(); }
    QString Id() const { return entry["id"].toString(); }
    bool IsMessageBox() const { return entry["class"].toString() == "QMessageBox"; }
    QRect Rect() const;
    // The control whose object name is its dialog control id, or whose text is the given one.
    std::optional<Control> Find(const QString& nameOrText) const;
    Control Get(const QString& nameOrText) const;
    std::optional<Control> FocusedControl() const;
};

class GuiSession {
public:
    struct Options {
        std::vector<Contact> contacts;
        QString mailServer;
        // Further variables of the host's environment, as NAME=value.
        QStringList environment = {};
    };
    GuiSession() : GuiSession(Options{}) {}
    explicit GuiSession(const Options& options);
    ~GuiSession();

    // Empty when the session could not start; the reason otherwise.
    const QString& Failure() const { return m_failure; }
    QString Folder() const { return m_folder.path(); }

    // Windows shown now, in the order the host lists them.
    std::vector<Window> Windows() const;
    // Windows of this title that are not message boxes.
    std::vector<Window> WindowsTitled(const QString& title) const;
    // Waits for a message box; its caption, text and buttons are among its controls.
    std::optional<Window> WaitForBox();
    // Waits for the n-th window with this title (from 0).
    std::optional<Window> WaitForWindow(const QString& title, int n = 0);
    // Waits until a window of this title is gone (count below n+1).
    bool WaitForWindowCount(const QString& title, int count);
    // Re-reads a window by its id.
    std::optional<Window> Refresh(const Window& window) const;
    // Waits until the condition holds on the window's fresh state.
    bool WaitFor(const Window& window, const std::function<bool(const Window&)>& condition,
                 std::chrono::milliseconds timeout = std::chrono::seconds(15));

    // A real pointer and keyboard.
    void Click(QPoint point, int button = 1);
    void DoubleClick(QPoint point);
    void Click(const Control& control) { Click(control.Centre()); }
    // Presses at one point, moves in steps to the other, and releases there.
    void Drag(QPoint from, QPoint to);
    // The same in two halves, for a drag source that says when its drag has begun.
    void Press(QPoint at);
    void MoveAndRelease(QPoint from, QPoint to);
    void Key(const QString& keys);
    void Type(const QString& text);
    // Moves a window as a person drags its title bar.
    void MoveWindow(const Window& window, QPoint to);
    // Gives the keyboard to a window, as a window manager does when a window is clicked.
    void Focus(const Window& window);

    // Where another process's window is, found by its title through the X server.
    std::optional<QRect> ForeignWindow(const QString& title);
    // Starts a process on the session's display; it is stopped with the session.
    QProcess& StartOnDisplay(const QString& program, const QStringList& arguments);

    // Saves the screen as BUILD/gui-screens/<name>.png, for people to look at.
    void Screenshot(const QString& name);

    // Ends the host at once (SIGKILL), as a crash or a power cut would, and waits until it is gone.
    void KillHost();
    // Starts the host again on the same display, settings and data; false when its window does
    // not appear.
    bool RestartHost();
    // The host's data folder (XDG_DATA_HOME).
    QString DataFolder() const { return m_folder.filePath("data"); }

    // Closes the host's window as a person does (its File menu, Quit) and waits for it to end.
    // The exit status, or nullopt when it did not end in time.
    std::optional<int> Quit();

private:
    bool StartServer();
    bool StartHost(const Options& options);
    bool Run(const QString& program, const QStringList& arguments, int timeoutMs = 20000,
             QByteArray* output = nullptr) const;
    QJsonArray ReadMap() const;

    QTemporaryDir m_folder;
    Options m_options;
    QProcess m_server;
    QProcess m_host;
    std::vector<std::unique_ptr<QProcess>> m_helpers;
    QString m_display;
    QString m_mapPath;
    QString m_failure;
};

// Runs the event loop until the condition holds or the time is up.
bool Poll(const std::function<bool()>& condition,
          std::chrono::milliseconds timeout = std::chrono::seconds(15));

} // namespace zuptest
