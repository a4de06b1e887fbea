// The SHA-1 loop of RAR 4 and the PBKDF2 chain of RAR 5 run hundreds of thousands of hash rounds;
// they use libcrypto's block-level SHA calls, which are far cheaper per round than the EVP layer.
#define OPENSSL_SUPPRESS_DEPRECATED 1

#include "platform/unrar/RarCrypto.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <atomic>
#include <cstring>
#include <map>
#include <mutex>

namespace RarCrypto
{

namespace
{

// The cache is keyed by a digest of the password, never the password itself.
struct SCacheSlot
{
    // A derivation fills just one of the two members; the format character that starts each cache
    // key keeps a RAR 4 lookup from ever meeting a RAR 5 slot.
    SRar4Key rar4;
    SRar5Key rar5;
};

// Guards the map below; the counter and the limit are atomics and are read without it.
std::mutex cacheLock;
std::map<std::string, SCacheSlot> cache;
std::atomic<uint64_t> derivations{0};
const size_t kCacheCapacity = 64;
std::atomic<int> maxKdfLog2{kRar5MaxKdfLog2};

// Fields before the salt have fixed widths, so two different inputs cannot run together into one
// key: format, count, 32 digest bytes, salt marker, salt. A RAR 4 key is 35 bytes without a salt
// and 43 with one.
std::string CacheKey(char format, const std::string& password, const uint8_t* salt, size_t saltBytes,
                     int kdfLog2)
{
    uint8_t digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const uint8_t*>(password.data()), password.size(), digest);
    std::string key(1, format);
    key += static_cast<char>(kdfLog2);
    key.append(reinterpret_cast<const char*>(digest), sizeof(digest));
    key += salt ? '1' : '0';
    if (salt)
        key.append(reinterpret_cast<const char*>(salt), saltBytes);
    return key;
}

void Remember(const std::string& key, const SCacheSlot& slot)
{
    std::lock_guard<std::mutex> guard(cacheLock);
    // A full cache is emptied whole rather than by age, which holds the map to 64 slots. A dropped
    // key only costs another derivation.
    if (cache.size() >= kCacheCapacity)
        cache.clear();
    cache[key] = slot;
}

bool Recall(const std::string& key, SCacheSlot& slot)
{
    std::lock_guard<std::mutex> guard(cacheLock);
    auto found = cache.find(key);
    if (found == cache.end())
        return false;
    // The slot is copied while the lock is held, since a reference into the map would dangle once
    // another thread clears it.
    slot = found->second;
    return true;
}

// UTF-8 to UTF-16LE bytes (characters outside the basic plane become surrogate pairs). False on
// malformed UTF-8.
bool Utf8ToUtf16Le(const std::string& text, std::string& out)
{
    // A failure partway leaves the units converted so far in the string, so it may be used only
    // after a true result.
    out.clear();
    size_t i = 0;
    while (i < text.size())
    {
        // Through unsigned, because a signed char would make every lead byte negative and upset
        // the range tests below.
        uint8_t c = static_cast<uint8_t>(text[i]);
        uint32_t code;
        int extra;
        if (c < 0x80)
            code = c, extra = 0;
        else if ((c & 0xE0) == 0xC0)
            code = c & 0x1F, extra = 1;
        else if ((c & 0xF0) == 0xE0)
            code = c & 0x0F, extra = 2;
        else if ((c & 0xF8) == 0xF0)
            code = c & 0x07, extra = 3;
        else
            return false;
        // The last continuation byte sits at i + extra and must exist: a lone C3 at the end gives
        // 0 + 1 >= 1 and is refused.
        if (i + extra >= text.size())
            return false;
        for (int k = 1; k <= extra; k++)
        {
            uint8_t next = static_cast<uint8_t>(text[i + k]);
            if ((next & 0xC0) != 0x80)
                return false;
            // Each continuation byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC.
            code = (code << 6) | (next & 0x3F);
        }
        i += extra + 1;
        auto put = [&out](uint32_t unit)
        {
            out += static_cast<char>(unit & 0xFF);
            out += static_cast<char>(unit >> 8);
        };
        if (code >= 0x10000)
        {
            // U+1F600 leaves 0xF600 here, which splits into D83D and DE00 and is stored as 3D D8
            // 00 DE.
            code -= 0x10000;
            put(0xD800 + (code >> 10));
            put(0xDC00 + (code & 0x3FF));
        }
        else
            put(code);
    }
    return true;
}

// HMAC-SHA256 with the keyed inner and outer states prepared once, for the PBKDF2 chain.
struct SHmacState
{
    // Each state has already taken in its 64-byte pad block, so a call starts from a copy instead
    // of hashing the pads again. For the chain's 32-byte messages that halves the work, from four
    // SHA-256 blocks to two.
    SHA256_CTX inner;
    SHA256_CTX outer;

