/*
 * Implements the compose window. The constructor copies the texts, reads the footer from the
 * registry and prepares the voice panel with a per-window temporary WAV path, then calls Create.
 * OnInitDialog ties the attachment list to m_attachments under this window's serial and lays out
 * the header bars and caps, labels and keyboard access. It then creates the mail session and
 * applies the window's flags: full or short window, send at once, start minimised. WindowProc
 * routes every message: mouse messages drive hot-tracking of the To/Cc labels and the three
 * section headers, and list notifications, mail status, contact drops and close requests go to
 * their handlers. A close request arriving while a modal child runs is passed to the child and
 * finished once that child returns.
 */
#include "CSendMailDlg.h"

#include "AnimationControl.h"
#include "BCRegistryKey.h"
#include "CAttachmentListCtrl.h"
#include "CContactDropTarget.h"
#include "CMailSession.h"
#include "CSendProgressBar.h"
#include "CVoiceRecorder.h"
#include "DataExchange.h"
#include "DialogTemplates.h"
#include "KeyboardPress.h"
#include "PluginGlobals.h"
#include "PluginMessages.h"
#include "RecipientMessages.h"
#include "ResourceIds.h"
#include "Resources.h"
#include "SendMailIds.h"
#include "SendMailRegistry.h"
#include "TempFolder.h"
#include "TextTrim.h"
#include "UserDetails.h"
#include "VoicePanel.h"
#include "ZUPMsgAPI.h"

#include <QDialog>
#include <QFontMetrics>
#include <QLabel>
#include <QPalette>

namespace {
constexpr QRgb MaskColour = 0xFF00FF;
// The buffer limit passed to ReadString for the footer text.
constexpr std::size_t FooterTextMax = 506;

std::string Text(const char* text)
{
    // A null text becomes empty, so the std::string members are never built from a null pointer.
    return text != nullptr ? text : "";
}

// The eight bar and cap pictures whose widgets CreateControl keeps in m_headerBitmaps.
bool IsHeaderBitmap(int id)
{
    switch (id) {
    case IDC_VOICE_HEADER:
    case IDC_ATTACH_HEADER:
    case IDC_SHARED_ATTACH_HEADER:
    case IDC_VOICE_LEFT_CAP:
    case IDC_ATTACH_LEFT_CAP:
    case IDC_VOICE_RIGHT_CAP:
    case IDC_ATTACH_RIGHT_CAP:
    case IDC_SHARED_RIGHT_CAP:
        return true;
    default:
        return false;
    }
}
} // namespace

CSendMailDlg::CSendMailDlg(const char* fromText, const char* senderAddress, const char* to,
                           const char* subject, const char* body, const char* initialAttachment,
                           std::int32_t fullWindow, std::int32_t sendAtOnce, std::int32_t startMinimized,
                           CWnd* parent)
    : CDialog(*FindDialogTemplate(IDD_SEND_MAIL), parent), m_senderAddress(Text(senderAddress)),
      m_fromText(Text(fromText)), m_initialAttachment(TrimLeft(Text(initialAttachment))),
      m_bFullWindow(fullWindow != 0), m_bSendAtOnce(sendAtOnce != 0), m_bStartMinimized(startMinimized != 0),
      m_subject(Text(subject)), m_to(Text(to)), m_status("Ready"), m_body(Text(body)),
      m_hIcon(LoadIcon(IDI_ZUPEMAIL))
{
    // The footer Send appends to every message; a value too long for its buffer is ignored.
    BCRegistryKey prefs;
    // When the key cannot be opened, m_footerText keeps its initial value.
    if (prefs.Open(HKEY_CURRENT_USER, Text(gBaseRegistryKey), "DefaultPrefs"))
        prefs.ReadString("Email Message", m_footerText, FooterTextMax);

    // Each window takes the next value of the shared counter. It serves as both the voice file
    // number and the owner serial of its attachment records; the third window, for example,
    // records to "ZUPVoiceMessage3.wav" in the temporary folder. No temporary folder gives an
    // empty path.
    m_voiceFileNumber = ++gVoiceFileCounter;
    const std::string folder = TempFolder::Path();
    m_pVoicePanel = std::make_unique<CVoicePanel>(
        *this, m_sendLock,
        folder.empty() ? std::string()
                       : folder + "ZUPVoiceMessage" + std::to_string(m_voiceFileNumber) + ".wav",
        m_bFullWindow);

    // m_pVoicePanel must exist before this call, because CreateControl asks it for the voice
    // buttons.
    Create();
    prefs.Close();
}

