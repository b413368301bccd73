/*
 * Computes each registered control's rectangle from the one it had at the registered client size,
 * shifted by the size change along its anchored edges, and writes the size limits into a
 * MINMAXINFO.
 */
#include "MCWindowLayout.h"

#include <QWidget>
#include <algorithm>

namespace {
// One axis: anchored at both ends the far edge follows, at the far end only both follow.
void Follow(int& nearEdge, int& farEdge, bool nearAnchored, bool farAnchored, int delta)
{
    if (!farAnchored)
        return;
    farEdge += delta;
    if (!nearAnchored)
        nearEdge += delta;
}
} // namespace

QPoint MCWindowLayout::SetClientSize(int width, int height)
{
    return std::exchange(m_clientSize, QPoint(width, height));
}

bool MCWindowLayout::AddToLayout(QWidget* control, unsigned mask, const QRect* rect)
{
    if (control == nullptr)
        return false;
    const Entry entry{control, mask, rect != nullptr ? *rect : control->geometry()};
    const auto found = std::find_if(m_entries.begin(), m_entries.end(),
                                    [control](const Entry& e) { return e.control == control; });
    if (found != m_entries.end())
        *found = entry;
    else
        m_entries.push_back(entry);
    return true;
}

QRect MCWindowLayout::Anchored(const QRect& rect, unsigned mask, QPoint from, QPoint to)
{
    int left = rect.left();
    // Far edges are exclusive (left plus width), so a shifted width stays exact.
    int right = rect.left() + rect.width();
    int top = rect.top();
    int bottom = rect.top() + rect.height();
    // Example: a rectangle at x 10 with width 100, anchored Left|Right, going from a client width
    // of 200 to 300: right goes from 110 to 210 and the width becomes 200. With Right alone, both
    // edges move and x becomes 110.
    Follow(left, right, mask & Left, mask & Right, to.x() - from.x());
    Follow(top, bottom, mask & Top, mask & Bottom, to.y() - from.y());
    // Shrinking past the near edge gives a size of 0, not a negative one.
    return QRect(left, top, std::max(0, right - left), std::max(0, bottom - top));
}

QPoint MCWindowLayout::Realign(int width, int height)
{
    const QPoint to(width, height);
    // m_clientSize stays as registered, so each call works from the stored rectangles and repeated
    // resizes do not drift.
    for (const Entry& entry : m_entries)
        entry.control->setGeometry(Anchored(entry.rect, entry.mask, m_clientSize, to));
    return m_clientSize;
}

void MCWindowLayout::ApplyConstraints(MINMAXINFO* info) const
{
    if (info == nullptr)
        return;
    // Only positive limits are written; the other fields keep their values, and no maximum width
    // is ever set.
    if (m_minWidth > 0)
        info->ptMinTrackSize.x = m_minWidth;
    if (m_minHeight > 0)
        info->ptMinTrackSize.y = m_minHeight;
    if (m_maxHeight > 0)
        info->ptMaxTrackSize.y = m_maxHeight;
}
