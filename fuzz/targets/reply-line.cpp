// Replies of the line dialect as the platform link reads them over its TCP connection (see
// ReplyHarness.h for the input's layout).
#include "fuzz/ReplyHarness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    RunTcpReplies(5, data, size);
    return 0;
}
