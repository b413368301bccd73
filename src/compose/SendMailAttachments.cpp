// The compose window's side of the attachment list: Browse and the totals under the list.

#include "CAttachmentListCtrl.h"
#include "CSendMailDlg.h"
#include "FileDialog.h"
#include "SendMailIds.h"

#include <QLabel>

void CSendMailDlg::OnBrowse()
{
    const std::vector<std::string> chosen = GetOpenFileNames(GetSafeHwnd(), "All Files (*.*)|*.*||");
    // The window may have closed while the dialog was up.
    if (GetSafeHwnd() == nullptr)
        return;
    for (const std::string& path : chosen)
        m_attachList->AddPath(path);
}

LRESULT CSendMailDlg::OnAttachmentInserted()
{
    ShowAttachmentTotals();
    DraftChanged();
    return 0;
}

LRESULT CSendMailDlg::OnAttachmentDeleted()
{
    ShowAttachmentTotals();
    DraftChanged();
    Item(IDC_DRAG_HINT)->setVisible(m_bAttachOpen);
    return 0;
}

void CSendMailDlg::ShowAttachmentTotals()
{
    std::uint64_t totalKB = 0;
    int count = 0;
    for (const auto& record : m_attachments) {
        if (record->bActive && record->nOwnerSerial == m_voiceFileNumber) {
            totalKB += record->nSizeKB;
            ++count;
        }
    }
    m_totalSizeText = totalKB != 0 ? "Total size: " + std::to_string(totalKB) + " kb" : "";
    m_fileCountText = count > 0 ? "Total Files: " + std::to_string(count) : "";
    // Only the two labels: a full data exchange would put back edits typed since the last one.
    GetDlgItemAs<QLabel>(IDC_TOTAL_SIZE)->setText(QString::fromStdString(m_totalSizeText));
    GetDlgItemAs<QLabel>(IDC_FILE_COUNT)->setText(QString::fromStdString(m_fileCountText));
}
