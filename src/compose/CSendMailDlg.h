#pragma once
// The compose window: a modeless dialog from template 102, one per OpenSendMailDialog call.
// It owns the contacts the host hands over, lays out its two collapsible sections (voice,
// attachments), remembers its placement and destroys itself when closed; the object is
// deleted once control is back in the event loop. The voice controls are a CVoicePanel of
// the window's, which gets their messages and shares only the send lock.

#include "AttachmentRecord.h"
#include "BCColorStatic.h"
#include "BCStaticBitmap.h"
#include "CDialog.h"
#include "CImageList.h"
#include "MCWindowLayout.h"
#include "MailMessages.h"
#include "PtrVector.h"
#include "SectionLayout.h"
#include "SendLock.h"

#include <QCursor>
#include <QFont>
#include <QIcon>
#include <QRect>
#include <array>
#include <cstdint>
#include <memory>
#include <string>

class CAttachmentListCtrl;
class CContactDropTarget;
class CDraftKeeper;
class CMailSession;
class CSendProgressBar;
class CVoicePanel;
class MessageJob;
struct Draft;
struct UserDetails;
struct SmtpSecurityOptions;

class CSendMailDlg : public CDialog {
public:
    // Creates the window (hidden; the caller shows it). Null texts count as empty.
    CSendMailDlg(const char* fromText, const char* senderAddress, const char* to, const char* subject,
                 const char* body, const char* initialAttachment, std::int32_t fullWindow,
                 std::int32_t sendAtOnce, std::int32_t startMinimized, CWnd* parent = nullptr);
    ~CSendMailDlg() override;

    // Takes ownership of a contact handed over by the host.
    void AddContact(UserDetails* contact);
    const PtrVector<UserDetails>& GetContacts() const { return m_contacts; }
    // Every file added, removed ones included (inactive), in the order of adding.
    const AttachmentList& GetAttachments() const { return m_attachments; }
    CMailSession* GetSession() const { return m_pSession.get(); }

    // Runs a modal dialog over this window. False when a close request came meanwhile, or the
    // window was destroyed: the caller must drop the dialog's result and not touch the window.
    bool RunModalChild(CDialog& child, INT_PTR& result);

    // Runs Select Names over this window; toLabel is 1 for the To label, 0 for the CC label.
    void OpenSelectNames(int toLabel);

    // Hot items: index 0, 1 are the To and CC labels, or, when the item is a header, 0 the
    // voice header, 1 the attachment header in its own row, 2 the one in the shared row.
    int HitTestHotItem(QPoint point);
    void UpdateHotItem(QPoint point);
    void PaintLabel(int index);
    int GetHotIndex() const { return m_hotIndex; }
    bool IsHotItemHeader() const { return m_bHotIsHeader; }

    void ToggleVoiceSection();
    void ToggleAttachSection(bool fromLowerHeader);
    const MCWindowLayout& GetLayout() const { return m_layout; }
    int GetMinHeight(int state) const { return m_minHeight[static_cast<std::size_t>(state)]; }
    int GetVoiceDelta() const { return m_voiceDelta; }
    int GetAttachDelta() const { return m_attachDelta; }
    int GetHeaderRowHeight() const { return m_headerRowHeight; }

    const std::string& GetFooterText() const { return m_footerText; }
    int GetVoiceFileNumber() const { return m_voiceFileNumber; }
    const std::string& GetSenderAddress() const { return m_senderAddress; }
    const std::string& GetFromText() const { return m_fromText; }
    const std::string& GetMailServer() const { return m_mailServer; }
    const std::string& GetStatus() const { return m_status; }
    bool IsSending() const { return m_sendLock.IsLocked(); }
    const CVoicePanel& GetVoicePanel() const { return *m_pVoicePanel; }

    // Enables or disables the controls a send must not change; Cancel and the voice Stop stay.
    void EnableSendControls(bool enable);

    // The window's draft: null for a window that sends at once.
    const CDraftKeeper* GetDraft() const { return m_pDraft.get(); }
    // The host closes the window or goes: what the draft does not hold yet is saved now.
    void KeepDraft();
    // Fills the just-opened window from a draft of an earlier run, which it then continues;
    // false when another window holds that draft.
    bool RestoreDraft(const Draft& draft);

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    void DoDataExchange(CDataExchange& dx) override;
    void PostNcDestroy() override;
    QWidget* CreateControl(const DialogControl& control, QWidget* parent) override;
    virtual void AddControlsToLayout();

private:
    // Section states as indexes of m_minHeight.
    enum { StateClosed = 0, StateVoice = 1, StateAttach = 2, StateBoth = 3 };

