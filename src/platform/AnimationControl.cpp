/*
 * Shows an animation's frames one after another in a label, one every FrameIntervalMs. Open loads
 * the frames and shows the first, Play starts the timer, and Stop halts it and returns to frame 0.
 */
#include "AnimationControl.h"

#include "Resources.h"

namespace {
constexpr int FrameIntervalMs = 100;
}

AnimationControl::AnimationControl(QWidget* parent) : QLabel(parent)
{
    setAlignment(Qt::AlignCenter);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        // With 8 frames, the tick after frame 7 shows (7 + 1) % 8 = 0, so the animation loops.
        if (!m_frames.empty())
            ShowFrame((m_current + 1) % FrameCount());
    });
}

bool AnimationControl::Open(int resourceId)
{
    Stop();
    m_frames = LoadAnimationFrames(resourceId);
    if (m_frames.empty()) {
        clear();
        return false;
    }
    ShowFrame(0);
    return true;
}

void AnimationControl::Play()
{
    if (!m_frames.empty())
        m_timer.start(FrameIntervalMs);
}

void AnimationControl::Stop()
{
    m_timer.stop();
    if (!m_frames.empty())
        ShowFrame(0);
}

void AnimationControl::ShowFrame(int index)
{
    m_current = index;
    setPixmap(m_frames[static_cast<std::size_t>(index)]);
}