    void Prepare(const uint8_t* key, size_t keyBytes)
    {
        // The zero fill matters: HMAC pads a short key with zeros to the block size, and a key
        // over 64 bytes is replaced by its 32-byte digest, padded likewise.
        uint8_t block[64] = {};
        if (keyBytes > sizeof(block))
            SHA256(key, keyBytes, block);
        else
            std::memcpy(block, key, keyBytes);
        uint8_t pad[64];
        for (int i = 0; i < 64; i++)
            pad[i] = block[i] ^ 0x36;
        SHA256_Init(&inner);
        SHA256_Update(&inner, pad, sizeof(pad));
        for (int i = 0; i < 64; i++)
            pad[i] = block[i] ^ 0x5C;
        SHA256_Init(&outer);
        SHA256_Update(&outer, pad, sizeof(pad));
    }

    // Prepare must have run first. The prepared states are only copied, so one object serves any
    // number of calls. The message is fully absorbed before the digest is written, so both may be
    // the same buffer, as the RAR 5 chain relies on.
    void Compute(const uint8_t* message, size_t length, uint8_t* digest) const
    {
        SHA256_CTX context = inner;
        SHA256_Update(&context, message, length);
        uint8_t innerDigest[SHA256_DIGEST_LENGTH];
        SHA256_Final(innerDigest, &context);
        context = outer;
        SHA256_Update(&context, innerDigest, sizeof(innerDigest));
        SHA256_Final(digest, &context);
    }
};

bool AesCbc(bool encrypt, const uint8_t* key, int keyBytes, const uint8_t* iv, const uint8_t* in,
            size_t length, uint8_t* out)
{
    if (length % 16 != 0 || (keyBytes != 16 && keyBytes != 32))
        return false;
    if (length == 0)
        return true;
    EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
    if (!context)
        return false;
    const EVP_CIPHER* cipher = keyBytes == 16 ? EVP_aes_128_cbc() : EVP_aes_256_cbc();
    // With padding left on, decryption would hold back the last block and the byte count check in
    // the loop would fail.
    bool ok = EVP_CipherInit_ex(context, cipher, nullptr, key, iv, encrypt ? 1 : 0) == 1 &&
              EVP_CIPHER_CTX_set_padding(context, 0) == 1;
    // EVP takes int lengths: large buffers go through in slices
    size_t done = 0;
    while (ok && done < length)
    {
        size_t slice = length - done;
        // 2^30 is a multiple of 16, so each slice yields as many bytes as it takes, and the
        // context carries the CBC chain into the next one.
        if (slice > (size_t(1) << 30))
            slice = size_t(1) << 30;
        int produced = 0;
        ok = EVP_CipherUpdate(context, out + done, &produced, in + done, static_cast<int>(slice)) == 1 &&
             static_cast<size_t>(produced) == slice;
        done += slice;
    }
    EVP_CIPHER_CTX_free(context);
    return ok;
}

} // namespace

