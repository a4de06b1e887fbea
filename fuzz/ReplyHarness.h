// The platform link answered by a fake platform with the fuzzer's bytes, for the reply targets.
#pragma once

#include <cstddef>
#include <cstdint>

// The TCP dialects (kind 1 pipe, 3 comma, 5 line). The input is a run of records: one operation
// byte (GetCredit, GetBank, UseCredit, AddToBank; the amount from its high bits), one length byte,
// then that many reply bytes (at least one is sent, as a platform always answers). After the
// records a good credit reply must be read as the answer to its own command.
void RunTcpReplies(uint32_t kind, const uint8_t* data, size_t size);
