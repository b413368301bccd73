// The optional exports for drafts: compose windows whose content was saved because the host
// closed them or its process ended before they were sent or cancelled, and an outbox message
// taken back into a window.

#include "CSendMailDlg.h"
#include "DraftFile.h"
#include "DraftStore.h"
#include "MessageBox.h"
#include "OutboxStore.h"
#include "PluginGlobals.h"
#include "SendMailRegistry.h"
#include "zupemail.h"

#include <QWidget>

namespace {
// One box for every draft that could not be read: they are set aside, never offered again.
std::vector<Draft> ReadableDrafts()
{
    const DraftStore store;
    DraftStore::Listing listing = store.Orphans();
    if (!listing.problems.empty()) {
        std::string text =
            "These drafts could not be read. They were set aside and will not be offered again:";
        for (const DraftStore::Problem& problem : listing.problems)
            text += "\n" + problem.file.toStdString() + ": " + problem.reason.toStdString();
        MessageBox(nullptr, text, "Drafts", MB_OK | MB_ICONEXCLAMATION);
    }
    return std::move(listing.drafts);
}
// A compose window as the draft left it, shown and registered; null when none could be made or
// another window holds the draft.
HWND OpenDraftWindow(const Draft& draft)
{
    auto* dialog =
        new CSendMailDlg(draft.fromText.c_str(), draft.senderAddress.c_str(), draft.to.c_str(),
                         draft.subject.c_str(), draft.body.c_str(), "", draft.fullWindow ? 1 : 0, 0, 0);
    if (dialog->GetSafeHwnd() == nullptr)
        return nullptr;
    if (!dialog->RestoreDraft(draft)) {
        dialog->DestroyWindow();
        return nullptr;
    }
    dialog->GetWidget()->show();
    gSendMailDialogs.Append(dialog);
    return dialog->GetSafeHwnd();
}
} // namespace

std::int32_t CountZUPEmailDrafts(void)
{
    return static_cast<std::int32_t>(ReadableDrafts().size());
}

std::int32_t ReopenZUPEmailDrafts(HWND* windows, std::int32_t capacity)
{
    if (gSharedImageList == nullptr)
        return 0;
    std::int32_t opened = 0;
    for (const Draft& draft : ReadableDrafts()) {
        const HWND window = OpenDraftWindow(draft);
        if (window == nullptr)
            continue;
        if (windows != nullptr && opened < capacity)
            windows[opened] = window;
        ++opened;
    }
    return opened;
}

std::int32_t OpenZUPEmailOutboxItem(const char* id, HWND* window)
{
    if (gSharedImageList == nullptr || id == nullptr)
        return 0;
    OutboxStore outbox;
    const std::string item = id;
    // Held while it moves, so that no one sends it meanwhile.
    const bool there = outbox.Find(item).has_value();
    const std::unique_ptr<QLockFile> lock = there ? outbox.TryLock(item) : nullptr;
    const std::optional<QByteArray> contents = lock ? outbox.Window(item) : std::nullopt;
    QString reason;
    std::optional<Draft> draft = contents ? DraftFile::Decode(*contents, &reason) : std::nullopt;
    if (!draft) {
        std::string text = "The message cannot be opened: ";
        if (!there)
            text += "it is no longer in the outbox.";
        else if (!lock)
            text += "it is being sent.";
        else if (!contents)
            text += "it was not written in a compose window.";
        else
            text += reason.toStdString() + ".";
        MessageBox(nullptr, text, "Outbox", MB_OK | MB_ICONEXCLAMATION);
        return 0;
    }
    // A draft first, so that the text survives whatever happens to the window.
    draft->id = DraftStore::NewId();
    const DraftStore drafts;
    QString error;
    if (!drafts.Save(*draft, &error)) {
        MessageBox(nullptr, "The message cannot be opened: " + error.toStdString() + ".", "Outbox",
                   MB_OK | MB_ICONEXCLAMATION);
        return 0;
    }
    outbox.Remove(item);
    const HWND opened = OpenDraftWindow(*draft);
    if (window != nullptr)
        *window = opened;
    return opened != nullptr ? 1 : 0;
}

std::int32_t DiscardZUPEmailDrafts(void)
{
    const DraftStore store;
    std::int32_t discarded = 0;
    for (const Draft& draft : ReadableDrafts())
        if (store.Remove(draft.id))
            ++discarded;
    return discarded;
}
