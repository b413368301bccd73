/*
 * Searches the contact model as the user types. Each text change rebuilds the match list, and each
 * item stores the model row of its contact. The first match is preselected, so OK or Enter picks
 * it without a click. After exec, ChosenRow reads the row back from the current item.
 */
#include "FindUserDialog.h"

#include "ContactModel.h"

#include <QDialogButtonBox>
#include <QLineEdit>
#include <QListWidget>
#include <QVBoxLayout>

FindUserDialog::FindUserDialog(const ContactModel& contacts, QWidget* parent)
    : QDialog(parent), m_contacts(contacts), m_query(new QLineEdit(this)), m_matches(new QListWidget(this))
{
    setWindowTitle(tr("Find user"));
    m_query->setPlaceholderText(tr("Name, nickname, user number or e-mail"));
    m_query->setClearButtonEnabled(true);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_query);
    layout->addWidget(m_matches);
    layout->addWidget(buttons);
    // SetQuery goes through setText, which also emits textChanged, so a query set from code
    // refills the list just like typing does.
    connect(m_query, &QLineEdit::textChanged, this, &FindUserDialog::Refill);
    connect(m_matches, &QListWidget::itemActivated, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    resize(360, 300);
    // The first fill runs with an empty query, which lists every contact.
    Refill();
}

void FindUserDialog::SetQuery(const QString& query)
{
    m_query->setText(query);
}

int FindUserDialog::MatchCount() const
{
    return m_matches->count();
}

void FindUserDialog::Refill()
{
    m_matches->clear();
    const QString query = m_query->text().trimmed();
    for (int row = 0; row < m_contacts.rowCount(); ++row) {
        const Contact& contact = m_contacts.At(row);
        const QStringList fields{contact.formattedName, contact.Name2(), contact.nickname, contact.email,
                                 QString::number(contact.userNumber)};
        // This is a case-insensitive substring test over the fields joined by newlines. A query
        // with no newline therefore matches only inside one field: "42" finds user number 1423 and
        // any name that contains 42.
        if (!query.isEmpty() && !fields.join(u'\n').contains(query, Qt::CaseInsensitive))
            continue;
        auto* item = new QListWidgetItem(
            QStringLiteral("%1 <%2> (%3)").arg(contact.formattedName, contact.email).arg(contact.userNumber),
            m_matches);
        // The model row is kept instead of the contact, so it stays right only while the model's
        // rows do not change.
        item->setData(Qt::UserRole, row);
    }
    // With no matches there is no current item, and ChosenRow returns -1.
    if (m_matches->count() > 0)
        m_matches->setCurrentRow(0);
}

int FindUserDialog::ChosenRow() const
{
    const QListWidgetItem* item = m_matches->currentItem();
    return item != nullptr ? item->data(Qt::UserRole).toInt() : -1;
}