CSendMailDlg::~CSendMailDlg()
{
    RemoveSendMailDlg(this);
    m_pSession.reset();
    // The window owns its contacts and deletes each one before clearing the list.
    for (UserDetails* contact : m_contacts)
        delete contact;
    m_contacts.Clear();
}

void CSendMailDlg::AddContact(UserDetails* contact)
{
    m_contacts.Append(contact);
}

QWidget* CSendMailDlg::CreateControl(const DialogControl& control, QWidget* parent)
{
    switch (control.id) {
    case IDC_ATTACH_LIST: {
        m_attachList = new CAttachmentListCtrl(parent);
        // Turns the list's signals into a WM_NOTIFY handed straight to WindowProc, synchronously,
        // so they take the same route as native notifications.
        const auto notify = [this](UINT code) {
            NMHDR header{nullptr, IDC_ATTACH_LIST, code};
            WindowProc(WM_NOTIFY, IDC_ATTACH_LIST, reinterpret_cast<LPARAM>(&header));
        };
        // With the list as the connection context, the connections end when the list is destroyed.
        QObject::connect(m_attachList, &CAttachmentListCtrl::ItemInserted, m_attachList,
                         [notify] { notify(LVN_INSERTITEM); });
        QObject::connect(m_attachList, &CAttachmentListCtrl::ItemDeleted, m_attachList,
                         [notify] { notify(LVN_DELETEITEM); });
        return m_attachList;
    }
    case IDC_TO_LABEL:
    case IDC_CC_LABEL: {
        auto* label = new BCColorStatic(parent);
        label->setText(StaticText(control.text));
        label->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
        // Index 0 is the To label and index 1 the Cc label; hot-tracking, painting and keyboard
        // access all rely on this.
        m_labels[control.id == IDC_TO_LABEL ? 0 : 1] = label;
        return label;
    }
    case IDC_PLAY:
    case IDC_RECORD:
    case IDC_STOP:
    case IDC_DELETE_VOICE:
        return m_pVoicePanel->CreateButton(control.id, parent);
    default:
        break;
    }
    if (control.kind != ControlKind::Bitmap)
        return nullptr;
    auto* picture = new BCStaticBitmap(parent);
    if (control.style & ControlStyle::Sunken)
        picture->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    if (IsHeaderBitmap(control.id)) {
        // Position in this array is the index into m_headerBitmaps: 0 voice bar, 1 attachment bar,
        // 2 shared attachment bar, 3–4 left caps, 5–7 right caps. CreateHeaderImages,
        // ApplyHeaderImages and the hot-rect code use these indices.
        static constexpr int order[] = {IDC_VOICE_HEADER,     IDC_ATTACH_HEADER,   IDC_SHARED_ATTACH_HEADER,
                                        IDC_VOICE_LEFT_CAP,   IDC_ATTACH_LEFT_CAP, IDC_VOICE_RIGHT_CAP,
                                        IDC_ATTACH_RIGHT_CAP, IDC_SHARED_RIGHT_CAP};
        for (std::size_t i = 0; i < std::size(order); ++i)
            if (order[i] == control.id)
                m_headerBitmaps[i] = picture;
    }
    return picture;
}

void CSendMailDlg::DoDataExchange(CDataExchange& dx)
{
    DDX_Text(dx, IDC_BCC, m_bcc);
    DDX_Text(dx, IDC_CC, m_cc);
    DDX_Text(dx, IDC_SUBJECT, m_subject);
    DDX_Text(dx, IDC_TO, m_to);
    DDX_Text(dx, IDC_BODY, m_body);
    DDX_Text(dx, IDC_TOTAL_SIZE, m_totalSizeText);
    DDX_Text(dx, IDC_FILE_COUNT, m_fileCountText);
    DDX_Text(dx, IDC_STATUS, m_status);
}

QRect CSendMailDlg::ItemRect(int id) const
{
    const QWidget* item = Item(id);
    return item != nullptr ? item->geometry() : QRect();
}

