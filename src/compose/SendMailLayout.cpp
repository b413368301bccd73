// The compose window's sections, resizing and stored placement.

#include "BCRegistryKey.h"
#include "CSendMailDlg.h"
#include "SendMailIds.h"
#include "ZUPMsgAPI.h"

#include <QScreen>
#include <QWidget>
#include <initializer_list>

namespace {
// Shown only while the voice section is open.
constexpr int VoiceBand[] = {IDC_PLAY,      IDC_RECORD,       IDC_STOP,        IDC_VOICE_STEP,
                             IDC_VOICE_POS, IDC_VOICE_SLIDER, IDC_VOICE_TOTAL, IDC_DELETE_VOICE};
// Shown only while the attachment section is open.
constexpr int AttachBand[] = {IDC_DRAG_HINT, IDC_ATTACH_LIST, IDC_BROWSE, IDC_TOTAL_SIZE, IDC_FILE_COUNT};
// Moved by attachGroupDelta on each voice change; five of these are also in AttachBand, which only
// sets their visibility.
constexpr int AttachGroup[] = {IDC_ATTACH_HEADER, IDC_ATTACH_LEFT_CAP, IDC_ATTACH_RIGHT_CAP, IDC_FILE_COUNT,
                               IDC_DRAG_HINT,     IDC_TOTAL_SIZE,      IDC_ATTACH_LIST,      IDC_BROWSE};
// Moved by windowDelta on each section change, so they keep their distance to the window's bottom
// edge.
constexpr int BottomGroup[] = {IDC_BOTTOM_LINE, IDC_ANIMATION, IDOK, IDC_STATUS, IDCANCEL};
constexpr int HeaderPieces[] = {IDC_VOICE_HEADER,     IDC_VOICE_LEFT_CAP,  IDC_VOICE_RIGHT_CAP,
                                IDC_ATTACH_HEADER,    IDC_ATTACH_LEFT_CAP, IDC_SHARED_ATTACH_HEADER,
                                IDC_ATTACH_RIGHT_CAP, IDC_SHARED_RIGHT_CAP};

// How a control follows the window's edges as it is resized.
constexpr unsigned FollowBottom = MCWindowLayout::Bottom;
constexpr unsigned FollowRight = MCWindowLayout::Right;
constexpr unsigned FollowBottomRight = MCWindowLayout::Right | MCWindowLayout::Bottom;
constexpr unsigned StretchAcross = MCWindowLayout::Left | MCWindowLayout::Right;
constexpr unsigned StretchAlongBottom = StretchAcross | MCWindowLayout::Bottom;
// Follows all four edges, so the body grows with the window both ways.
constexpr unsigned StretchBoth = StretchAlongBottom | MCWindowLayout::Top;

// Registration order and anchored edges of the resizable controls.
struct Anchor {
    int id;
    unsigned mask;
};
// Registered with m_layout in this order by AddControlsToLayout, which LayoutSection and
// RemoveSections call right after SetClientSize.
constexpr Anchor Anchors[] = {
    {IDC_ANIMATION, FollowBottomRight},
    {IDCANCEL, FollowBottom},
    {IDOK, FollowBottomRight},
    {IDC_BOTTOM_LINE, StretchAlongBottom},
    {IDC_STATUS, StretchAlongBottom},
    {IDC_ATTACH_LIST, StretchAlongBottom},
    {IDC_BROWSE, FollowBottom},
    {IDC_FILE_COUNT, FollowBottom},
    {IDC_TOTAL_SIZE, FollowBottom},
    {IDC_ATTACH_HEADER, FollowBottom},
    {IDC_DRAG_HINT, FollowBottomRight},
    {IDC_PLAY, FollowBottom},
    {IDC_RECORD, FollowBottom},
    {IDC_STOP, FollowBottom},
    {IDC_DELETE_VOICE, FollowBottomRight},
    {IDC_VOICE_STEP, FollowBottom},
    {IDC_VOICE_POS, FollowBottom},
    {IDC_VOICE_SLIDER, StretchAlongBottom},
    {IDC_VOICE_TOTAL, FollowBottomRight},
    {IDC_BODY, StretchBoth},
    {IDC_VOICE_HEADER, FollowBottom},
    {IDC_VOICE_LEFT_CAP, FollowBottom},
    {IDC_VOICE_RIGHT_CAP, FollowBottom},
    {IDC_ATTACH_LEFT_CAP, FollowBottom},
    {IDC_SHARED_ATTACH_HEADER, FollowBottom},
    {IDC_ATTACH_RIGHT_CAP, FollowBottom},
    {IDC_SHARED_RIGHT_CAP, FollowBottom},
    {IDC_TO, StretchAcross},
    {IDC_CC, StretchAcross},
    {IDC_BCC, StretchAcross},
    {IDC_SUBJECT, StretchAcross},
    {IDC_PICTURE, FollowRight},
};

// One past the last row, unlike QRect::bottom(), which returns y + height - 1.
int Bottom(const QRect& rect)
{
    return rect.y() + rect.height();
}

struct PlacementNames {
    const char* width;
    const char* height;
    const char* left;
    const char* top;
};
// Registry value names: the full window and the plain window keep separate placements under the
// same key.
constexpr PlacementNames FullWindowNames{"All Rect Right", "All Rect Bottom", "All Left Pos", "All Top Pos"};
constexpr PlacementNames PlainNames{"Rect Right", "Rect Bottom", "Left Pos", "Top Pos"};
} // namespace

