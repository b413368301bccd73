#pragma once
// The host window's view of the outbox: each item's state, recipients, subject and last error,
// refreshed while it is open; Retry puts a failed or uncertain item back in the queue (the user's
// decision to send it again), Delete removes one no one is sending, Open takes one back into a
// compose window when the host can open one.

#include "OutboxStore.h"

#include <QDialog>
#include <QTimer>

class QPushButton;
class QTableWidget;

class OutboxDialog : public QDialog {
    Q_OBJECT
public:
    explicit OutboxDialog(OutboxStore store, QWidget* parent = nullptr);

    // Shows Open, which asks for the selected item to be opened.
    void EnableOpen();

    QTableWidget* Table() const { return m_table; }
    void Refresh();
    // On the selected item; false, with the reason in the dialog, when it could not be done.
    bool RetrySelected();
    bool DeleteSelected();
    bool OpenSelected();

signals:
    // An item was put back in the queue: the host may send it now.
    void retryRequested();
    // The user chose to take this item back into a compose window.
    void openRequested(const std::string& id);

private:
    std::string SelectedId() const;
    void Tell(const QString& text);

    OutboxStore m_store;
    QTableWidget* m_table = nullptr;
    QPushButton* m_retry = nullptr;
    QPushButton* m_delete = nullptr;
    QPushButton* m_open = nullptr;
    QTimer m_refresh;
};
