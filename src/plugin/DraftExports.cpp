// The optional exports for drafts: compose windows whose content was saved because the host
// closed them or its process ended before they were sent or cancelled.

#include "CSendMailDlg.h"
#include "DraftStore.h"
#include "MessageBox.h"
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
        auto* dialog =
            new CSendMailDlg(draft.fromText.c_str(), draft.senderAddress.c_str(), draft.to.c_str(),
                             draft.subject.c_str(), draft.body.c_str(), "", draft.fullWindow ? 1 : 0, 0, 0);
        if (dialog->GetSafeHwnd() == nullptr)
            continue;
        // Taken meanwhile by another window: that one has it.
        if (!dialog->RestoreDraft(draft)) {
            dialog->DestroyWindow();
            continue;
        }
        dialog->GetWidget()->show();
        gSendMailDialogs.Append(dialog);
        if (windows != nullptr && opened < capacity)
            windows[opened] = dialog->GetSafeHwnd();
        ++opened;
    }
    return opened;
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
