#pragma once
// The compose window: a modeless dialog from template 102, one per OpenSendMailDialog call.
// It owns the contacts the host hands over, lays out its two collapsible sections (voice,
// attachments), remembers its placement and destroys itself when closed; the object is
// deleted once control is back in the event loop.

#include "AttachmentRecord.h"
#include "BCBitmapButton.h"
#include "BCColorStatic.h"
#include "BCStaticBitmap.h"
#include "CDialog.h"
#include "CImageList.h"
#include "MCWindowLayout.h"
#include "MailMessages.h"
#include "PtrVector.h"
#include "SectionLayout.h"

#include <QCursor>
#include <QFont>
#include <QIcon>
#include <QRect>
#include <array>
#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class CAttachmentListCtrl;
class CContactDropTarget;
class CMailSession;
class CVoiceRecorder;
class MessageJob;
class QSlider;
struct UserDetails;

class CSendMailDlg : public CDialog {
public:
    // The voice message: at most this many bytes, followed every 250 ms by this timer.
    static constexpr std::int32_t VOICE_MAX_BYTES = 58000;
    static constexpr UINT_PTR VOICE_TIMER_ID = 0x3049;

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

    // Runs a modal dialog over this window. False when a close request came meanwhile: the
    // window then closes from the event loop and the caller must drop the dialog's result.
    bool RunModalChild(CDialog& child, INT_PTR& result);

    // Runs Select Names over this window; toLabel is 1 for the To label, 0 for the CC label.
    void OpenSelectNames(int toLabel);

    // Hot items: index 0, 1 are the To and CC labels, or, when the item is a header, 0 the
    // voice header, 1 the attachment header in its own row, 2 the one in the shared row.
    int HitTestHotItem(QPoint point);
    void UpdateHotItem(QPoint point);
    void PaintLabel(int index);
    int GetHotIndex() const { return m_hotIndex; }
    bool IsHotItemHeader() const { return m_bHotIsHeader != 0; }

    void ToggleVoiceSection();
    void ToggleAttachSection(int fromLowerHeader);
    bool IsVoiceOpen() const { return m_bVoiceOpen != 0; }
    bool IsAttachOpen() const { return m_bAttachOpen != 0; }
    const MCWindowLayout& GetLayout() const { return m_layout; }
    int GetMinHeight(int state) const { return m_minHeight[static_cast<std::size_t>(state)]; }
    int GetVoiceDelta() const { return m_voiceDelta; }
    int GetAttachDelta() const { return m_attachDelta; }
    int GetHeaderRowHeight() const { return m_headerRowHeight; }

    const std::string& GetFooterText() const { return m_footerText; }
    const std::string& GetVoiceFilePath() const { return m_voiceFilePath; }
    int GetVoiceFileNumber() const { return m_voiceFileNumber; }
    const std::string& GetInitialAttachment() const { return m_initialAttachment; }
    const std::string& GetSenderAddress() const { return m_senderAddress; }
    const std::string& GetFromText() const { return m_fromText; }
    const std::string& GetMailServer() const { return m_mailServer; }
    const std::string& GetStatus() const { return m_status; }
    bool IsSending() const { return m_bSending != 0; }
    bool HasVoice() const { return m_bHasVoice != 0; }
    std::int32_t GetVoicePosition() const { return m_voicePos; }
    const CVoiceRecorder* GetVoiceRecorder() const { return m_pVoiceRecorder.get(); }

    // Enables or disables the controls a send must not change; Cancel and the voice Stop stay.
    void EnableSendControls(bool enable);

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
    void SetUpVoiceButtons();
    void RefreshHotRects();
    void ApplyHeaderImages();

    // Layout and placement.
    void SetUpSections();
    void RemoveSections();
    void LayoutSection(int open, int section);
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

    // Sending and its outcome.
    bool AskForMailServer();
    void ShowError(UINT textId);
    void ShowStatus();
    void RestoreIfMinimized();
    LRESULT OnMailStatus(WPARAM code, LPARAM value);
    void OnDeliverySucceeded(const MessageJob* job);
    void OnDeliveryFailed(LPARAM value);
    // Asks whether to trust the certificate the job's server was refused for; true when stored.
    bool TrustRefusedCertificate(const MessageJob& job);

    // The voice message.
    enum class VoiceState { Idle, Running, Recorded };
    // Runs the voice button's handler; false for any other control.
    bool OnVoiceCommand(unsigned id);
    void OnRecord();
    void OnStopVoice();
    void OnPlay();
    void OnDeleteVoice();
    void OnTimer(UINT_PTR id);
    void OnHScroll(unsigned code, unsigned position, int sourceId);
    LRESULT OnDeltaPosVoiceSpin(const NMUPDOWN& change);
    LRESULT OnPlaybackDone();
    void UpdateVoicePosition(std::int32_t position);
    void RedrawVoiceButtons();
    void ShowVoiceState(VoiceState state);
    void EnableVoiceControl(int id, bool enable);
    void ExchangeVoiceTexts(bool save);
    std::string VoiceTimeText(std::int32_t position) const;
    QSlider* VoiceSlider() const;

    QWidget* Item(int id) const { return GetDlgItem(id); }
    QRect ItemRect(int id) const;

    AttachmentList m_attachments;
    PtrVector<UserDetails> m_contacts;
    CDialog* m_pModalChild = nullptr;
    bool m_bClosePending = false;
    int m_bHotIsHeader = 0;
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
    int m_bVoiceOpen = 0;
    int m_bAttachOpen = 0;
    int m_bLayoutReady = 0;
    int m_bVoiceToggled = 0;
    int m_bAttachToggledLower = 0;
    int m_bHasVoice = 0;
    std::time_t m_voiceStartTime = 0;
    std::int32_t m_voicePos = 0;
    std::unique_ptr<CVoiceRecorder> m_pVoiceRecorder;
    // A recording holds the window's lock (EnableSendControls); a send's lock is not the voice's.
    bool m_bVoiceLocked = false;
    std::array<int, 4> m_minHeight{};
    std::string m_senderAddress;
    std::string m_fromText;
    std::string m_mailServer;
    std::string m_initialAttachment;
    std::string m_voiceFilePath;
    int m_bFullWindow;
    int m_bSendAtOnce;
    int m_bStartMinimized;
    int m_bSending = 0;
    // Which of the send-locked controls were enabled when a send locked them.
    std::vector<std::pair<int, bool>> m_lockedControls;
    MCWindowLayout m_layout;
    BCBitmapButton* m_playButton = nullptr;
    BCBitmapButton* m_recordButton = nullptr;
    BCBitmapButton* m_stopButton = nullptr;
    BCBitmapButton* m_deleteButton = nullptr;
    std::string m_bcc;
    std::string m_cc;
    std::string m_subject;
    std::string m_to;
    std::string m_status;
    CAttachmentListCtrl* m_attachList = nullptr;
    std::string m_body;
    std::string m_voiceTotalText;
    std::string m_voicePosText;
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
    int m_bLabelPressed = 0;
    int m_bHeaderPressed = 0;
};
