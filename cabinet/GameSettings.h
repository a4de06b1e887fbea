// "GameSettings.dat": the 1024 payout meter values (16 price groups of 64) kept between runs,
// behind a check text and scrambled with a key drawn afresh at every save and stored in the file.
//
// The engine run loads the file once at start and saves it at shutdown; the game loop saves it
// after every game. The meter values live in payoutMeters; tidewick-admin reads the file through
// ParseGameSettings, the same parser the game uses. Main thread only.
#pragma once

#include "cabinet/PayoutMeters.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The check text that marks a settings file of this program (zero-padded to 32 bytes in the file).
extern const char* const kGameSettingsCheckText;

enum ESettingsParse
{
    SETTINGS_ACCEPTED, // ours and whole
    SETTINGS_FOREIGN,  // short, a key length outside 1 to 256 or a position outside the key, or another check
                       // text
    SETTINGS_DAMAGED,  // our check text, but a value that is not a finite number
};

// Decodes a whole "GameSettings.dat" held in memory into `settings` (1024 floats). On anything but
// SETTINGS_ACCEPTED the reason is in `error` and `settings` is untouched.
ESettingsParse ParseGameSettings(const uint8_t* data, size_t size, float settings[kMeterValueCount],
                                 std::string& error);

// Encodes the settings as "GameSettings.dat" bytes with a new key: draws the key length, the
// position and the key bytes from engineCore.Random in that order.
std::vector<uint8_t> ComposeGameSettings(const float settings[kMeterValueCount]);

// Clears the meters, reads "<variable folder>/GameSettings.dat" and applies the range limits. True
// when the file was read and accepted; otherwise the meters start from 0 and their start hooks.
// A missing file is a silent first start; one that cannot be read, is foreign or is damaged is
// moved aside as "GameSettings.dat.unreadable", ".foreign" or ".damaged" (numbered when the name
// is taken) with one log line, and when even that fails SaveGameSettings leaves it alone.
bool LoadGameSettings();

// Applies the range limits and writes the file. False when it cannot be written, or when the load
// could not move an unusable file aside (it is never written over).
bool SaveGameSettings();