// A false result leaves the output untouched, as all refusals come before the first write to it.
// The salt may be null; otherwise 8 bytes are read.
bool DeriveRar4Key(const std::string& password, const uint8_t* salt8, SRar4Key& out)
{
    std::string raw;
    if (password.empty() || !Utf8ToUtf16Le(password, raw))
        return false;
    // Longer passwords make one round's input exceed a SHA-1 block, where the original tool's
    // hashing differs from plain SHA-1; those are refused rather than derived wrongly.
    if (raw.size() > 56)
        return false;
    // The count is fixed for this format, so 0 stands in its place in the key. The lookup comes
    // before the limit test so that cached keys are still given under a lowered limit.
    std::string cacheKey = CacheKey('4', password, salt8, 8, 0);
    SCacheSlot slot;
    if (Recall(cacheKey, slot))
    {
        out = slot.rar4;
        return true;
    }
    // RAR 4's fixed count is 2^18 rounds: a lowered limit leaves only the cached keys
    if (maxKdfLog2.load() < kRar4KdfLog2)
        return false;
    derivations++;
    if (salt8)
        raw.append(reinterpret_cast<const char*>(salt8), 8);

    const uint32_t kRounds = uint32_t(1) << kRar4KdfLog2;
    SHA_CTX context;
    SHA1_Init(&context);
    for (uint32_t round = 0; round < kRounds; round++)
    {
        SHA1_Update(&context, raw.data(), raw.size());
        // The round number goes in as three bytes, low byte first; the highest, 262143, needs only
        // 18 bits.
        uint8_t counter[3] = {static_cast<uint8_t>(round), static_cast<uint8_t>(round >> 8),
                              static_cast<uint8_t>(round >> 16)};
        SHA1_Update(&context, counter, sizeof(counter));
        // sixteen times along the way the running digest gives one byte of the initial vector
        if (round % (kRounds / 16) == 0)
        {
            // Finalizing ends a hash context, so it is done on a copy and the main loop goes on
            // undisturbed. Samples fall at rounds 0, 16384, 32768 and so on to 245760, filling
            // iv[0] to iv[15].
            SHA_CTX snapshot = context;
            uint8_t digest[SHA_DIGEST_LENGTH];
            SHA1_Final(digest, &snapshot);
            out.iv[round / (kRounds / 16)] = digest[19];
        }
    }
    uint8_t digest[SHA_DIGEST_LENGTH];
    // SHA-1 gives its words high byte first, so the swap below sets key[0] from digest[3], key[3]
    // from digest[0] and key[4] from digest[7].
    SHA1_Final(digest, &context);
    // the key takes the first four digest words with their bytes in little-endian order
    for (int word = 0; word < 4; word++)
        for (int b = 0; b < 4; b++)
            out.key[word * 4 + b] = digest[word * 4 + 3 - b];
    slot.rar4 = out;
    Remember(cacheKey, slot);
    return true;
}

// The password is hashed as its raw UTF-8 bytes, with no conversion and no length limit, unlike
// RAR 4. The salt must point to 16 bytes. The output is untouched when the result is false.
bool DeriveRar5Key(const std::string& password, const uint8_t* salt16, int kdfLog2, SRar5Key& out)
{
    if (password.empty() || kdfLog2 < 0 || kdfLog2 > kRar5MaxKdfLog2)
        return false;
    std::string cacheKey = CacheKey('5', password, salt16, 16, kdfLog2);
    SCacheSlot slot;
    if (Recall(cacheKey, slot))
    {
        out = slot.rar5;
        return true;
    }
    if (kdfLog2 > maxKdfLog2.load())
        return false;
    derivations++;
    SHmacState hmac;
    hmac.Prepare(reinterpret_cast<const uint8_t*>(password.data()), password.size());

    // PBKDF2 with one output block, continued: the key after 2^n rounds, the checksum key 16
    // rounds later and the password check value 16 rounds after that.
    uint8_t saltBlock[20];
    std::memcpy(saltBlock, salt16, 16);
    // PBKDF2 appends the output block's index, here 1, as four bytes with the high byte first.
    saltBlock[16] = 0, saltBlock[17] = 0, saltBlock[18] = 0, saltBlock[19] = 1;
    uint8_t u[32];
    uint8_t sum[32];
    hmac.Compute(saltBlock, sizeof(saltBlock), u);
    std::memcpy(sum, u, sizeof(sum));
    // The first round is already done above, hence the less one: for kdfLog2 15 the stages end
    // after 32768, 32784 and 32800 rounds. For 0 the first stage loops no times and the key is
    // that first HMAC.
    uint32_t stageRounds[3] = {(uint32_t(1) << kdfLog2) - 1, 16, 16};
    uint8_t stageValue[3][32];
    for (int stage = 0; stage < 3; stage++)
    {
        for (uint32_t round = 0; round < stageRounds[stage]; round++)
        {
            hmac.Compute(u, sizeof(u), u);
            for (int k = 0; k < 32; k++)
                sum[k] ^= u[k];
        }
        // The sum is not reset between stages, so each value is the XOR of all rounds up to that
        // point.
        std::memcpy(stageValue[stage], sum, sizeof(sum));
    }
    std::memcpy(out.key, stageValue[0], 32);
    std::memcpy(out.hashKey, stageValue[1], 32);
    std::memset(out.passwordCheck, 0, sizeof(out.passwordCheck));
    // Folds 32 bytes into 8: passwordCheck[0] is the XOR of bytes 0, 8, 16 and 24. The clearing
    // above is needed since this accumulates into the caller's memory.
    for (int k = 0; k < 32; k++)
        out.passwordCheck[k % 8] ^= stageValue[2][k];
    slot.rar5 = out;
    Remember(cacheKey, slot);
    return true;
}