    void FitHeaderPieces();
    void FitDragHint();
    void FitTotalsLabels();
    void CreateHeaderImages();
    void SetUpLabels();
    void SetUpKeyboard();
    void RefreshHotRects();
    void ApplyHeaderImages();

    // Layout and placement.
    void SetUpSections();
    void RemoveSections();
    void LayoutSection(bool open, int section);
    void ApplySectionVisibility();
    void UpdateMinHeight();
    void UpdateMaxHeight();
    void LiftSizeLimits();
    void InvalidateHeaders();
    int ScreenHeight() const;
    void ResizeWindowBy(int delta);
    BOOL LoadWindowPlacement();
    void SaveWindowPlacement();
    std::string PlacementKeyPath() const;

    // Recipients from the host's contacts.
    void CreateDropTargets();
    LRESULT OnContactDropped(WPARAM userNumber, LPARAM toField);

    void OnMouseMove(QPoint point);
    void OnLButtonDown();
    void OnLButtonUp();
    void OnSize(WPARAM kind, int width, int height);
    LRESULT OnCloseRequest();

    // The attachment list.
    void OnBrowse();
    LRESULT OnAttachmentInserted();
    LRESULT OnAttachmentDeleted();
    void ShowAttachmentTotals();

    // The draft (SendMailDraft.cpp).
    void SetUpDraft();
    Draft CurrentDraft();
    void DraftChanged();

    // Sending and its outcome.
    bool AskForMailServer();
    // The server dialog asks for the password the store does not hold; false when none was given.
    bool AskForPassword(SmtpSecurityOptions& security);
    void SendWith(SmtpSecurityOptions security);
    // The message is safely in the outbox: closing the window, or the host going, loses nothing
    // from here on.
    void OnMessageQueued();
    void ShowError(UINT textId);
    void ShowStatus();
    void RestoreIfMinimized();
    LRESULT OnMailStatus(WPARAM code, LPARAM value);
    LRESULT OnMailProgress(WPARAM sent, LPARAM total);
    // Hides the bar and tells the host that no more progress follows.
    void EndProgress();
    void OnDeliverySucceeded(const MessageJob* job);
    void OnDeliveryFailed(LPARAM value);
    // Asks whether to trust the certificate the job's server was refused for; true when stored.
    bool TrustRefusedCertificate(const MessageJob& job);

    QWidget* Item(int id) const { return GetDlgItem(id); }
    QRect ItemRect(int id) const;

    AttachmentList m_attachments;
    PtrVector<UserDetails> m_contacts;
    CDialog* m_pModalChild = nullptr;
    bool m_bClosePending = false;
    bool m_bHotIsHeader = false;
    int m_savedWidth = 0;
    int m_savedHeight = 0;
    std::string m_footerText;
    std::unique_ptr<CContactDropTarget> m_pToDropTarget;
    std::unique_ptr<CContactDropTarget> m_pCcDropTarget;
    std::unique_ptr<CMailSession> m_pSession;
    int m_voiceFileNumber = 0;
    QCursor m_hHandCursor;
    bool m_bHandCursorLoaded = false;
    int m_voiceDelta = 0;
    int m_attachDelta = 0;
    int m_headerRowHeight = 0;
    bool m_bVoiceOpen = false;
    bool m_bAttachOpen = false;
    bool m_bLayoutReady = false;
    bool m_bVoiceToggled = false;
    bool m_bAttachToggledLower = false;
    std::array<int, 4> m_minHeight{};
    std::string m_senderAddress;
    std::string m_fromText;
    std::string m_mailServer;
    std::string m_initialAttachment;
    bool m_bFullWindow;
    bool m_bSendAtOnce;
    bool m_bStartMinimized;
    CSendLock m_sendLock{*this};
    std::unique_ptr<CVoicePanel> m_pVoicePanel;
    std::unique_ptr<CDraftKeeper> m_pDraft;
    MCWindowLayout m_layout;
    std::string m_bcc;
    std::string m_cc;
    std::string m_subject;
    std::string m_to;
    std::string m_status;
    CAttachmentListCtrl* m_attachList = nullptr;
    // Owned by the status line.
    CSendProgressBar* m_progressBar = nullptr;
    bool m_bHostToldProgress = false;
    std::string m_body;
    std::string m_totalSizeText;
    std::string m_fileCountText;
    QIcon m_hIcon;
    std::array<BCColorStatic*, 2> m_labels{};
    std::array<CImageList, 6> m_headerImages;
    std::array<BCStaticBitmap*, 8> m_headerBitmaps{};
    std::array<QRect, 2> m_labelHotRects;
    std::array<QRect, 3> m_headerHotRects;
    QFont m_labelFont;
    int m_hotIndex = -1;
    bool m_bLabelPressed = false;
    bool m_bHeaderPressed = false;
};
