/*
 * Shows the outbox store's items in a read-only table with one selectable row, rebuilt by a timer
 * every three seconds so states change on screen while deliveries go on. Retry, Delete and Open
 * act on the item id that every cell holds under Qt::UserRole: Retry and Delete change the store
 * directly, while Open only emits openRequested for the host to handle. Outcomes appear in the
 * window title through Tell, and Open stays hidden until EnableOpen is called.
 */
#include "OutboxDialog.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {
constexpr int kRefreshMs = 3000;
// The order must match the header labels and the texts array in Refresh; ColumnCount ends the list
// and sizes both.
enum Column { StateColumn, RecipientsColumn, SubjectColumn, ErrorColumn, ColumnCount };
} // namespace

OutboxDialog::OutboxDialog(OutboxStore store, QWidget* parent) : QDialog(parent), m_store(std::move(store))
{
    setWindowTitle(tr("Outbox"));
    m_table = new QTableWidget(0, ColumnCount, this);
    m_table->setHorizontalHeaderLabels({tr("State"), tr("Recipients"), tr("Subject"), tr("Last error")});
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->horizontalHeader()->setStretchLastSection(true);
    m_table->verticalHeader()->hide();
    m_retry = new QPushButton(tr("&Retry"), this);
    m_delete = new QPushButton(tr("&Delete"), this);
    auto* close = new QPushButton(tr("&Close"), this);
    m_retry->setToolTip(
        tr("Send the selected message again at the next chance, even if it may have arrived"));
    m_delete->setToolTip(tr("Remove the selected message from the outbox without sending it"));
    m_open = new QPushButton(tr("&Open"), this);
    m_open->setToolTip(tr("Take the selected message out of the outbox into a compose window, to change "
                          "it and send it again"));
    m_open->setObjectName(QStringLiteral("open"));
    m_open->hide();
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_open);
    buttons->addWidget(m_retry);
    buttons->addWidget(m_delete);
    buttons->addStretch();
    buttons->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_table, 1);
    layout->addLayout(buttons);
    connect(m_retry, &QPushButton::clicked, this, &OutboxDialog::RetrySelected);
    connect(m_delete, &QPushButton::clicked, this, &OutboxDialog::DeleteSelected);
    connect(m_open, &QPushButton::clicked, this, &OutboxDialog::OpenSelected);
    // A double click opens only once EnableOpen has shown the button, and does nothing before.
    connect(m_table, &QTableWidget::cellDoubleClicked, this, [this] {
        if (m_open->isVisible())
            OpenSelected();
    });
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    // Deliveries go on meanwhile.
    connect(&m_refresh, &QTimer::timeout, this, &OutboxDialog::Refresh);
    m_refresh.start(kRefreshMs);
    Refresh();
    resize(640, 320);
}

void OutboxDialog::EnableOpen()
{
    m_open->show();
}

void OutboxDialog::Refresh()
{
    // The selection follows the item by id, not by row, so an item that moved after a change in
    // the store stays selected.
    const std::string selected = SelectedId();
    const std::vector<OutboxItem> items = m_store.Items();
    // setRowCount also drops surplus rows when the store shrinks: 5 rows and 3 items leave 3.
    m_table->setRowCount(static_cast<int>(items.size()));
    for (int row = 0; row < m_table->rowCount(); ++row) {
        const OutboxItem& item = items[static_cast<std::size_t>(row)];
        const QString texts[ColumnCount] = {
            QString::fromLatin1(OutboxStateName(item.state)), QString::fromStdString(item.RecipientsText()),
            QString::fromStdString(item.subject), QString::fromStdString(item.lastError)};
        for (int column = 0; column < ColumnCount; ++column) {
            auto* cell = new QTableWidgetItem(texts[column]);
            // Every cell carries the id, so SelectedId can read it from whichever selected cell
            // comes first.
            cell->setData(Qt::UserRole, QString::fromStdString(item.id));
            m_table->setItem(row, column, cell);
        }
        if (item.id == selected)
            m_table->selectRow(row);
    }
}

std::string OutboxDialog::SelectedId() const
{
    const QList<QTableWidgetItem*> selected = m_table->selectedItems();
    // No selection gives an empty id, which each action below treats as "choose a message".
    return selected.isEmpty() ? std::string() : selected.first()->data(Qt::UserRole).toString().toStdString();
}

void OutboxDialog::Tell(const QString& text)
{
    // An empty text restores the plain title, clearing an earlier reason.
    setWindowTitle(text.isEmpty() ? tr("Outbox") : tr("Outbox: %1").arg(text));
}

bool OutboxDialog::RetrySelected()
{
    // error starts as the reason shown when nothing is selected; Retry replaces it when it fails.
    std::string error = "choose a message";
    const std::string id = SelectedId();
    const bool done = !id.empty() && m_store.Retry(id, &error);
    Tell(done ? QString() : QString::fromStdString(error));
    Refresh();
    // retryRequested fires only after a successful retry, once the table already shows the item's
    // new state.
    if (done)
        emit retryRequested();
    return done;
}

bool OutboxDialog::DeleteSelected()
{
    std::string error = "choose a message";
    const std::string id = SelectedId();
    const bool done = !id.empty() && m_store.Delete(id, &error);
    Tell(done ? QString() : QString::fromStdString(error));
    Refresh();
    return done;
}

bool OutboxDialog::OpenSelected()
{
    const std::string id = SelectedId();
    Tell(id.empty() ? tr("choose a message") : QString());
    if (id.empty())
        return false;
    // Opening is left to the connected handler; the refresh afterwards shows any change it made to
    // the store.
    emit openRequested(id);
    Refresh();
    return true;
}
