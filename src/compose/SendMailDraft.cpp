// The compose window's side of its draft: what goes into it, when it is saved, and a window
// filled again from one.

#include "CAttachmentListCtrl.h"
#include "CSendMailDlg.h"
#include "CVoiceRecorder.h"
#include "DataExchange.h"
#include "DraftKeeper.h"
#include "SendMailIds.h"
#include "VoicePanel.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <filesystem>

void CSendMailDlg::SetUpDraft()
{
    // A window that sends at once is a script's: the script keeps its message, not a draft.
    if (m_bSendAtOnce)
        return;
    m_pDraft = std::make_unique<CDraftKeeper>([this] { return CurrentDraft(); },
                                              [this](const std::string& text) {
                                                  m_status = text;
                                                  ShowStatus();
                                              });
    for (const int id : {IDC_TO, IDC_CC, IDC_BCC, IDC_SUBJECT})
        if (auto* edit = GetDlgItemAs<QLineEdit>(id))
            QObject::connect(edit, &QLineEdit::textChanged, edit, [this] { DraftChanged(); });
    if (auto* body = GetDlgItemAs<QPlainTextEdit>(IDC_BODY))
        QObject::connect(body, &QPlainTextEdit::textChanged, body, [this] { DraftChanged(); });
}

Draft CSendMailDlg::CurrentDraft()
{
    Draft draft;
    // Read from the controls alone: the members may hold older texts.
    CDataExchange dx(*this, true);
    DDX_Text(dx, IDC_TO, draft.to);
    DDX_Text(dx, IDC_CC, draft.cc);
    DDX_Text(dx, IDC_BCC, draft.bcc);
    DDX_Text(dx, IDC_SUBJECT, draft.subject);
    DDX_Text(dx, IDC_BODY, draft.body);
    draft.fromText = m_fromText;
    draft.senderAddress = m_senderAddress;
    for (const auto& record : m_attachments)
        if (record->bActive && record->nOwnerSerial == m_voiceFileNumber)
            draft.attachments.push_back(record->strPath);
    // While a new recording runs, the file still holds the one before it.
    draft.voiceWave = m_pVoicePanel->DraftWave();
    draft.fullWindow = m_bFullWindow;
    draft.voiceOpen = m_bVoiceOpen;
    draft.attachOpen = m_bAttachOpen;
    return draft;
}

void CSendMailDlg::DraftChanged()
{
    if (m_pDraft)
        m_pDraft->Changed();
}

void CSendMailDlg::KeepDraft()
{
    if (m_pDraft)
        m_pDraft->SaveNow();
}

bool CSendMailDlg::RestoreDraft(const Draft& draft)
{
    if (!m_pDraft || !m_pDraft->Adopt(draft.id))
        return false;
    m_cc = draft.cc;
    m_bcc = draft.bcc;
    UpdateData(false);
    std::string missing;
    for (const std::string& path : draft.attachments) {
        std::error_code error;
        if (std::filesystem::is_regular_file(path, error))
            m_attachList->AddFileItem(path);
        else
            missing += (missing.empty() ? "" : ", ") + std::filesystem::path(path).filename().string();
    }
    if (m_bFullWindow && draft.attachOpen != m_bAttachOpen)
        ToggleAttachSection(false);
    if (m_bFullWindow && draft.voiceOpen != m_bVoiceOpen)
        ToggleVoiceSection();
    if (!draft.voiceWave.empty() && !m_pVoicePanel->RestoreVoice(draft.voiceWave))
        missing += std::string(missing.empty() ? "" : ", ") + "the voice message";
    // The user must see what the draft named but the window could not take back.
    if (!missing.empty()) {
        m_status = "Not restored: " + missing;
        ShowStatus();
    }
    return true;
}