BOOL CSendMailDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    // The serial must be m_voiceFileNumber, because RecordOf only finds records made under this
    // window's serial.
    m_attachList->SetAttachments(&m_attachments, m_voiceFileNumber);
    CreateDropTargets();

    m_pVoicePanel->SetUpControls();
    if (auto* status = GetDlgItemAs<QLabel>(IDC_STATUS))
        m_progressBar = new CSendProgressBar(*status);
    if (auto* animation = GetDlgItemAs<AnimationControl>(IDC_ANIMATION))
        animation->Open(IDR_SENDING_ANIMATION);

    // The order matters: pictures are sized before the caps are placed against them, header images
    // need m_headerBitmaps from CreateControl, and the hot rectangles are read only after all
    // geometry is final.
    FitHeaderPieces();
    FitDragHint();
    FitTotalsLabels();
    CreateHeaderImages();

    m_hHandCursor = LoadCursor(IDC_HAND);
    m_bHandCursorLoaded = true;

    m_attachList->SetupList();
    if (!m_hIcon.isNull())
        GetWidget()->setWindowIcon(m_hIcon);

    SetUpLabels();
    SetUpKeyboard();
    RefreshHotRects();

    SetUpSections();
    // Created once the window has a handle, which the session is given.
    m_pSession = std::make_unique<CMailSession>(GetSafeHwnd());

    if (m_bFullWindow) {
        // Initial attachments are added only in the full window, then the attachment section is
        // toggled through its shared-row header, as a click there would.
        if (!m_initialAttachment.empty()) {
            m_attachList->AddPathList(m_initialAttachment);
            ToggleAttachSection(false);
        }
    } else {
        // The short window drops the sections; any initial attachment is ignored.
        RemoveSections();
    }
    if (m_bFullWindow)
        m_pVoicePanel->SetUpButtons();
    // Sending at once runs OnOK while the window is still initialising.
    if (m_bSendAtOnce)
        OnOK();
    if (m_bStartMinimized)
        GetWidget()->setWindowState(GetWidget()->windowState() | Qt::WindowMinimized);
    // The saved placement is restored only for a full window that starts with no attachment and no
    // body.
    if (m_bFullWindow && m_initialAttachment.empty() && m_body.empty())
        LoadWindowPlacement();

    // With no recipient, the focus goes to the To field and FALSE is returned; otherwise TRUE.
    if (m_to.empty()) {
        Item(IDC_TO)->setFocus(Qt::OtherFocusReason);
        return FALSE;
    }
    return TRUE;
}

void CSendMailDlg::FitHeaderPieces()
{
    // Picture controls take the size of their picture.
    for (const DialogControl& control : GetTemplate().controls)
        if (control.kind == ControlKind::Bitmap && control.resource != 0)
            if (auto* picture = GetDlgItemAs<BCStaticBitmap>(control.id))
                picture->SetBitmap(LoadBitmap(control.resource));

    // For example, a bar at x 10 and width 400 ends at 410: a header at x 30 gets width 380, and
    // its right cap, with inset 10, moves to x 400.
    const QRect bar = ItemRect(IDC_ADDRESS_BAR);
    const int barRight = bar.x() + bar.width();
    for (const int id : {IDC_VOICE_HEADER, IDC_ATTACH_HEADER}) {
        QWidget* header = Item(id);
        header->setGeometry(header->x(), header->y(), barRight - header->x(), header->height());
    }
    QWidget* shared = Item(IDC_SHARED_ATTACH_HEADER);
    shared->setGeometry(shared->x(), shared->y(), bar.width(), shared->height());
    m_headerRowHeight = Item(IDC_VOICE_HEADER)->height();

    const auto placeCap = [this](int capId, int headerId, int inset) {
        const QRect header = ItemRect(headerId);
        QWidget* cap = Item(capId);
        cap->move(header.x() + header.width() - inset, cap->y());
        cap->raise();
    };
    placeCap(IDC_VOICE_RIGHT_CAP, IDC_VOICE_HEADER, 10);
    placeCap(IDC_ATTACH_RIGHT_CAP, IDC_ATTACH_HEADER, 10);
    placeCap(IDC_SHARED_RIGHT_CAP, IDC_SHARED_ATTACH_HEADER, 20);
}

void CSendMailDlg::FitDragHint()
{
    // The hint keeps its right edge and grows to the left when the desktop font is wider.
    auto* hint = GetDlgItemAs<QLabel>(IDC_DRAG_HINT);
    hint->setWordWrap(false);
    hint->setAlignment(Qt::AlignRight | Qt::AlignTop);
    // The width never shrinks: a hint at x 200, width 100, with a size hint of 130, becomes x 170,
    // width 130.
    const int width = std::max(hint->width(), hint->sizeHint().width());
    hint->setGeometry(hint->x() + hint->width() - width, hint->y(), width, hint->height());
}

