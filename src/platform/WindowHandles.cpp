/*
 * Maps opaque window handles to windows through a slot table. Issue reuses the most recently freed
 * slot or appends one, raises its generation and packs index and generation into the handle.
 * Retire and Find both go through Decode, which accepts a handle only while its slot holds a
 * window and the generations match, so a stale handle fails once its slot is reused.
 */
#include "WindowHandles.h"

namespace {
// Index in the low 32 bits (plus one, so that no handle is null), generation above.
HWND Encode(std::size_t index, std::uint32_t generation)
{
    const std::uint64_t value = (static_cast<std::uint64_t>(generation) << 32) | (index + 1);
    return reinterpret_cast<HWND>(static_cast<std::uintptr_t>(value));
}
} // namespace

WindowHandles& WindowHandles::Instance()
{
    static WindowHandles table;
    return table;
}

HWND WindowHandles::Issue(CWnd* window)
{
    std::size_t index;
    if (!m_free.empty()) {
        index = m_free.back();
        m_free.pop_back();
    } else {
        index = m_slots.size();
        m_slots.emplace_back();
    }
    Slot& slot = m_slots[index];
    slot.window = window;
    // Raised before encoding: slot 2 gives 0x100000003 at generation 1 and 0x200000003 once
    // reused.
    ++slot.generation;
    return Encode(index, slot.generation);
}

bool WindowHandles::Decode(HWND handle, std::size_t& index) const
{
    const auto value = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(handle));
    const std::uint64_t low = value & 0xFFFFFFFFu;
    if (low == 0 || low > m_slots.size())
        return false;
    index = static_cast<std::size_t>(low - 1);
    const Slot& slot = m_slots[index];
    return slot.window != nullptr && slot.generation == static_cast<std::uint32_t>(value >> 32);
}

void WindowHandles::Retire(HWND handle)
{
    std::size_t index;
    if (!Decode(handle, index))
        return;
    m_slots[index].window = nullptr;
    m_free.push_back(index);
}

CWnd* WindowHandles::Find(HWND handle) const
{
    std::size_t index;
    return Decode(handle, index) ? m_slots[index].window : nullptr;
}
