#pragma once
// The arithmetic of opening and closing the compose window's two sections: how much the window
// and the controls below a section move, and the section flags afterwards. The attachment
// header has a row of its own only while a section is open, so a change may add or remove that
// row (the extra row X) on top of the section's own band.

namespace SectionLayout {

enum Section { Voice = 2, Attachments = 3 };

struct State {
    bool voiceOpen = false;
    bool attachOpen = false;
    bool voiceToggled = false;       // the user has clicked the voice header once
    bool attachToggledLower = false; // an attachment toggle from the own-row header is running
};

struct Change {
    int windowDelta = 0;      // D: the window's height and the bottom group
    int attachGroupDelta = 0; // E: the attachment header row and band (voice changes only)
    bool clearsLayoutReady = false;
    State after;
};

// voiceDelta and attachDelta are negative (the heights removed by closing), rowHeight is the
// header row's height. A section other than Voice or Attachments changes nothing.
Change Compute(const State& before, bool open, int section, bool fullWindow, int voiceDelta, int attachDelta,
               int rowHeight);

} // namespace SectionLayout
