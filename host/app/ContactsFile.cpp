/*
 * Reads and writes the host's vCard contacts file. Load decodes the bytes as UTF-8, hands the text
 * to VCard::Parse and sets a flag when the file could not be opened or any problem lost part of
 * it. Save reads that flag. While it is set, Save first copies the file on disk to the first free
 * backup name through KeepOriginal, and only then replaces it through QSaveFile. The copy is
 * therefore taken before the first overwrite that follows such a load.
 */
#include "ContactsFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>
#include <QUtf8StringView>
#include <algorithm>

namespace {
constexpr int MaxBackups = 100;

// The line (from 1) of the first byte that is not UTF-8, 0 when there is none.
int FirstLineThatIsNotUtf8(const QByteArray& bytes)
{
    const QList<QByteArray> lines = bytes.split('\n');
    const auto bad = std::find_if(lines.begin(), lines.end(), [](const QByteArray& line) {
        return !QUtf8StringView(line).isValidUtf8();
    });
    // Lines count from 1: when the second line holds the first bad sequence, the index 1 gives 2.
    // A newline byte never occurs inside a valid UTF-8 sequence, so checking each line on its own
    // finds the same first bad line as checking the whole file.
    return bad == lines.end() ? 0 : static_cast<int>(bad - lines.begin()) + 1;
}
} // namespace

ContactsFile::ContactsFile(QString path) : m_path(std::move(path)) {}

std::vector<Contact> ContactsFile::Load(QList<VCard::Problem>* problems)
{
    QFile file(m_path);
    if (!file.exists())
        return {};
    if (!file.open(QIODevice::ReadOnly)) {
        // Never replace what could not be read.
        m_keepOriginal = true;
        problems->append({0, QStringLiteral("cannot be read: %1").arg(file.errorString())});
        return {};
    }
    const QByteArray bytes = file.readAll();
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder(bytes);
    QList<VCard::Problem> found;
    // The decoder still yields text, so parsing goes on and the encoding problem is listed
    // together with the parser's own problems.
    if (decoder.hasError())
        found.append({FirstLineThatIsNotUtf8(bytes), QStringLiteral("not UTF-8 text")});
    std::vector<Contact> contacts = VCard::Parse(text, &found);
    // Only problems marked lost ask for a backup; a file that parsed with notes alone is later
    // overwritten without a copy.
    m_keepOriginal = std::any_of(found.begin(), found.end(), [](const VCard::Problem& p) { return p.lost; });
    problems->append(found);
    return contacts;
}

bool ContactsFile::KeepOriginal(QString* error)
{
    if (!QFileInfo::exists(m_path)) {
        m_keepOriginal = false;
        return true;
    }
    // An earlier backup may hold cards this one does not: never write over it.
    for (int n = 1; n <= MaxBackups; ++n) {
        // Names are tried in order: path.bak, then path.bak.2, path.bak.3 and so on, up to
        // path.bak.100.
        const QString backup = m_path + (n == 1 ? QStringLiteral(".bak") : QStringLiteral(".bak.%1").arg(n));
        // A link that points nowhere makes exists report false, so the isSymLink test skips names
        // taken by such links as well.
        if (QFileInfo::exists(backup) || QFileInfo(backup).isSymLink())
            continue;
        QFile original(m_path);
        if (!original.copy(backup)) {
            *error = QStringLiteral("Cannot keep a copy of %1 as %2: %3")
                         .arg(m_path, backup, original.errorString());
            return false;
        }
        // Set only on a successful copy; the flag stays set on failure, so the next Save tries
        // again before writing anything.
        m_backupPath = backup;
        m_keepOriginal = false;
        return true;
    }
    *error = QStringLiteral("Cannot keep a copy of %1: %2 backups exist already").arg(m_path).arg(MaxBackups);
    return false;
}

bool ContactsFile::Save(const std::vector<Contact>& contacts, QString* error)
{
    if (m_keepOriginal && !KeepOriginal(error))
        return false;
    // Creates the data directory on the first save; its result is not checked here, and a failure
    // shows up when the file is opened.
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly) || file.write(VCard::Write(contacts).toUtf8()) < 0 ||
        !file.commit()) {
        *error = QStringLiteral("Cannot write %1: %2").arg(m_path, file.errorString());
        return false;
    }
    return true;
}
