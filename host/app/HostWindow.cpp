/*
 * The host's main window. It combines a "My details" form that writes each edit straight to
 * HostSettings, a contact table backed by ContactModel and saved to ContactsFile on every change,
 * and buttons that open compose windows in the plug-in through PluginLoader. HostBridge signals
 * bring the plug-in's requests back to this window: storing the server, finding a user, help, and
 * the sent and closed notices. An OutboxSender runs once at start and then every 30 seconds for
 * due items. Closing waits until the plug-in reports all compose windows closed, or until a
 * ten-second timer runs out.
 */
#include "HostWindow.h"

#include "FindUserDialog.h"
#include "HostBridge.h"
#include "OutboxDialog.h"
#include "OutboxSender.h"
#include "PluginLoader.h"
#include "ServerLogin.h"
#include "VCard.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QStatusBar>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <vector>

namespace {
// How long a close waits for the plug-in's compose windows before the window closes anyway.
constexpr int CloseWaitMs = 10000;
// Timeout for passing notices. Problem reports and errors are shown without a timeout, so they
// stay until replaced.
constexpr int NoticeMs = 10000;
// How often the window looks for outbox items whose next try has come.
constexpr int OutboxCheckMs = 30000;
} // namespace

QString DescribeProblems(const QString& file, const QList<VCard::Problem>& problems)
{
    // What was left out first: a narrow window still shows it.
    QList<VCard::Problem> ordered = problems;
    // The stable partition moves the lost problems first and keeps the parser's order inside each
    // group.
    std::stable_partition(ordered.begin(), ordered.end(), [](const VCard::Problem& p) { return p.lost; });
    QStringList parts;
    for (const VCard::Problem& problem : ordered)
        parts.append(problem.line > 0 ? QObject::tr("line %1: %2").arg(problem.line).arg(problem.text)
                                      : problem.text);
    return QObject::tr("%1: %2").arg(QFileInfo(file).fileName(), parts.join(QStringLiteral("; ")));
}

QString SignatureUsage(const QString& signature)
{
    // Counted in UTF-8 bytes, as FitSignature measures: "héllo" shows as 6 of 505 bytes.
    const qsizetype used = signature.toUtf8().size();
    if (used <= HostSettings::SignatureLimit)
        return QObject::tr("%1 of %2 bytes").arg(used).arg(HostSettings::SignatureLimit);
    return QObject::tr("%1 of %2 bytes: the text past the limit is left out")
        .arg(used)
        .arg(HostSettings::SignatureLimit);
}

QString SmtpHelpText()
{
    return QObject::tr(
        "The outgoing (SMTP) server is the computer that takes your message and delivers it.\n\n"
        "Enter its host name, such as smtp.example.org, or a host name and port, such as "
        "smtp.example.org:25. An IPv6 address is written in brackets: [2001:db8::1]:25.\n\n"
        "Port 25 is the standard SMTP port and is used when you give none. Port 587 is the "
        "submission port of most providers; it usually asks for a login, which this version does "
        "not offer, so choose a server that accepts your mail without one, such as your provider's "
        "relay on port 25 or a mail server on your own network.\n\n"
        "Your provider's help pages name its server.");
}

