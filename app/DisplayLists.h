// Fixed-capacity item lists: the display layers of 2D images, the list of images shown on every
// layer, the engine's overlay list and the registered 3D nodes. The frame loop walks them in
// order every frame, so they are plain arrays that never allocate.
//
// Owned by the video device (app/VideoDevice.h); filled by the media library, the game and the
// objects themselves. Main thread only.
#pragma once

#include <cstdint>

template <class T, int32_t Capacity = 2047> class CItemList
{
public:
    static constexpr int32_t kCapacity = Capacity; // items at most
    static constexpr int32_t kFirst = -2;          // index of the first item (-1 means "absent")
    static constexpr int32_t kLast = -3;           // index of the last item

    // Appends at the end; false when full or already present.
    bool Append(T* item)
    {
        if (!item || count >= Capacity || Find(item) >= 0)
            return false;
        items[count++] = item;
        return true;
    }

    // Removes an item; the later ones move down one place. False when absent.
    bool Remove(const T* item)
    {
        int32_t index = Find(item);
        return index >= 0 && RemoveAt(index);
    }

    bool RemoveAt(int32_t index)
    {
        index = Resolve(index);
        if (index < 0)
            return false;
        for (int32_t i = index; i + 1 < count; ++i)
            items[i] = items[i + 1];
        --count;
        return true;
    }

    // The item at index (kFirst / kLast allowed); null when there is none.
    T* At(int32_t index) const
    {
        index = Resolve(index);
        return index < 0 ? nullptr : items[index];
    }

    int32_t Find(const T* item) const
    {
        for (int32_t i = 0; i < count; ++i)
            if (items[i] == item)
                return i;
        return -1;
    }

    int32_t Count() const { return count; }
    void Clear() { count = 0; }

private:
    int32_t Resolve(int32_t index) const
    {
        if (index == kFirst)
            index = 0;
        else if (index == kLast)
            index = count - 1;
        return index >= 0 && index < count ? index : -1;
    }

    T* items[Capacity] = {};
    int32_t count = 0;
};
