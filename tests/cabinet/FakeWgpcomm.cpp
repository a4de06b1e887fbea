// A platform library for the link's tests, built as libwgpcomm.so in a folder of its own. Its
// variable path answer is chosen by the test through TIDEWICK_FAKE_WGPCOMM_PATH_BYTES: that many
// 'v' bytes are written, followed by a terminator only when the count is below 260 (the buffer the
// library's callers provide). Credit is 500 and bank 0; a stake is always paid. Every event is 0,
// except the one right after a stake when TIDEWICK_FAKE_WGPCOMM_KILL_AFTER_STAKE is set: the
// platform then asks the game to end.
#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C"
{

    __attribute__((visibility("default"))) void WGPGetVariablePath(char* buffer)
    {
        const char* setting = std::getenv("TIDEWICK_FAKE_WGPCOMM_PATH_BYTES");
        int bytes = setting ? std::atoi(setting) : 0;
        std::memset(buffer, 'v', size_t(bytes));
        if (bytes < 260)
            buffer[bytes] = '\0';
    }

    static bool killDue = false;

    __attribute__((visibility("default"))) int32_t WGPGetEvent()
    {
        if (!killDue)
            return 0;
        killDue = false;
        return int32_t(0x80000000u);
    }

    __attribute__((visibility("default"))) int32_t WGPGetCredit()
    {
        return 500;
    }

    __attribute__((visibility("default"))) int32_t WGPGetBank()
    {
        return 0;
    }

    __attribute__((visibility("default"))) int32_t WGPUseCredit(int32_t)
    {
        killDue = std::getenv("TIDEWICK_FAKE_WGPCOMM_KILL_AFTER_STAKE") != nullptr;
        return 0;
    }

} // extern "C"
