#pragma once
// The host window's view of the outbox: each item's state, recipients, subject and last error,
// refreshed while it is open; Retry puts a failed or uncertain item back in the queue (the user's
// decision to send it again), Delete removes one no one is sending.

#include "OutboxStore.h"

#include <QDialog>
#include <QTimer>

class QPushButton;
class QTableWidget;

class OutboxDialog : public QDialog {
    Q_OBJECT
public:
    explicit OutboxDialog(OutboxStore store, QWidget* parent = nullptr);

    QTableWidget* Table() const { return m_table; }
    void Refresh();
    // On the selected item; false, with the reason in the dialog, when it could not be done.
    bool RetrySelected();
    bool DeleteSelected();

signals:
    // An item was put back in the queue: the host may send it now.
    void retryRequested();

private:
    std::string SelectedId() const;
    void Tell(const QString& text);

    OutboxStore m_store;
    QTableWidget* m_table = nullptr;
    QPushButton* m_retry = nullptr;
    QPushButton* m_delete = nullptr;
    QTimer m_refresh;
};
