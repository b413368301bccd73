/*
 * Stores stages in order of first arrival, compared by text, so a repeated stage keeps its
 * earliest time, and Report prints them in that order on one line.
 */
#include "StartupTimeline.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

std::unique_ptr<StartupTimeline> StartupTimeline::FromEnvironment()
{
    if (std::getenv("ZUP_HOST_REPORT_STARTUP") == nullptr)
        return nullptr;
    return std::make_unique<StartupTimeline>();
}

void StartupTimeline::Mark(const char* stage)
{
    // Only the pointer is kept, so each stage string must outlive Report; a literal does.
    const bool known = std::any_of(m_marks.begin(), m_marks.end(),
                                   [stage](const auto& mark) { return std::strcmp(mark.first, stage) == 0; });
    if (!known)
        m_marks.emplace_back(stage, m_clock.elapsed());
}

void StartupTimeline::Report() const
{
    std::fprintf(stderr, "zup-host: timeline ms:");
    for (const auto& [stage, ms] : m_marks)
        std::fprintf(stderr, " %s %lld", stage, static_cast<long long>(ms));
    std::fprintf(stderr, "\n");
}
