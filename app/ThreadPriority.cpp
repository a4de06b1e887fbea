/*
 * Looks the setting up anew for each worker thread it starts, so a changed option reaches only
 * threads started afterwards.
 */
#include "app/ThreadPriority.h"

#include <strings.h>

#include "app/OptionStore.h"
#include "platform/Thread.h"

int32_t ConfiguredThreadPriority()
{
    const char* setting = optionStore.FindUser("ThreadPrioritySetting");
    if (!setting)
        return 0;
    static const struct
    {
        const char* name;
        int32_t priority;
    } names[] = {{"normal", 0}, {"below", -1}, {"above", 1}, {"highest", 2}, {"lowest", -2}};
    // The whole word must match: "Below" gives -1, but "below normal" matches no entry.
    for (const auto& entry : names)
        if (strcasecmp(setting, entry.name) == 0)
            return entry.priority;
    return 0;
}

std::thread StartWorkerThread(std::function<void()> body)
{
    return Platform::StartThread(std::move(body), ConfiguredThreadPriority());
}
