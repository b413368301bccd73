#pragma once
// Plays an animation resource (a strip of equal square frames) in a loop until stopped.

#include <QLabel>
#include <QPixmap>
#include <QTimer>
#include <vector>

class AnimationControl : public QLabel {
public:
    explicit AnimationControl(QWidget* parent = nullptr);

    bool Open(int resourceId);
    void Play();
    void Stop();
    bool IsPlaying() const { return m_timer.isActive(); }
    int FrameCount() const { return static_cast<int>(m_frames.size()); }
    int CurrentFrame() const { return m_current; }

private:
    void ShowFrame(int index);

    std::vector<QPixmap> m_frames;
    int m_current = 0;
    QTimer m_timer;
};