void CSendMailDlg::FitTotalsLabels()
{
    // One line each, wide enough for the totals they show; the count keeps its distance to the
    // size when that grows.
    auto* size = GetDlgItemAs<QLabel>(IDC_TOTAL_SIZE);
    auto* count = GetDlgItemAs<QLabel>(IDC_FILE_COUNT);
    const QFontMetrics metrics(size->font());
    // The gap is measured before the size label grows: size at x 10, width 100, and count at x 130
    // give a gap of 20; if size grows to 150, the count moves to 180.
    const int gap = count->x() - (size->x() + size->width());
    size->setWordWrap(false);
    size->resize(std::max(size->width(), metrics.horizontalAdvance("Total size: 999999 kb")), size->height());
    count->setWordWrap(false);
    count->setGeometry(std::max(count->x(), size->x() + size->width() + gap), count->y(),
                       std::max(count->width(), metrics.horizontalAdvance("Total Files: 9999")),
                       count->height());
}

void CSendMailDlg::CreateHeaderImages()
{
    // The open voice bar's width is used for every bar list and the left cap's width for both cap
    // lists.
    const int barWidth = LoadBitmapImage(IDB_VOICE_BAR_OPEN).width();
    const int capWidth = LoadBitmapImage(IDB_LEFT_CAP).width();
    const std::pair<int, int> sources[] = {
        {IDB_VOICE_BAR_CLOSED, barWidth}, {IDB_VOICE_BAR_OPEN, barWidth}, {IDB_ATTACH_BAR_CLOSED, barWidth},
        {IDB_ATTACH_BAR_OPEN, barWidth},  {IDB_LEFT_CAP, capWidth},       {IDB_RIGHT_CAP, capWidth},
    };
    // Pairs by index with sources: 0/1 voice closed/open, 2/3 attachment closed/open, 4 left cap,
    // 5 right cap.
    for (std::size_t i = 0; i < m_headerImages.size(); ++i)
        m_headerImages[i].Create(sources[i].first, sources[i].second, 1, MaskColour);
    // All five caps start with the left-cap list; ApplyHeaderImages then gives the right caps
    // (5–7) the right-cap list.
    for (const std::size_t cap : {3u, 4u, 5u, 6u, 7u})
        m_headerBitmaps[cap]->SetImageList(&m_headerImages[4]);
    m_headerBitmaps[0]->SetImageList(&m_headerImages[0]);
    m_headerBitmaps[1]->SetImageList(&m_headerImages[1]);
    m_headerBitmaps[2]->SetImageList(&m_headerImages[2]);
    // The left caps sit in front of their bars.
    m_headerBitmaps[3]->raise();
    m_headerBitmaps[4]->raise();
}

void CSendMailDlg::SetUpLabels()
{
    m_labelFont = m_labels[0]->font();
    m_labelFont.setWeight(QFont::DemiBold);
    for (std::size_t i = 0; i < m_labels.size(); ++i) {
        // The hot rectangles are taken now and do not follow later moves of the labels.
        m_labelHotRects[i] = m_labels[i]->geometry();
        m_labels[i]->setFont(m_labelFont);
    }
}

void CSendMailDlg::SetUpKeyboard()
{
    // What the pointer clicks, the keyboard reaches too: Tab to it, Space or Enter to press it.
    MakeKeyboardPressable(*m_labels[0], [this] { OpenSelectNames(1); });
    MakeKeyboardPressable(*m_labels[1], [this] { OpenSelectNames(0); });
    MakeKeyboardPressable(*m_headerBitmaps[0], [this] { ToggleVoiceSection(); });
    // The attachment header changes rows as the sections open and close; the focus follows it.
    const auto toggleAttachments = [this](bool fromLowerHeader) {
        ToggleAttachSection(fromLowerHeader);
        Item(m_bVoiceOpen || m_bAttachOpen ? IDC_ATTACH_HEADER : IDC_SHARED_ATTACH_HEADER)
            ->setFocus(Qt::TabFocusReason);
    };
    MakeKeyboardPressable(*m_headerBitmaps[1], [toggleAttachments] { toggleAttachments(true); });
    MakeKeyboardPressable(*m_headerBitmaps[2], [toggleAttachments] { toggleAttachments(false); });
}