void CSendMailDlg::AddControlsToLayout()
{
    for (const Anchor& anchor : Anchors)
        m_layout.AddToLayout(Item(anchor.id), anchor.mask);
}

int CSendMailDlg::ScreenHeight() const
{
    const QScreen* screen = GetWidget()->screen();
    return screen != nullptr ? screen->geometry().height() : 0;
}

void CSendMailDlg::ResizeWindowBy(int delta)
{
    QWidget* window = GetWidget();
    window->resize(window->width(), window->height() + delta);
}

void CSendMailDlg::SetUpSections()
{
    // Negative: with the voice header from y 300 to 320 and the attachment header at y 400,
    // m_voiceDelta is 320 - 400 = -80, the height that closing the voice band takes away.
    m_voiceDelta = Bottom(ItemRect(IDC_VOICE_HEADER)) - ItemRect(IDC_ATTACH_HEADER).y();
    // A full window measures from the attachment header's top, a plain one from its bottom, down
    // to the bottom line's top; a header at 400 and a line at 550 give -150.
    m_attachDelta = (m_bFullWindow ? ItemRect(IDC_ATTACH_HEADER).y() : Bottom(ItemRect(IDC_ATTACH_HEADER))) -
                    ItemRect(IDC_BOTTOM_LINE).y();

    // Both sections start closed; these shrink the window by their bands before the heights below
    // are read.
    LayoutSection(false, SectionLayout::Voice);
    LayoutSection(false, SectionLayout::Attachments);

    // With h0 400 and m_voiceDelta -80 the voice state's minimum is 480; UpdateMinHeight indexes
    // this by OR-ing StateVoice and StateAttach, so StateBoth must be that OR and StateClosed 0.
    const int h0 = GetWidget()->height();
    m_minHeight[StateClosed] = h0;
    m_minHeight[StateVoice] = h0 - m_voiceDelta;
    m_minHeight[StateAttach] = h0 - m_attachDelta;
    m_minHeight[StateBoth] = h0 - m_voiceDelta - m_attachDelta;

    m_layout.SetMinWidth(GetWidget()->width());
    m_layout.SetMinHeight(h0);
    // Leaves room for both sections: a 1080 screen with deltas -80 and -150 allows 849 while both
    // are closed.
    m_layout.SetMaxHeight(ScreenHeight() - 1 + m_attachDelta + m_voiceDelta);
    RefreshSizeLimits();
}

void CSendMailDlg::RemoveSections()
{
    LoadWindowPlacement();
    const int bottom = GetWidget()->height();
    // The bottom row goes two button heights above the window's bottom: height 500 and button 25
    // give 450.
    const int rowTop = bottom - 2 * ItemRect(IDOK).height();
    for (const int id : {int{IDC_BOTTOM_LINE}, int{IDC_ANIMATION}, IDOK, IDCANCEL})
        Item(id)->move(Item(id)->x(), rowTop);
    QWidget* status = Item(IDC_STATUS);
    status->move(status->x(), bottom - status->height() - 4);

    for (const int id : HeaderPieces)
        Item(id)->hide();

    QWidget* body = Item(IDC_BODY);
    body->setGeometry(body->x(), body->y(), body->width(), ItemRect(IDCANCEL).y() - 6 - body->y());

    // The closed minimum drops by two header rows, and with the sections gone the maximum is the
    // screen alone.
    m_minHeight[StateClosed] -= 2 * m_headerRowHeight;
    m_layout.SetMinHeight(m_minHeight[StateClosed]);
    m_layout.SetMaxHeight(ScreenHeight() - 1);
    RefreshSizeLimits();
    // Resizes start from the rows as they are now, not from before the sections went.
    m_layout.SetClientSize(GetWidget()->width(), GetWidget()->height());
    AddControlsToLayout();
}

