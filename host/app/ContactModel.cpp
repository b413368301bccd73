/*
 * A table model over a vector of Contact with name, nickname, user number and e-mail columns.
 * Every change, by SetContacts, AddContact, RemoveRows or setData, emits the model's own reset,
 * insert, remove or dataChanged signals first and then contactsChanged. A drag carries the first
 * selected contact as the binary record from ContactDragData and, as plain text, its sending
 * address.
 */
#include "ContactModel.h"

#include <QMimeData>
#include <QtEndian>
#include <algorithm>
#include <zupemail/zupemail.h>

ContactModel::ContactModel(QObject* parent) : QAbstractTableModel(parent) {}

void ContactModel::SetContacts(std::vector<Contact> contacts)
{
    beginResetModel();
    m_contacts = std::move(contacts);
    endResetModel();
    emit contactsChanged();
}

// Never below 1001: numbers 5 and 1200 give 1201, and an empty list gives 1001.
quint32 ContactModel::NextUserNumber() const
{
    quint32 highest = 1000;
    for (const Contact& contact : m_contacts)
        highest = std::max(highest, contact.userNumber);
    return highest + 1;
}

int ContactModel::AddContact(Contact contact)
{
    // A user number of 0 counts as unassigned and gets the next free one; the contact is appended
    // and its row returned.
    if (contact.userNumber == 0)
        contact.userNumber = NextUserNumber();
    const int row = rowCount();
    beginInsertRows({}, row, row);
    m_contacts.push_back(std::move(contact));
    endInsertRows();
    emit contactsChanged();
    return row;
}

void ContactModel::RemoveRows(QList<int> rows)
{
    // Descending order with duplicates dropped means erasing a row never shifts a row still to be
    // removed: {1, 3, 1} becomes {3, 1}. Out-of-range rows are skipped, and contactsChanged is
    // emitted even when none went.
    std::sort(rows.begin(), rows.end(), std::greater<>());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    for (const int row : rows) {
        if (row < 0 || row >= rowCount())
            continue;
        beginRemoveRows({}, row, row);
        m_contacts.erase(m_contacts.begin() + row);
        endRemoveRows();
    }
    emit contactsChanged();
}

int ContactModel::rowCount(const QModelIndex& parent) const
{
    // A flat table: only the invisible root has rows and columns.
    return parent.isValid() ? 0 : static_cast<int>(m_contacts.size());
}

int ContactModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant ContactModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    const Contact& contact = At(index.row());
    // The tooltip appears only on an e-mail cell whose text is not empty yet is not one valid
    // address.
    if (role == Qt::ToolTipRole && index.column() == EmailColumn && !contact.email.isEmpty() &&
        contact.SendingAddress().isEmpty())
        return tr("Not one e-mail address: kept as written, but left out of sending");
    // Display and edit give the same value, so an editor starts from the shown text.
    if (role != Qt::DisplayRole && role != Qt::EditRole)
        return {};
    switch (index.column()) {
    case NameColumn:
        return contact.formattedName;
    case NicknameColumn:
        return contact.nickname;
    case UserNumberColumn:
        return contact.userNumber;
    case EmailColumn:
        return contact.email;
    default:
        return {};
    }
}

QVariant ContactModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case NameColumn:
        return tr("Name");
    case NicknameColumn:
        return tr("Nickname");
    case UserNumberColumn:
        return tr("User number");
    case EmailColumn:
        return tr("E-mail");
    default:
        return {};
    }
}

Qt::ItemFlags ContactModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    // Every valid cell is selectable, editable and draggable.
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsEditable | Qt::ItemIsDragEnabled;
}

bool ContactModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || role != Qt::EditRole)
        return false;
    Contact& contact = m_contacts.at(static_cast<std::size_t>(index.row()));
    // Input is trimmed before it is stored in any column.
    const QString text = value.toString().trimmed();
    switch (index.column()) {
    case NameColumn:
        contact.formattedName = text;
        break;
    case NicknameColumn:
        contact.nickname = text;
        break;
    case UserNumberColumn: {
        bool ok = false;
        const quint32 number = text.toUInt(&ok);
        // Non-numbers and negatives fail toUInt; 0 is refused because it means unassigned to
        // AddContact.
        if (!ok || number == 0)
            return false;
        contact.userNumber = number;
        break;
    }
    case EmailColumn:
        // Stored as written without checking; SendingAddress decides later whether it is used.
        contact.email = text;
        break;
    default:
        return false;
    }
    emit dataChanged(index, index);
    emit contactsChanged();
    return true;
}

QStringList ContactModel::mimeTypes() const
{
    return {QString::fromLatin1(ZUPContactFormat), QStringLiteral("text/plain")};
}

QMimeData* ContactModel::mimeData(const QModelIndexList& indexes) const
{
    // Only the first index's row is used, whatever else the selection holds.
    if (indexes.isEmpty())
        return nullptr;
    const Contact& contact = At(indexes.first().row());
    auto* mime = new QMimeData;
    mime->setData(QString::fromLatin1(ZUPContactFormat), ContactDragData(contact));
    // Empty when the contact's e-mail is not one valid address.
    mime->setText(contact.SendingAddress());
    return mime;
}

QByteArray ContactDragData(const Contact& contact)
{
    // Four bytes of user number in little-endian order, then the UTF-8 address: number 1001
    // (0x3E9) gives E9 03 00 00, and a contact without a sending address yields just those 4
    // bytes.
    QByteArray data(4, '\0');
    qToLittleEndian<quint32>(contact.userNumber, data.data());
    return data + contact.SendingAddress().toUtf8();
}
