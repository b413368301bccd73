#pragma once
// The compose window's lock while a send (or a recording) runs: the controls that must not
// change are disabled, and each gets back the state it had, or was given meanwhile, when the
// lock ends. Cancel and the voice Stop button are never locked.

#include <utility>
#include <vector>

class CDialog;

class CSendLock {
public:
    explicit CSendLock(const CDialog& window) : m_window(window) {}

    void Lock();
    void Unlock();
    bool IsLocked() const { return m_locked; }

    // Enables or disables a control; while the lock holds one, the control stays disabled and
    // takes the new state when the lock ends.
    void EnableControl(int id, bool enable);

private:
    const CDialog& m_window;
    bool m_locked = false;
    // Which of the locked controls were enabled when the lock took them.
    std::vector<std::pair<int, bool>> m_lockedControls;
};
