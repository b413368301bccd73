/*
 * Disables the listed controls while locked and puts each back on Unlock: Lock records each
 * control's enabled state once, Unlock restores from that record, and EnableControl, while locked,
 * rewrites the record instead of the control.
 */
#include "SendLock.h"

#include "CDialog.h"
#include "SendMailIds.h"
#include "WindowTypes.h"

#include <QWidget>

namespace {
// Everything a send must not change; Cancel and the voice Stop button stay usable.
constexpr int LockedControls[] = {
    IDOK,
    IDC_TO,
    IDC_CC,
    IDC_SUBJECT,
    IDC_BCC,
    IDC_BODY,
    IDC_ATTACH_LIST,
    IDC_BROWSE,
    IDC_TO_LABEL,
    IDC_CC_LABEL,
    IDC_VOICE_SLIDER,
    IDC_PLAY,
    IDC_RECORD,
    IDC_DELETE_VOICE,
    IDC_VOICE_STEP,
    IDC_ATTACH_HEADER,
    IDC_SHARED_ATTACH_HEADER,
    IDC_VOICE_LEFT_CAP,
    IDC_ATTACH_LEFT_CAP,
    IDC_VOICE_HEADER,
    IDC_VOICE_RIGHT_CAP,
    IDC_ATTACH_RIGHT_CAP,
};
} // namespace

void CSendLock::Lock()
{
    // A control the window had disabled for its own reasons (Play without a recording) stays so.
    if (m_lockedControls.empty()) {
        // The record is taken only while empty, so a second Lock before Unlock keeps the states
        // from the first instead of the already disabled ones.
        for (const int id : LockedControls)
            if (const QWidget* control = m_window.GetDlgItem(id))
                m_lockedControls.emplace_back(id, control->isEnabled());
    }
    for (const int id : LockedControls)
        if (QWidget* control = m_window.GetDlgItem(id))
            control->setEnabled(false);
    m_locked = true;
}

void CSendLock::Unlock()
{
    for (const int id : LockedControls) {
        QWidget* control = m_window.GetDlgItem(id);
        if (control == nullptr)
            continue;
        // A control missing from the record comes back enabled.
        bool state = true;
        for (const auto& [lockedId, wasEnabled] : m_lockedControls)
            if (lockedId == id)
                state = wasEnabled;
        control->setEnabled(state);
    }
    m_lockedControls.clear();
    m_locked = false;
}

void CSendLock::EnableControl(int id, bool enable)
{
    if (m_locked) {
        for (auto& [lockedId, wasEnabled] : m_lockedControls) {
            if (lockedId == id) {
                wasEnabled = enable;
                return;
            }
        }
    }
    // Unlocked, or for a control the lock does not record, the state applies at once.
    m_window.GetDlgItem(id)->setEnabled(enable);
}
