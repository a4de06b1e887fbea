#include "cabinet/GameSettings.h"

#include "app/EngineCore.h"
#include "app/SafeFile.h"
#include "app/UnsavedFiles.h"
#include "cabinet/LogText.h"
#include "cabinet/RecordBytes.h"

#include <cmath>
#include <cstring>

const char* const kGameSettingsCheckText = "Tidewick";

namespace
{

const char* const kTag = "GameSettings";
const char* const kFileName = "GameSettings.dat";
const size_t kCheckBytes = 32;
// 1024 values of 4 bytes make 4096; with the 32 bytes of the check field they are the 4128 in the
// "cut short" message.
const size_t kSettingsBytes = kMeterValueCount * 4;
// the reader's key buffer; a written key is 32 to 255 bytes
const uint32_t kMaxKeyLength = 256;

// a settings file is 4136 bytes and a key; anything far larger is not one
const size_t kMaxFileBytes = 65536;

// A file the last load could neither take nor move aside: saves leave it alone.
std::string saveRefusedPath;

std::string FilePath()
{
    return engineCore.GetVariableFolder() + "/" + kFileName;
}

void SetAside(const std::string& path, const char* why, const std::string& reason)
{
    if (!SetAsideKeptFile(kTag, path, why, reason))
        saveRefusedPath = path;
}

} // namespace

ESettingsParse ParseGameSettings(const uint8_t* data, size_t size, float settings[kMeterValueCount],
                                 std::string& error)
{
    SRecordReader reader(data, size);
    uint32_t keyPosition = 0;
    uint32_t keyLength = 0;
    if (!reader.U32(keyPosition) || !reader.U32(keyLength))
    {
        error = "too short for a settings file";
        return SETTINGS_FOREIGN;
    }
    // The length comes from the file, so it is checked before that many bytes go into the 256-byte
    // key buffer. The position is an index into the key: with a length of 32, position 31 passes
    // and 32 is refused.
    if (keyLength == 0 || keyLength > kMaxKeyLength || keyPosition >= keyLength)
    {
        error = "key length " + std::to_string(keyLength) + " or position " + std::to_string(keyPosition) +
                " out of range";
        return SETTINGS_FOREIGN;
    }
    uint8_t key[kMaxKeyLength];
    uint8_t check[kCheckBytes + 1] = {};
    std::vector<uint8_t> raw(kSettingsBytes);
    if (!reader.Bytes(key, keyLength) || !reader.Bytes(check, kCheckBytes) ||
        !reader.Bytes(raw.data(), raw.size()))
    {
        error = "cut short (" + std::to_string(size) + " bytes, " + std::to_string(8 + keyLength + 4128) +
                " expected)";
        return SETTINGS_FOREIGN;
    }
    int32_t position = static_cast<int32_t>(keyPosition);
    CEngineCore::ScrambleSubtract(check, kCheckBytes, key, static_cast<int32_t>(keyLength), &position);
    // the check field is read as zero-terminated text; check[32] stays 0
    if (std::strcmp(reinterpret_cast<const char*>(check), kGameSettingsCheckText) != 0)
    {
        error = "not a settings file of this program";
        return SETTINGS_FOREIGN;
    }
    // Takes the same position variable as the check field's call instead of starting again from
    // keyPosition, because the composer scrambles check text and values in one run.
    CEngineCore::ScrambleSubtract(raw.data(), static_cast<int32_t>(raw.size()), key,
                                  static_cast<int32_t>(keyLength), &position);
    // Decoding goes to a local array, so that a bad value halfway through cannot leave the caller
    // with half a set.
    float decoded[kMeterValueCount];
    SRecordReader values(raw.data(), raw.size());
    for (int i = 0; i < kMeterValueCount; ++i)
    {
        values.F32(decoded[i]);
        // a meter that is not a number would stick in one band for good
        if (!std::isfinite(decoded[i]))
        {
            error = "setting " + std::to_string(i) + " is not a number";
            return SETTINGS_DAMAGED;
        }
    }
    std::memcpy(settings, decoded, sizeof(decoded));
    return SETTINGS_ACCEPTED;
}