void CSendMailDlg::RefreshHotRects()
{
    // Only the three bars (indices 0–2) are hot; the caps never are.
    for (const int j : {0, 1, 2})
        m_headerHotRects[static_cast<std::size_t>(j)] =
            m_headerBitmaps[static_cast<std::size_t>(j)]->geometry();
}

int CSendMailDlg::HitTestHotItem(QPoint point)
{
    for (std::size_t i = 0; i < m_labelHotRects.size(); ++i) {
        if (m_labelHotRects[i].contains(point)) {
            m_bHotIsHeader = false;
            return static_cast<int>(i);
        }
    }
    // Labels are tested first and count even in the short window. Headers count only in the full
    // window and only while their row is shown: with the voice section open, for example, a point
    // over the shared header (2) returns -1.
    int header = -1;
    for (std::size_t j = 0; j < m_headerHotRects.size() && header < 0; ++j)
        if (m_headerHotRects[j].contains(point))
            header = static_cast<int>(j);
    if (header < 0)
        return -1;
    // The shared-row header exists only while both sections are closed, the own-row one only
    // while a section is open.
    const bool anyOpen = m_bVoiceOpen || m_bAttachOpen;
    const bool available = header == 0 || (header == 1 && anyOpen) || (header == 2 && !anyOpen);
    if (!m_bFullWindow || !available) {
        m_bHotIsHeader = false;
        return -1;
    }
    m_bHotIsHeader = true;
    return header;
}

void CSendMailDlg::UpdateHotItem(QPoint point)
{
    const bool wasHeader = m_bHotIsHeader;
    const int hot = HitTestHotItem(point);
    // Label 0 and header 0 share an index: the kind counts too.
    if (hot == m_hotIndex && (hot == -1 || m_bHotIsHeader == wasHeader))
        return;
    m_hotIndex = hot;
    // Both labels, so that none stays lit when the pointer jumps from a label to a header.
    PaintLabel(0);
    PaintLabel(1);
}

void CSendMailDlg::PaintLabel(int index)
{
    if (index != 0 && index != 1)
        return;
    BCColorStatic* label = m_labels[static_cast<std::size_t>(index)];
    if (index == m_hotIndex && !m_bHotIsHeader)
        label->SetColor(QColor(255, 255, 255), QColor(0, 0, 128));
    else
        label->SetColor(QColor(0, 0, 0), GetWidget()->palette().color(QPalette::Button));
    label->update();
}

void CSendMailDlg::ApplyHeaderImages()
{
    if (!m_bFullWindow)
        return;
    // Each bar shows its open or closed image; a right cap gets the right-cap image only on the
    // row currently in use.
    m_headerBitmaps[0]->SetImageList(&m_headerImages[m_bVoiceOpen ? 1 : 0]);
    if (m_bVoiceOpen || m_bAttachOpen) {
        m_headerBitmaps[1]->SetImageList(&m_headerImages[m_bAttachOpen ? 3 : 2]);
        m_headerBitmaps[6]->SetImageList(&m_headerImages[5]);
    } else {
        m_headerBitmaps[7]->SetImageList(&m_headerImages[5]);
    }
    m_headerBitmaps[5]->SetImageList(&m_headerImages[5]);
}

bool CSendMailDlg::RunModalChild(CDialog& child, INT_PTR& result)
{
    // Recorded so that OnCloseRequest can pass a close request on to the child while it runs.
    m_pModalChild = &child;
    result = child.DoModal();
    m_pModalChild = nullptr;
    // Destroyed meanwhile (its dialog then ended as Cancel): nothing more to do here.
    if (GetSafeHwnd() == nullptr)
        return false;
    // A close that arrived during the child is posted again now that the child has returned; false
    // tells the caller to stop.
    if (m_bClosePending) {
        PostMessage(GetSafeHwnd(), WM_ZUP_CLOSE_REQUEST, 0, 0);
        return false;
    }
    return true;
}

LRESULT CSendMailDlg::OnCloseRequest()
{
    // While a modal child runs, the request goes to the child and is marked pending; RunModalChild
    // posts it again once the child returns.
    if (m_pModalChild != nullptr) {
        PostMessage(m_pModalChild->GetSafeHwnd(), WM_ZUP_CLOSE_REQUEST, 0, 0);
        m_bClosePending = true;
        return 1;
    }
    // A window closed by the host keeps the placement the user last saved.
    DestroyWindow();
    return 1;
}

