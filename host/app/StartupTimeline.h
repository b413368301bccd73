#pragma once
// For benchmarks (ZUP_HOST_REPORT_STARTUP in the environment): notes when each stage of a run was
// first reached, in milliseconds since main began, and writes them on standard error as one line:
//   zup-host: timeline ms: qt 38 plugin 45 open 46 window 80 first-byte 95 all-sent 700 end 720

#include <QElapsedTimer>
#include <memory>
#include <utility>
#include <vector>

class StartupTimeline {
public:
    // Null unless the environment asks for a timeline.
    static std::unique_ptr<StartupTimeline> FromEnvironment();
    StartupTimeline() { m_clock.start(); }

    // Only the first mark of a stage counts.
    void Mark(const char* stage);
    void Report() const;

private:
    QElapsedTimer m_clock;
    std::vector<std::pair<const char*, qint64>> m_marks;
};