HostWindow::HostWindow(PluginLoader& plugin, HostBridge& bridge, QWidget* parent,
                       std::unique_ptr<SecretBackend> keyring)
    : QMainWindow(parent), m_plugin(plugin), m_bridge(bridge), m_contactsFile(HostSettings::ContactsFile())
{
    setWindowTitle(tr("ZUP"));
    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    // Uses the keyring passed in, or the system keychain under the "ZUPEmail" service name when
    // none is given.
    layout->addWidget(
        BuildDetails(keyring ? std::move(keyring) : MakeKeychainBackend(QStringLiteral("ZUPEmail"))));
    layout->addWidget(BuildContacts(), 1);
    auto* actions = new QHBoxLayout;
    auto* newMail = new QPushButton(tr("&New e-mail"), central);
    auto* quickMail = new QPushButton(tr("&Quick e-mail"), central);
    auto* mailFiles = new QPushButton(tr("E-mail &files…"), central);
    newMail->setToolTip(
        tr("Open a compose window with voice message and attachments, to the selected contacts"));
    quickMail->setToolTip(tr("Open a small compose window, to the selected contacts"));
    mailFiles->setToolTip(tr("Choose files and open a compose window that attaches them"));
    actions->addWidget(newMail);
    actions->addWidget(quickMail);
    actions->addWidget(mailFiles);
    actions->addStretch();
    layout->addLayout(actions);
    setCentralWidget(central);
    BuildMenus();
    connect(newMail, &QPushButton::clicked, this, [this] { OpenCompose(true); });
    connect(quickMail, &QPushButton::clicked, this, [this] { OpenCompose(false); });
    connect(mailFiles, &QPushButton::clicked, this, &HostWindow::AttachFiles);

    connect(&m_bridge, &HostBridge::serverStored, this, [this](const QString& server) {
        // The field's setText also emits textChanged, which stores the same trimmed value again
        // and passes it to the bridge.
        m_settings.SetMailServer(server);
        m_server->setText(server);
        m_login->SettingsStored();
    });
    connect(&m_bridge, &HostBridge::mailSent, this,
            [this] { statusBar()->showMessage(tr("Message sent"), NoticeMs); });
    connect(&m_bridge, &HostBridge::allWindowsClosed, this, [this] {
        // Clearing this flag is what lets the next closeEvent accept the close.
        m_windowsOpen = false;
        statusBar()->showMessage(tr("All e-mail windows are closed"), NoticeMs);
        // Told from inside the plug-in: close once it has returned.
        if (m_quitting)
            QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
    });
    connect(&m_bridge, &HostBridge::findUserRequested, this, &HostWindow::FindUser);
    connect(&m_bridge, &HostBridge::smtpHelpRequested, this, &HostWindow::ShowSmtpHelp);
    // Connected after loading: loading is no change, and must never write the file.
    LoadContacts();
    connect(&m_contacts, &ContactModel::contactsChanged, this, &HostWindow::SaveContacts);
    // Room for the login rows of "My details" and a few contacts below them.
    resize(640, 620);

    // What an earlier run left in the outbox goes once the window is up.
    m_outboxSender = std::make_unique<OutboxSender>(OutboxStore());
    connect(&m_outboxTimer, &QTimer::timeout, this, &HostWindow::SendDueMessages);
    m_outboxTimer.start(OutboxCheckMs);
    // The zero-delay shot runs the first outbox pass once the event loop is running, after the
    // constructor has returned; after that the timer takes over.
    QTimer::singleShot(0, this, &HostWindow::SendDueMessages);
}

HostWindow::~HostWindow() = default;

void HostWindow::SendDueMessages()
{
    m_outboxSender->Start(OutboxSender::Scope::Due);
}

OutboxDialog* HostWindow::ShowOutbox()
{
    // A dialog that already exists is shown and raised again instead of a second one being made;
    // WA_DeleteOnClose deletes it when closed.
    if (!m_outboxDialog) {
        m_outboxDialog = new OutboxDialog(OutboxStore(), this);
        m_outboxDialog->setAttribute(Qt::WA_DeleteOnClose);
        connect(m_outboxDialog, &OutboxDialog::retryRequested, this, &HostWindow::SendDueMessages);
        // Opening an outbox item is offered only when the plug-in provides that entry point.
        if (m_plugin.OpenZUPEmailOutboxItem) {
            m_outboxDialog->EnableOpen();
            connect(m_outboxDialog, &OutboxDialog::openRequested, this, &HostWindow::OpenOutboxItem);
        }
    }
    m_outboxDialog->show();
    m_outboxDialog->raise();
    return m_outboxDialog;
}

