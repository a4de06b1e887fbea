// Key derivation and AES for RAR passwords: RAR 4 (AES-128, SHA-1 loop over password and salt)
// and RAR 5 (AES-256, PBKDF2-HMAC-SHA256 with the password check and checksum keys). Derived keys
// are kept in a small process-wide cache keyed by format, password, salt and iteration count, so
// that repeated lookups in one archive cost one derivation.
//
// Used by the RAR reader (platform/unrar) and the archive writer of tidewick-pack.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct evp_cipher_ctx_st; // libcrypto's cipher context

namespace RarCrypto
{

// RAR 4 key and initial vector from a password (UTF-8) and an optional 8-byte salt.
struct SRar4Key
{
    uint8_t key[16]; // AES-128 key
    uint8_t iv[16];  // CBC initial vector
};

// False for a password this reader cannot derive (empty, or more than 28 characters).
bool DeriveRar4Key(const std::string& password, const uint8_t* salt8, SRar4Key& out);

// RAR 5 values derived from a password, a 16-byte salt and log2 of the iteration count.
struct SRar5Key
{
    uint8_t key[32];          // AES-256 key
    uint8_t hashKey[32];      // key of the checksums keyed to the password
    uint8_t passwordCheck[8]; // value compared with an archive's stored check value
};

const int kRar5MaxKdfLog2 = 24; // iteration counts above 2^24 are refused
const int kRar4KdfLog2 = 18;    // RAR 4 always takes 2^18 rounds

// Lowers (or restores) the largest iteration count derived, log2. Fuzz tests lower it so that a
// mutated count or salt cannot make one derivation take seconds: a key already in the cache is
// still given at any count, and below 18 no RAR 4 key is derived afresh.
void LimitKdfLog2(int maxLog2);

// False for an empty password or an out-of-range count.
bool DeriveRar5Key(const std::string& password, const uint8_t* salt16, int kdfLog2, SRar5Key& out);

// A stored 12-byte check value (8 bytes check, 4 bytes SHA-256 checksum of them): true when its
// checksum is sound and the check matches the derived key.
bool CheckValueMatches(const SRar5Key& key, const uint8_t* check12);

// The 12-byte check value to store for a derived key.
void MakeCheckValue(const SRar5Key& key, uint8_t* check12);

// The CRC-32 as stored by members whose checksums are keyed to the password.
uint32_t KeyedCrc(const SRar5Key& key, uint32_t plainCrc);

// AES-CBC over whole 16-byte blocks without padding; keyBytes 16 or 32. False on a length that is
// not a multiple of 16 or a library failure. In place is allowed (out == in).
bool AesCbcDecrypt(const uint8_t* key, int keyBytes, const uint8_t* iv, const uint8_t* in, size_t length,
                   uint8_t* out);
bool AesCbcEncrypt(const uint8_t* key, int keyBytes, const uint8_t* iv, const uint8_t* in, size_t length,
                   uint8_t* out);

// AES-CBC decryption under one key for many short messages (the headers of one archive): the key
// schedule is made once.
class CAesCbcDecryptor
{
public:
    CAesCbcDecryptor();
    ~CAesCbcDecryptor();
    CAesCbcDecryptor(const CAesCbcDecryptor&) = delete;
    CAesCbcDecryptor& operator=(const CAesCbcDecryptor&) = delete;
    // keyBytes 16 or 32. False on a library failure.
    bool SetKey(const uint8_t* key, int keyBytes);
    bool HasKey() const { return keyed; }
    // Whole 16-byte blocks from the given initial vector; in place is allowed.
    bool Decrypt(const uint8_t* iv, const uint8_t* in, size_t length, uint8_t* out);

private:
    evp_cipher_ctx_st* context;
    bool keyed = false;
};

// Random bytes from the system's generator. False when it fails.
bool RandomBytes(uint8_t* out, size_t count);

// Number of derivations actually computed since start (the cache's misses; tests read it).
uint64_t DerivationCount();

} // namespace RarCrypto
