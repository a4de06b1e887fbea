// RAR 5 archives through the header walk and member extraction with a password; keys come from
// the cache warmed with the seeds' salts (see RarHarness.h).
#include "fuzz/RarHarness.h"

TIDEWICK_RAR_FUZZ_TARGET(false)