QWidget* HostWindow::BuildDetails(std::unique_ptr<SecretBackend> keyring)
{
    auto* box = new QGroupBox(tr("My details"), this);
    auto* form = new QFormLayout(box);
    m_displayName = new QLineEdit(m_settings.DisplayName(), box);
    m_email = new QLineEdit(m_settings.EmailAddress(), box);
    m_server = new QLineEdit(m_settings.MailServer(), box);
    m_signature = new QPlainTextEdit(m_settings.Signature(), box);
    m_displayName->setPlaceholderText(tr("The name your messages come from"));
    m_email->setPlaceholderText(tr("you@example.org"));
    m_server->setPlaceholderText(tr("smtp.example.org or smtp.example.org:25"));
    m_signature->setPlaceholderText(tr("Text added to the end of every message"));
    // Room for three lines of text plus the frame and margins.
    m_signature->setFixedHeight(m_signature->fontMetrics().lineSpacing() * 3 + 12);
    m_signature->setObjectName(QStringLiteral("signature"));
    m_signatureUsage = new QLabel(SignatureUsage(m_signature->toPlainText()), box);
    m_signatureUsage->setObjectName(QStringLiteral("signatureUsage"));
    form->addRow(tr("&Display name:"), m_displayName);
    form->addRow(tr("&E-mail address:"), m_email);
    form->addRow(tr("Outgoing &server:"), m_server);
    m_login = new ServerLogin(m_settings, std::move(keyring), box);
    m_login->AddRows(*form);
    form->addRow(tr("Si&gnature:"), m_signature);
    form->addRow(QString(), m_signatureUsage);
    // The bridge holds the stored server before any compose window asks for it through
    // GetMailServer.
    m_bridge.SetServer(m_settings.MailServer().toStdString());
    connect(m_displayName, &QLineEdit::textChanged, this,
            [this](const QString& text) { m_settings.SetDisplayName(text); });
    connect(m_email, &QLineEdit::textChanged, this,
            [this](const QString& text) { m_settings.SetEmailAddress(text); });
    connect(m_server, &QLineEdit::textChanged, this, [this](const QString& text) {
        // Trimmed before storing, so surrounding spaces never reach the plug-in, while the field
        // keeps what was typed.
        m_settings.SetMailServer(text.trimmed());
        m_bridge.SetServer(text.trimmed().toStdString());
    });
    // ServerLogin hears of a new server only when editing finishes, not on each keystroke.
    connect(m_server, &QLineEdit::editingFinished, m_login, &ServerLogin::ServerChanged);
    connect(m_signature, &QPlainTextEdit::textChanged, this, [this] {
        const QString text = m_signature->toPlainText();
        // Only the part that fits is stored, while the field keeps the full text; the label shows
        // how much is cut.
        m_settings.SetSignature(text);
        m_signatureUsage->setText(SignatureUsage(text));
    });
    return box;
}

QWidget* HostWindow::BuildContacts()
{
    auto* box = new QGroupBox(tr("Contacts"), this);
    auto* layout = new QVBoxLayout(box);
    m_view = new QTableView(box);
    m_view->setModel(&m_contacts);
    m_view->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_view->setDragEnabled(true);
    m_view->setDragDropMode(QAbstractItemView::DragOnly);
    m_view->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
    m_view->horizontalHeader()->setStretchLastSection(true);
    m_view->verticalHeader()->hide();
    m_view->setToolTip(tr("Drag a contact onto the To or CC field of a compose window"));
    layout->addWidget(m_view);
    auto* buttons = new QHBoxLayout;
    auto* add = new QPushButton(tr("&Add"), box);
    auto* remove = new QPushButton(tr("&Remove"), box);
    auto* find = new QPushButton(tr("Fin&d…"), box);
    buttons->addWidget(add);
    buttons->addWidget(remove);
    buttons->addWidget(find);
    buttons->addStretch();
    layout->addLayout(buttons);
    connect(add, &QPushButton::clicked, this, [this] {
        // The new contact is passed with user number 0; after adding, its name cell becomes
        // current and opens for editing.
        const int row = m_contacts.AddContact(Contact{tr("New contact"), {}, {}, {}, 0});
        m_view->setCurrentIndex(m_contacts.index(row, ContactModel::NameColumn));
        m_view->edit(m_view->currentIndex());
    });
    connect(remove, &QPushButton::clicked, this, [this] {
        QList<int> rows;
        // selectedRows gives one index per fully selected row, so each row is listed once.
        for (const QModelIndex& index : m_view->selectionModel()->selectedRows())
            rows.append(index.row());
        m_contacts.RemoveRows(rows);
    });
    connect(find, &QPushButton::clicked, this, &HostWindow::FindUser);
    return box;
}

void HostWindow::BuildMenus()
{
    QMenu* file = menuBar()->addMenu(tr("&File"));
    file->addAction(tr("&Import vCard…"), this, [this] {
        const QString path = QFileDialog::getOpenFileName(this, tr("Import contacts"), QDir::homePath(),
                                                          tr("vCard files (*.vcf *.vcard);;All files (*)"));
        QString error;
        // A cancelled file dialog returns an empty path, and nothing happens.
        if (!path.isEmpty() && !ImportVCard(path, &error))
            QMessageBox::warning(this, tr("Import contacts"), error);
    });
    file->addAction(tr("&Export vCard…"), this, [this] {
        const QString path = QFileDialog::getSaveFileName(this, tr("Export contacts"),
                                                          QDir::homePath() + QStringLiteral("/contacts.vcf"),
                                                          tr("vCard files (*.vcf)"));
        QString error;
        if (!path.isEmpty() && !ExportVCard(path, &error))
            QMessageBox::warning(this, tr("Export contacts"), error);
    });
    file->addAction(tr("&Outbox…"), this, &HostWindow::ShowOutbox);
    file->addSeparator();
    file->addAction(tr("&Quit"), QKeySequence::Quit, this, &QWidget::close);
    QMenu* help = menuBar()->addMenu(tr("&Help"));
    help->addAction(tr("Choosing an &outgoing server"), this, &HostWindow::ShowSmtpHelp);
}

