/*
 * Computes a section toggle without touching any window: it copies the state, flips the section's
 * flag, and adds or removes one header row on top of the band's height; only voice changes move
 * the attachment group.
 */
#include "SectionLayout.h"

namespace SectionLayout {

Change Compute(const State& before, bool open, int section, bool fullWindow, int voiceDelta, int attachDelta,
               int rowHeight)
{
    Change change;
    change.after = before;
    int extraRow = 0;
    if (section == Voice && !open) {
        change.after.voiceOpen = false;
        // Closing voice clears the layout flag only after the user has clicked its header; every
        // other case clears it.
        change.clearsLayoutReady = before.voiceToggled;
        if (fullWindow && !before.attachOpen && (before.voiceToggled || before.attachToggledLower))
            extraRow = -rowHeight;
        change.windowDelta = voiceDelta + extraRow;
        change.attachGroupDelta = voiceDelta;
    } else if (section == Attachments && !open) {
        change.after.attachOpen = false;
        change.clearsLayoutReady = true;
        if (fullWindow && before.attachToggledLower && before.voiceOpen)
            extraRow = rowHeight;
        change.windowDelta = attachDelta + extraRow;
    } else if (section == Voice && open) {
        change.after.voiceOpen = true;
        change.clearsLayoutReady = true;
        // Opening voice in a full window with attachments closed, voiceDelta -80 and rowHeight 20,
        // gives windowDelta 80 + 20 = 100 and moves the attachment group by 80.
        if (fullWindow && !before.attachOpen)
            extraRow = rowHeight;
        change.windowDelta = -voiceDelta + extraRow;
        change.attachGroupDelta = -voiceDelta;
    } else if (section == Attachments && open) {
        change.after.attachOpen = true;
        change.clearsLayoutReady = true;
        if (fullWindow && before.voiceOpen && (before.attachToggledLower || !before.voiceToggled))
            extraRow = -rowHeight;
        change.windowDelta = -attachDelta + extraRow;
    }
    return change;
}

} // namespace SectionLayout
