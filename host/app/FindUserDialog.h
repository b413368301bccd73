#pragma once
// The host's user search: type part of a name, nickname, user number or address and pick a
// contact from the matches.

#include <QDialog>

class ContactModel;
class QLineEdit;
class QListWidget;

class FindUserDialog : public QDialog {
public:
    FindUserDialog(const ContactModel& contacts, QWidget* parent = nullptr);

    // Row of the chosen contact in the model, -1 when none.
    int ChosenRow() const;
    void SetQuery(const QString& query);
    int MatchCount() const;

private:
    void Refill();

    const ContactModel& m_contacts;
    QLineEdit* m_query;
    QListWidget* m_matches;
};