void HostWindow::LoadContacts()
{
    QList<VCard::Problem> problems;
    // Load leaves the contacts it could read, possibly none, and lists the rest in problems.
    m_contacts.SetContacts(m_contactsFile.Load(&problems));
    // Stays until the next notice: the user has to be able to read every line number.
    if (!problems.isEmpty())
        statusBar()->showMessage(DescribeProblems(m_contactsFile.Path(), problems));
}

void HostWindow::SaveContacts()
{
    // BackupPath changes only in the save that made the copy, so comparing it before and after
    // announces the backup exactly once.
    const bool hadBackup = !m_contactsFile.BackupPath().isEmpty();
    QString error;
    if (!m_contactsFile.Save(m_contacts.Contacts(), &error))
        statusBar()->showMessage(error);
    else if (!hadBackup && !m_contactsFile.BackupPath().isEmpty())
        statusBar()->showMessage(
            tr("Contacts saved; the file as it was before is kept as %1").arg(m_contactsFile.BackupPath()));
}

bool HostWindow::ImportVCard(const QString& path, QString* error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = tr("Cannot read %1: %2").arg(path, file.errorString());
        return false;
    }
    QList<VCard::Problem> problems;
    // The bytes are taken as UTF-8 without the encoding check that the contacts file gets; only
    // the parser reports problems here.
    const std::vector<Contact> imported = VCard::Parse(QString::fromUtf8(file.readAll()), &problems);
    // Rejected only when nothing was read and something went wrong. A file with no cards and no
    // problems imports zero contacts, and a partly bad file keeps its good cards and reports the
    // rest.
    if (imported.empty() && !problems.isEmpty()) {
        *error = tr("%1 is not a vCard file: %2").arg(path, DescribeProblems(path, problems));
        return false;
    }
    for (const Contact& contact : imported)
        m_contacts.AddContact(contact);
    const QString count = tr("%n contact(s) imported", nullptr, static_cast<int>(imported.size()));
    if (problems.isEmpty())
        statusBar()->showMessage(count, NoticeMs);
    else
        statusBar()->showMessage(count + QStringLiteral("; ") + DescribeProblems(path, problems));
    return true;
}

