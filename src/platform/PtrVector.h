#pragma once
// The growable array of pointers behind every list of the plug-in. It never owns what its
// entries point to: each owner deletes its entries itself.

#include <algorithm>
#include <cstdint>
#include <memory>

template <typename T> class PtrVector {
public:
    explicit PtrVector(std::int32_t initialCapacity = 0, std::int32_t growBy = 0) : growBy(growBy)
    {
        SetCapacity(initialCapacity);
    }
    PtrVector(const PtrVector&) = delete;
    PtrVector& operator=(const PtrVector&) = delete;

    // -1 asks for growth: by growBy, or when that is 0 by an eighth of the count, clamped to
    // 4..1024. Any other value is the new capacity; entries beyond it are dropped.
    void SetCapacity(std::int32_t requested)
    {
        std::int32_t newCapacity = requested;
        if (requested == -1) {
            const std::int32_t step = growBy != 0 ? growBy : std::clamp(count / 8, 4, 1024);
            newCapacity = capacity + step;
        }
        if (newCapacity <= 0) {
            data.reset();
            count = 0;
            capacity = 0;
            return;
        }
        auto grown = std::make_unique<T*[]>(static_cast<std::size_t>(newCapacity));
        count = std::min(count, newCapacity);
        std::copy_n(data.get(), count, grown.get());
        data = std::move(grown);
        capacity = newCapacity;
    }

    void Append(T* entry)
    {
        if (count >= capacity)
            SetCapacity(-1);
        data[count++] = entry;
    }

    // Removes the entry at index; later entries move down by one. Out of range does nothing.
    T* RemoveAt(std::int32_t index)
    {
        if (index < 0 || index >= count)
            return nullptr;
        T* removed = data[index];
        std::copy(data.get() + index + 1, data.get() + count, data.get() + index);
        --count;
        return removed;
    }

    T* At(std::int32_t index) const { return index >= 0 && index < count ? data[index] : nullptr; }
    std::int32_t Count() const { return count; }
    bool IsEmpty() const { return count == 0; }
    void Clear() { count = 0; }

    T** begin() const { return data.get(); }
    T** end() const { return data.get() + count; }

    std::unique_ptr<T*[]> data;
    std::int32_t count = 0;
    std::int32_t capacity = 0;
    std::int32_t growBy = 0;
};
