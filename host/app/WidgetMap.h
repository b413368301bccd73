#pragma once
// For tests that drive the host with a real pointer and keyboard: every few tenths of a second,
// writes what a person sees on the screen (each shown window and control, where it is, its text,
// whether it is enabled, which one has the keyboard focus) to a JSON file, as a screen reader
// would read it. Only where ZUP_HOST_WIDGET_MAP names that file.

#include <QByteArray>
#include <QString>
#include <QTimer>
#include <memory>

class WidgetMap {
public:
    // Null unless the environment asks for a map.
    static std::unique_ptr<WidgetMap> FromEnvironment();
    explicit WidgetMap(QString path);

private:
    void Write();

    QString m_path;
    QByteArray m_last;
    QTimer m_timer;
};
