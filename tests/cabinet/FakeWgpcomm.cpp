// A platform library for the link's tests, built as libwgpcomm.so in a folder of its own. Its
// variable path answer is chosen by the test through TIDEWICK_FAKE_WGPCOMM_PATH_BYTES: that many
// 'v' bytes are written, followed by a terminator only when the count is below 260 (the buffer the
// library's callers provide). Every event is 0.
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

    __attribute__((visibility("default"))) int32_t WGPGetEvent()
    {
        return 0;
    }

} // extern "C"