bool CheckValueMatches(const SRar5Key& key, const uint8_t* check12)
{
    uint8_t expected[12];
    MakeCheckValue(key, expected);
    // a damaged check value is not a wrong password: then only the data's CRC can tell
    uint8_t digest[SHA256_DIGEST_LENGTH];
    SHA256(check12, 8, digest);
    if (std::memcmp(digest, check12 + 8, 4) != 0)
        return true;
    // Eight bytes are enough, as the last four are computed from them.
    return std::memcmp(expected, check12, 8) == 0;
}

// Writes 12 bytes. The check goes in first because the checksum is taken from the output buffer
// itself.
void MakeCheckValue(const SRar5Key& key, uint8_t* check12)
{
    std::memcpy(check12, key.passwordCheck, 8);
    uint8_t digest[SHA256_DIGEST_LENGTH];
    SHA256(check12, 8, digest);
    std::memcpy(check12 + 8, digest, 4);
}

// The plain CRC is laid out as four bytes, low byte first, and put through HMAC-SHA256 under
// hashKey; the same plain CRC thus gives different stored values under different passwords.
uint32_t KeyedCrc(const SRar5Key& key, uint32_t plainCrc)
{
    uint8_t raw[4] = {static_cast<uint8_t>(plainCrc), static_cast<uint8_t>(plainCrc >> 8),
                      static_cast<uint8_t>(plainCrc >> 16), static_cast<uint8_t>(plainCrc >> 24)};
    uint8_t digest[EVP_MAX_MD_SIZE];
    unsigned int digestBytes = 0;
    HMAC(EVP_sha256(), key.hashKey, sizeof(key.hashKey), raw, sizeof(raw), digest, &digestBytes);
    uint32_t folded = 0;
    // The digest is XORed together as little-endian 32-bit words: bytes 0, 4, 8 and so on to 28
    // meet in the low byte of the result.
    for (unsigned int i = 0; i < digestBytes; i++)
        folded ^= uint32_t(digest[i]) << ((i & 3) * 8);
    return folded;
}

bool AesCbcDecrypt(const uint8_t* key, int keyBytes, const uint8_t* iv, const uint8_t* in, size_t length,
                   uint8_t* out)
{
    return AesCbc(false, key, keyBytes, iv, in, length, out);
}

bool AesCbcEncrypt(const uint8_t* key, int keyBytes, const uint8_t* iv, const uint8_t* in, size_t length,
                   uint8_t* out)
{
    return AesCbc(true, key, keyBytes, iv, in, length, out);
}

// A failed allocation leaves a null context, which SetKey reports as false.
CAesCbcDecryptor::CAesCbcDecryptor() : context(EVP_CIPHER_CTX_new()) {}

CAesCbcDecryptor::~CAesCbcDecryptor()
{
    EVP_CIPHER_CTX_free(context);
}

bool CAesCbcDecryptor::SetKey(const uint8_t* key, int keyBytes)
{
    // Cleared first, so that after a failed key change Decrypt refuses to run instead of using a
    // half-set context.
    keyed = false;
    if (!context || (keyBytes != 16 && keyBytes != 32))
        return false;
    const EVP_CIPHER* cipher = keyBytes == 16 ? EVP_aes_128_cbc() : EVP_aes_256_cbc();
    keyed = EVP_DecryptInit_ex(context, cipher, nullptr, key, nullptr) == 1 &&
            EVP_CIPHER_CTX_set_padding(context, 0) == 1;
    return keyed;
}

bool CAesCbcDecryptor::Decrypt(const uint8_t* iv, const uint8_t* in, size_t length, uint8_t* out)
{
    // The length goes to the library in one call as an int, so larger input is refused here, not
    // sliced as in AesCbc.
    if (!keyed || length % 16 != 0 || length > (size_t(1) << 30))
        return false;
    if (length == 0)
        return true;
    // a new initial vector keeps the key schedule
    int produced = 0;
    // Each call restarts the CBC chain from its own vector, so messages can be decrypted in any
    // order.
    return EVP_DecryptInit_ex(context, nullptr, nullptr, nullptr, iv) == 1 &&
           EVP_DecryptUpdate(context, out, &produced, in, static_cast<int>(length)) == 1 &&
           static_cast<size_t>(produced) == length;
}

bool RandomBytes(uint8_t* out, size_t count)
{
    return RAND_bytes(out, static_cast<int>(count)) == 1;
}

void LimitKdfLog2(int maxLog2)
{
    // Clamps to 0..24: -1 becomes 0 and 30 becomes 24, the starting value.
    maxKdfLog2 = maxLog2 < 0 ? 0 : (maxLog2 > kRar5MaxKdfLog2 ? kRar5MaxKdfLog2 : maxLog2);
}

uint64_t DerivationCount()
{
    return derivations.load();
}

} // namespace RarCrypto
