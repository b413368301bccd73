#pragma once
// The handle table: maps window handles to live windows on the UI thread. A handle carries a
// generation, so a handle of a destroyed window never finds the window that reuses its slot.

#include "WindowTypes.h"

#include <cstdint>
#include <vector>

class CWnd;

class WindowHandles {
public:
    static WindowHandles& Instance();

    HWND Issue(CWnd* window);
    void Retire(HWND handle);
    // The live window of a handle, or null for a null, unknown or retired handle.
    CWnd* Find(HWND handle) const;

private:
    struct Slot {
        CWnd* window = nullptr;
        std::uint32_t generation = 0;
    };
    bool Decode(HWND handle, std::size_t& index) const;

    std::vector<Slot> m_slots;
    std::vector<std::size_t> m_free;
};