void CSendMailDlg::LayoutSection(bool open, int section)
{
    // Compute only does arithmetic; the moves, resizes and flags below apply its result.
    const SectionLayout::State before{m_bVoiceOpen, m_bAttachOpen, m_bVoiceToggled, m_bAttachToggledLower};
    const SectionLayout::Change change = SectionLayout::Compute(
        before, open, section, m_bFullWindow, m_voiceDelta, m_attachDelta, m_headerRowHeight);
    if (section == SectionLayout::Voice || section == SectionLayout::Attachments) {
        if (change.clearsLayoutReady)
            m_bLayoutReady = false;
        // The attachment section counts as open only once the window has grown for it.
        m_bVoiceOpen = change.after.voiceOpen;
        if (!change.after.attachOpen)
            m_bAttachOpen = false;

        ResizeWindowBy(change.windowDelta);
        // Only a voice change moves the attachment group, which sits below the voice band.
        if (section == SectionLayout::Voice)
            for (const int id : AttachGroup)
                Item(id)->move(Item(id)->x(), Item(id)->y() + change.attachGroupDelta);
        for (const int id : BottomGroup)
            Item(id)->move(Item(id)->x(), Item(id)->y() + change.windowDelta);

        m_bAttachOpen = change.after.attachOpen;
        ApplySectionVisibility();
    }

    m_layout.SetClientSize(GetWidget()->width(), GetWidget()->height());
    // Controls are registered with the flag down, then it is set so later OnSize calls realign.
    m_bLayoutReady = false;
    AddControlsToLayout();
    m_bLayoutReady = true;
    RefreshHotRects();
}

void CSendMailDlg::ApplySectionVisibility()
{
    // The attachment header has a row of its own while any section is open; with both closed the
    // shared pieces stand in, and the voice header and left cap always show.
    const bool anyOpen = m_bVoiceOpen || m_bAttachOpen;
    for (const int id : VoiceBand)
        Item(id)->setVisible(m_bVoiceOpen);
    for (const int id : AttachBand)
        Item(id)->setVisible(m_bAttachOpen);
    Item(IDC_VOICE_HEADER)->show();
    Item(IDC_VOICE_LEFT_CAP)->show();
    Item(IDC_VOICE_RIGHT_CAP)->setVisible(anyOpen);
    for (const int id : {IDC_ATTACH_HEADER, IDC_ATTACH_LEFT_CAP, IDC_ATTACH_RIGHT_CAP})
        Item(id)->setVisible(anyOpen);
    for (const int id : {IDC_SHARED_ATTACH_HEADER, IDC_SHARED_RIGHT_CAP})
        Item(id)->setVisible(!anyOpen);
}

void CSendMailDlg::LiftSizeLimits()
{
    // Minimum 0 and the screen's height as maximum, so the resize inside LayoutSection is not held
    // by the limits of the state before it.
    m_layout.SetMinHeight(0);
    m_layout.SetMaxHeight(ScreenHeight() - 1);
    RefreshSizeLimits();
}

void CSendMailDlg::InvalidateHeaders()
{
    for (const int id : {IDC_VOICE_HEADER, IDC_VOICE_RIGHT_CAP, IDC_ATTACH_HEADER, IDC_ATTACH_RIGHT_CAP,
                         IDC_SHARED_ATTACH_HEADER, IDC_SHARED_RIGHT_CAP})
        Item(id)->update();
}

void CSendMailDlg::ToggleVoiceSection()
{
    // Set before the layout, as Compute uses it for the extra row and the layout flag.
    m_bVoiceToggled = true;
    LiftSizeLimits();
    LayoutSection(!m_bVoiceOpen, SectionLayout::Voice);
    UpdateMinHeight();
    UpdateMaxHeight();
    RefreshSizeLimits();
    InvalidateHeaders();
}

void CSendMailDlg::ToggleAttachSection(bool fromLowerHeader)
{
    // True only for this one toggle; Compute reads it for the extra row, and it is cleared at the
    // end.
    m_bAttachToggledLower = fromLowerHeader;
    LiftSizeLimits();
    LayoutSection(!m_bAttachOpen, SectionLayout::Attachments);
    UpdateMinHeight();
    UpdateMaxHeight();
    RefreshSizeLimits();
    InvalidateHeaders();
    m_bAttachToggledLower = false;
}