bool HostWindow::ExportVCard(const QString& path, QString* error) const
{
    QSaveFile file(path);
    // QSaveFile writes to a temporary file and renames it on commit, so a failed export leaves an
    // existing file at the path unchanged.
    if (!file.open(QIODevice::WriteOnly) || file.write(VCard::Write(m_contacts.Contacts()).toUtf8()) < 0 ||
        !file.commit()) {
        *error = tr("Cannot write %1: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}

void HostWindow::OpenCompose(bool fullWindow, const QStringList& attachments)
{
    QStringList addresses;
    // Contacts with no sending address are left out of To without notice; the others are joined
    // with "; ".
    for (const QModelIndex& index : m_view->selectionModel()->selectedRows()) {
        const QString email = m_contacts.At(index.row()).SendingAddress();
        if (!email.isEmpty())
            addresses.append(email);
    }
    const QString address = m_email->text().trimmed();
    // The byte arrays live until the call returns, because only pointers into their data are
    // passed.
    const QByteArray fromText = FromText(m_displayName->text(), address).toUtf8();
    const QByteArray sender = address.toUtf8();
    const QByteArray to = addresses.join(QStringLiteral("; ")).toUtf8();
    // Attachment paths are joined with ';' into one string.
    const QByteArray paths = attachments.join(u';').toUtf8();
    const HWND window = m_plugin.OpenSendMailDialog(fromText.constData(), sender.constData(), to.constData(),
                                                    "", "", paths.constData(), fullWindow ? 1 : 0, 0, 0);
    m_windowsOpen = true;
    // Every compose window receives the whole contact list, including windows opened from drafts
    // and the outbox.
    HandContacts(window);
}

void HostWindow::HandContacts(HWND window)
{
    // Each contact goes over as three name parts, the user number as decimal text, and its sending
    // address.
    for (const Contact& contact : m_contacts.Contacts())
        m_plugin.AddUsersDetails(window, contact.Name1().toUtf8().constData(),
                                 contact.Name2().toUtf8().constData(), contact.Name3().toUtf8().constData(),
                                 QByteArray::number(contact.userNumber).constData(),
                                 contact.SendingAddress().toUtf8().constData());
}

void HostWindow::OfferDrafts()
{
    // Nothing is asked unless the plug-in reports drafts and the count is positive.
    if (!m_plugin.HasDrafts())
        return;
    const std::int32_t count = m_plugin.CountZUPEmailDrafts();
    if (count <= 0)
        return;
    const bool one = count == 1;
    QMessageBox box(QMessageBox::Question, tr("Unsent drafts"),
                    one ? tr("An e-mail you were writing was not sent or discarded.")
                        : tr("%1 e-mails you were writing were not sent or discarded.").arg(count),
                    QMessageBox::NoButton, this);
    box.setInformativeText(
        one ? tr("Reopen it to go on writing, or discard it. Later keeps it until the next start.")
            : tr("Reopen them to go on writing, or discard them. Later keeps them until the "
                 "next start."));
    QPushButton* reopen = box.addButton(tr("&Reopen"), QMessageBox::AcceptRole);
    QPushButton* discard = box.addButton(tr("&Discard"), QMessageBox::DestructiveRole);
    QPushButton* later = box.addButton(tr("&Later"), QMessageBox::RejectRole);
    box.setDefaultButton(reopen);
    // Escape picks Later, which leaves the drafts for the next start.
    box.setEscapeButton(later);
    box.exec();
    if (box.clickedButton() == reopen) {
        // The buffer holds count windows. The loop stops at the smaller of opened and count, so a
        // larger returned number never reads past the buffer.
        std::vector<HWND> windows(static_cast<std::size_t>(count));
        const std::int32_t opened = m_plugin.ReopenZUPEmailDrafts(windows.data(), count);
        if (opened > 0)
            m_windowsOpen = true;
        for (std::int32_t i = 0; i < std::min(opened, count); ++i)
            HandContacts(windows[static_cast<std::size_t>(i)]);
    } else if (box.clickedButton() == discard) {
        const std::int32_t discarded = m_plugin.DiscardZUPEmailDrafts();
        // Counts other than 1, including 0, use the plural text.
        statusBar()->showMessage(
            discarded == 1 ? tr("Draft discarded") : tr("%1 drafts discarded").arg(discarded), NoticeMs);
    }
}

void HostWindow::OpenOutboxItem(const std::string& id)
{
    HWND window = nullptr;
    // A zero result or a null window means nothing opened, so the state is left as it was.
    if (m_plugin.OpenZUPEmailOutboxItem(id.c_str(), &window) == 0 || window == nullptr)
        return;
    m_windowsOpen = true;
    HandContacts(window);
}

void HostWindow::AttachFiles()
{
    const QStringList files = QFileDialog::getOpenFileNames(this, tr("Files to e-mail"), QDir::homePath());
    if (!files.isEmpty())
        OpenCompose(true, files);
}

void HostWindow::FindUser()
{
    // Parenting to the active modal window puts the dialog above a box the plug-in has open when
    // it asks for a user.
    FindUserDialog dialog(m_contacts,
                          QApplication::activeModalWidget() ? QApplication::activeModalWidget() : this);
    if (dialog.exec() == QDialog::Accepted && dialog.ChosenRow() >= 0) {
        // The view shows the model directly in model order, so the chosen model row is also the
        // view row.
        m_view->selectRow(dialog.ChosenRow());
        statusBar()->showMessage(tr("Found %1").arg(m_contacts.At(dialog.ChosenRow()).email), NoticeMs);
    }
}

void HostWindow::ShowSmtpHelp()
{
    QWidget* parent = QApplication::activeModalWidget() ? QApplication::activeModalWidget() : this;
    QMessageBox::information(parent, tr("Choosing an outgoing server"), SmtpHelpText());
}

void HostWindow::closeEvent(QCloseEvent* event)
{
    if (m_windowsOpen && !m_quitWaitOver) {
        // Every compose window closes by itself, perhaps from inside the loop of one of its boxes,
        // which returns only after this handler has: no waiting here. Ask, and close again when
        // the last one is gone.
        event->ignore();
        // Only the first close starts the wait: it asks the plug-in to close its windows and arms
        // the timer. Further closes while waiting do nothing. Once the timer sets m_quitWaitOver,
        // close accepts even with windows still open.
        if (!m_quitting) {
            m_quitting = true;
            m_plugin.CloseZUPEmail();
            QTimer::singleShot(CloseWaitMs, this, [this] {
                m_quitWaitOver = true;
                close();
            });
        }
        return;
    }
    event->accept();
}
