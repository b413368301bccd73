#pragma once
// The host's contact list: editable in place, and each contact can be dragged onto a compose
// window. The drag carries the plug-in's contact format, whose data begins with the user number
// as a 32-bit little-endian word, and the e-mail address as plain text (none when the contact's
// value is not one valid address).

#include "Contact.h"

#include <QAbstractTableModel>
#include <vector>

class ContactModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { NameColumn, NicknameColumn, UserNumberColumn, EmailColumn, ColumnCount };

    explicit ContactModel(QObject* parent = nullptr);

    const std::vector<Contact>& Contacts() const { return m_contacts; }
    void SetContacts(std::vector<Contact> contacts);
    const Contact& At(int row) const { return m_contacts.at(static_cast<std::size_t>(row)); }
    // Appends a contact with the next free user number; returns its row.
    int AddContact(Contact contact);
    void RemoveRows(QList<int> rows);
    quint32 NextUserNumber() const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    Qt::DropActions supportedDragActions() const override { return Qt::CopyAction; }

signals:
    void contactsChanged();

private:
    std::vector<Contact> m_contacts;
};

// The drag data of one contact in the plug-in's contact format.
QByteArray ContactDragData(const Contact& contact);