void CSendMailDlg::OnCancel()
{
    // Any send in progress is aborted before the window goes.
    m_pSession->Abort();
    // The placement is saved unless the full window was opened with an initial attachment.
    if (!m_bFullWindow || m_initialAttachment.empty())
        SaveWindowPlacement();
    DestroyWindow();
}

void CSendMailDlg::PostNcDestroy()
{
    DeleteLater();
}

void CSendMailDlg::OnMouseMove(QPoint point)
{
    // While a send holds the lock, the hot item stays as it was; the cursor still follows it.
    if (!m_sendLock.IsLocked())
        UpdateHotItem(point);
    if (m_hotIndex != -1 && m_bHandCursorLoaded)
        GetWidget()->setCursor(m_hHandCursor);
    else
        GetWidget()->unsetCursor();
}

void CSendMailDlg::OnLButtonDown()
{
    if (m_hotIndex == -1)
        return;
    // A press is only noted here; OnLButtonUp acts on the item that is hot at release.
    if (m_bHotIsHeader)
        m_bHeaderPressed = true;
    else
        m_bLabelPressed = true;
}

void CSendMailDlg::OnLButtonUp()
{
    if (m_bHeaderPressed) {
        m_bHeaderPressed = false;
        if (m_hotIndex == 0)
            ToggleVoiceSection();
        else if (m_hotIndex == 1)
            ToggleAttachSection(true);
        else if (m_hotIndex == 2)
            ToggleAttachSection(false);
    } else if (m_bLabelPressed) {
        m_bLabelPressed = false;
        // Released over a label, not over a header the pointer moved on to.
        if (!m_bHotIsHeader && m_hotIndex == 0)
            OpenSelectNames(1);
        else if (!m_bHotIsHeader && m_hotIndex == 1)
            OpenSelectNames(0);
    }
}

LRESULT CSendMailDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_PAINT:
        // Header images are reapplied on every paint, so they follow the section state.
        if (!m_bHotIsHeader) {
            PaintLabel(0);
            PaintLabel(1);
        }
        ApplyHeaderImages();
        break;
    case WM_MOUSEMOVE:
        OnMouseMove(QPoint(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)));
        break;
    case WM_LBUTTONDOWN:
        OnLButtonDown();
        break;
    case WM_LBUTTONUP:
        OnLButtonUp();
        break;
    case WM_SIZE:
        OnSize(wParam, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
        break;
    case WM_TIMER:
        m_pVoicePanel->OnTimer(wParam);
        break;
    case WM_HSCROLL:
        m_pVoicePanel->OnHScroll(LOWORD(wParam), HIWORD(wParam), static_cast<int>(lParam));
        break;
    case WM_VOICE_PLAYBACK_DONE:
        return m_pVoicePanel->OnPlaybackDone();
    case WM_GETMINMAXINFO:
        // The size limits come from m_layout, and the message is not passed on.
        m_layout.ApplyConstraints(reinterpret_cast<MINMAXINFO*>(lParam));
        return 0;
    case WM_COMMAND:
        // Browse is handled before the voice panel is offered the click.
        if (LOWORD(wParam) == IDC_BROWSE && HIWORD(wParam) == BN_CLICKED) {
            OnBrowse();
            return 0;
        }
        if (HIWORD(wParam) == BN_CLICKED && m_pVoicePanel->OnCommand(LOWORD(wParam)))
            return 0;
        break;
    case WM_NOTIFY: {
        const auto* header = reinterpret_cast<const NMHDR*>(lParam);
        if (header->idFrom == IDC_ATTACH_LIST && header->code == LVN_INSERTITEM)
            return OnAttachmentInserted();
        if (header->idFrom == IDC_ATTACH_LIST && header->code == LVN_DELETEITEM)
            return OnAttachmentDeleted();
        if (header->idFrom == IDC_VOICE_STEP && header->code == UDN_DELTAPOS)
            return m_pVoicePanel->OnDeltaPosVoiceSpin(*reinterpret_cast<const NMUPDOWN*>(lParam));
        break;
    }
    case WM_MAIL_STATUS:
        return OnMailStatus(wParam, lParam);
    case WM_MAIL_PROGRESS:
        return OnMailProgress(wParam, lParam);
    case WM_CONTACT_DROPPED:
        return OnContactDropped(wParam, lParam);
    case WM_ZUP_CLOSE_REQUEST:
        return OnCloseRequest();
    default:
        break;
    }
    // Messages handled above that end in break still reach the base window procedure.
    return CDialog::WindowProc(message, wParam, lParam);
}
