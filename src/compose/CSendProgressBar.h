#pragma once
// A thin bar along the bottom edge of the compose window's status line showing how much of the
// message has gone to the server, with the share sent in its tooltip and the status line's. The
// status texts stay as they are; the bar shows only while message text goes out.

#include <QProgressBar>
#include <QString>
#include <cstdint>

class QLabel;

class CSendProgressBar : public QProgressBar {
public:
    // The bar is a child of the status line and follows its size.
    explicit CSendProgressBar(QLabel& statusLine);

    void ShowProgress(std::uint64_t sent, std::uint64_t total);
    void HideProgress();
    // "42% sent (21.5 MiB of 51.2 MiB)".
    static QString ShareText(std::uint64_t sent, std::uint64_t total);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FitToStatusLine();

    QLabel& m_statusLine;
    const QString m_statusTip;
};