std::vector<uint8_t> ComposeGameSettings(const float settings[kMeterValueCount])
{
    uint32_t keyLength = engineCore.Random(224) + 32;
    // Drawn below the key length, since the parser refuses a position outside the key.
    uint32_t keyPosition = engineCore.Random(keyLength);
    SRecordWriter out;
    out.U32(keyPosition);
    out.U32(keyLength);
    uint8_t key[kMaxKeyLength];
    for (uint32_t i = 0; i < keyLength; ++i)
        key[i] = static_cast<uint8_t>(engineCore.Random(256));
    out.Bytes(key, keyLength);

    // Check text and values share one buffer so that they are scrambled as one stream. Position,
    // length and key stay unscrambled in front of it, as the parser needs them first.
    SRecordWriter scrambled;
    char check[kCheckBytes] = {};
    std::strncpy(check, kGameSettingsCheckText, kCheckBytes - 1);
    scrambled.Bytes(check, kCheckBytes);
    for (int i = 0; i < kMeterValueCount; ++i)
        scrambled.F32(settings[i]);
    int32_t position = static_cast<int32_t>(keyPosition);
    CEngineCore::ScrambleAdd(scrambled.bytes.data(), static_cast<int32_t>(scrambled.bytes.size()), key,
                             static_cast<int32_t>(keyLength), &position);
    out.Bytes(scrambled.bytes.data(), scrambled.bytes.size());
    return out.bytes;
}

/*
==================
LoadGameSettings

Only a missing file is a first start. A file that cannot be read, is not ours or holds a value that
is not a number would be replaced by the next save and take the payout meters' history with it, so
it is moved aside first (and kept untouched when even that fails); the meters then start from 0.
==================
*/
bool LoadGameSettings()
{
    std::memset(payoutMeters.values, 0, sizeof(payoutMeters.values));
    std::string path = FilePath();
    saveRefusedPath.clear();
    std::vector<uint8_t> bytes;
    std::string error;
    bool accepted = false;
    switch (ReadKeptFile(path, bytes, kMaxFileBytes, error))
    {
        case KEPT_FILE_MISSING:
            break;
        case KEPT_FILE_UNREADABLE:
            SetAside(path, "unreadable", "Cannot read " + path + ": " + error);
            break;
        case KEPT_FILE_TOO_LARGE:
            SetAside(path, "foreign", "Not a settings file " + path + ": " + error);
            break;
        case KEPT_FILE_READ:
            switch (ParseGameSettings(bytes.data(), bytes.size(), payoutMeters.values, error))
            {
                case SETTINGS_ACCEPTED:
                    accepted = true;
                    break;
                case SETTINGS_FOREIGN:
                    SetAside(path, "foreign", "Not a settings file " + path + ": " + PrintableForLog(error));
                    break;
                case SETTINGS_DAMAGED:
                    SetAside(path, "damaged", "Damaged " + path + ": " + PrintableForLog(error));
                    break;
            }
            break;
    }
    if (!accepted)
        payoutMeters.RunStartHooks();
    payoutMeters.ClampMeters();
    return accepted;
}

bool SaveGameSettings()
{
    payoutMeters.ClampMeters();
    std::string path = FilePath();
    // the load said so in the log: the file it could not move aside is left as it is
    if (!saveRefusedPath.empty() && path == saveRefusedPath)
        return false;
    if (WriteFileSafely(path, ComposeGameSettings(payoutMeters.values)))
    {
        unsavedFiles.Saved(path);
        return true;
    }
    unsavedFiles.Failed(kTag, path, "Failed to save " + path + "; the old file is kept", SaveGameSettings);
    return false;
}
