#include "platform/Thread.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace Platform
{

int NiceForPriority(int windowsPriority)
{
    if (windowsPriority <= -2)
        return 10;
    if (windowsPriority == -1)
        return 5;
    if (windowsPriority == 1)
        return -5;
    if (windowsPriority >= 2)
        return -10;
    return 0;
}

std::thread StartThread(std::function<void()> body, int windowsPriority)
{
    int nice = NiceForPriority(windowsPriority);
    return std::thread(
        [body = std::move(body), nice]()
        {
            // On Linux a thread's nice value is its own: the thread id names just this thread.
            if (nice != 0)
                setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), nice);
            body();
        });
}

} // namespace Platform