void CSendMailDlg::UpdateMinHeight()
{
    // Voice open alone picks StateVoice; both open pick StateVoice | StateAttach.
    const int state = (m_bVoiceOpen ? StateVoice : 0) | (m_bAttachOpen ? StateAttach : 0);
    m_layout.SetMinHeight(m_minHeight[static_cast<std::size_t>(state)]);
}

void CSendMailDlg::UpdateMaxHeight()
{
    // Room stays for the closed sections, so opening them never outgrows the screen.
    int height = ScreenHeight() - 1;
    // With a 1080 screen, voice closed at -80 and attachments open, the maximum is 1079 - 80 =
    // 999.
    if (!m_bVoiceOpen)
        height += m_voiceDelta;
    if (!m_bAttachOpen)
        height += m_attachDelta;
    m_layout.SetMaxHeight(height);
}

void CSendMailDlg::OnSize(WPARAM kind, int width, int height)
{
    if (kind != SIZE_RESTORED && kind != SIZE_MAXIMIZED)
        return;
    if (!m_bFullWindow) {
        m_layout.Realign(width, height);
        return;
    }
    // A resize made by a section change itself must not realign from the old registrations.
    if (!m_bLayoutReady) {
        // Consumes the one skipped resize; the next realigns as usual.
        m_bLayoutReady = true;
        return;
    }
    m_layout.Realign(width, height);
    // m_labelHotRects is indexed in step with m_labels, so it must be at least as long.
    for (std::size_t i = 0; i < m_labels.size(); ++i)
        m_labelHotRects[i] = m_labels[i]->geometry();
    RefreshHotRects();
}

std::string CSendMailDlg::PlacementKeyPath() const
{
    return std::string(gBaseOwnerRegistryKey != nullptr ? gBaseOwnerRegistryKey : "") + "Windows\\";
}

BOOL CSendMailDlg::LoadWindowPlacement()
{
    BCRegistryKey key;
    if (!key.Open(HKEY_CURRENT_USER, PlacementKeyPath(), "SendEmail"))
        return FALSE;
    const PlacementNames& names = m_bFullWindow ? FullWindowNames : PlainNames;
    int left = 0;
    int top = 0;
    // The reads stop at the first missing value; the width and height may already be stored in
    // m_savedWidth and m_savedHeight by then.
    if (!key.ReadInteger(names.width, m_savedWidth) || !key.ReadInteger(names.height, m_savedHeight) ||
        !key.ReadInteger(names.left, left) || !key.ReadInteger(names.top, top))
        return FALSE;
    // Equal left and top count as no stored position.
    if (left == top)
        return FALSE;
    QWidget* window = GetWidget();
    window->move(left, top);
    window->resize(m_savedWidth, m_savedHeight);
    return TRUE;
}

void CSendMailDlg::SaveWindowPlacement()
{
    UpdateData(true);
    BCRegistryKey key;
    if (!key.Create(HKEY_CURRENT_USER, PlacementKeyPath(), "SendEmail"))
        return;
    const QWidget* window = GetWidget();
    // The height with both sections closed: without the open bands, and without the attachment
    // header's own row, which the voice section alone also brings.
    int height = window->height();
    // With a full window 700 high, attachments open at -150 and voice open at -80, 470 is stored;
    // voice alone with a 20-pixel header row gives 700 - 20 - 80 = 600.
    if (m_bFullWindow) {
        if (m_bAttachOpen)
            height += m_attachDelta;
        else if (m_bVoiceOpen)
            height -= m_headerRowHeight;
        if (m_bVoiceOpen)
            height += m_voiceDelta;
    }
    // The position of the normal (restored) window, frame included, as move() takes it.
    const QPoint frameOffset = window->pos() - window->geometry().topLeft();
    // Without a valid normal geometry the current position is stored.
    const QPoint normal =
        window->normalGeometry().isValid() ? window->normalGeometry().topLeft() + frameOffset : window->pos();
    const PlacementNames& names = m_bFullWindow ? FullWindowNames : PlainNames;
    key.WriteInteger(names.width, window->width());
    key.WriteInteger(names.height, height);
    key.WriteInteger(names.left, normal.x());
    key.WriteInteger(names.top, normal.y());
    key.Close();
}
