/*
 * Debounces saves of a compose window's draft: Changed restarts a single-shot timer whose timeout
 * calls Save, which reads the window through the content callback, deletes the file once it is
 * empty, claims an id and lock on the first real save, skips unchanged writes and reports each new
 * failure once.
 */
#include "DraftKeeper.h"

#include <algorithm>

namespace {
constexpr int ClaimAttempts = 4;

bool IsBlank(const std::string& text)
{
    // Bytes up to the space, control characters included, are blank; bytes above 127 count as
    // content, and an empty string is blank.
    return std::all_of(text.begin(), text.end(), [](unsigned char c) { return c <= ' '; });
}

// A window emptied again is no draft.
bool HasContent(const Draft& draft)
{
    return !IsBlank(draft.to) || !IsBlank(draft.cc) || !IsBlank(draft.bcc) || !IsBlank(draft.subject) ||
           !IsBlank(draft.body) || !draft.attachments.empty() || !draft.voiceWave.empty();
}
} // namespace

CDraftKeeper::CDraftKeeper(std::function<Draft()> content, std::function<void(const std::string&)> status,
                           DraftStore store)
    : m_content(std::move(content)), m_status(std::move(status)), m_store(std::move(store))
{
    m_timer.setSingleShot(true);
    QObject::connect(&m_timer, &QTimer::timeout, [this] { Save(); });
}

CDraftKeeper::~CDraftKeeper() = default;

void CDraftKeeper::Changed()
{
    if (!m_pending) {
        m_pending = true;
        m_sinceFirstChange.start();
    }
    // Each change waits for a pause, but typing without one still gets saved.
    const qint64 left = MaxWaitMs - m_sinceFirstChange.elapsed();
    // With QuietMs 2000 and MaxWaitMs 8000, the first change waits 2000 ms, a change 7000 ms in
    // waits 1000, and any change after 8000 fires at once.
    m_timer.start(static_cast<int>(std::clamp<qint64>(left, 0, QuietMs)));
}

void CDraftKeeper::SaveNow()
{
    if (m_pending)
        Save();
}

void CDraftKeeper::Discard()
{
    m_timer.stop();
    m_pending = false;
    RemoveFile();
    m_lock.reset();
    m_id.clear();
}

void CDraftKeeper::Sent()
{
    m_timer.stop();
    m_pending = false;
    // The id and lock stay, so the next change saves under the same id.
    RemoveFile();
}

bool CDraftKeeper::Adopt(const std::string& id)
{
    std::unique_ptr<QLockFile> lock = m_store.Claim(id);
    if (!lock)
        return false;
    RemoveFile();
    m_lock = std::move(lock);
    m_id = id;
    m_onDisk = true;
    m_saved.reset();
    return true;
}

void CDraftKeeper::RemoveFile()
{
    if (!m_id.empty() && m_onDisk)
        m_onDisk = !m_store.Remove(m_id);
    m_saved.reset();
}

void CDraftKeeper::Save()
{
    m_timer.stop();
    m_pending = false;
    Draft draft = m_content();
    if (!HasContent(draft)) {
        RemoveFile();
        return;
    }
    // Up to four fresh ids are tried; a null lock leaves m_id empty for the next try.
    for (int attempt = 0; m_id.empty() && attempt < ClaimAttempts; ++attempt) {
        const std::string id = DraftStore::NewId();
        if ((m_lock = m_store.Claim(id)))
            m_id = id;
    }
    QString error;
    if (m_id.empty()) {
        error = QStringLiteral("the folder %1 cannot be used").arg(m_store.Folder());
    } else {
        draft.id = m_id;
        if (m_onDisk && m_saved == draft)
            return;
        if (m_store.Save(draft, &error)) {
            m_onDisk = true;
            m_saved = std::move(draft);
            if (!m_lastError.isEmpty()) {
                m_lastError.clear();
                m_status("Draft saved");
            }
            return;
        }
    }
    // Tried again after the next change, as any change waits, or when the window closes; told
    // once, not at every try.
    m_pending = true;
    // The next Changed keeps this start, as m_pending is already true, so MaxWaitMs counts from
    // this failure.
    m_sinceFirstChange.start();
    if (error != m_lastError)
        m_status("Draft not saved: " + error.toStdString());
    m_lastError = error;
}
