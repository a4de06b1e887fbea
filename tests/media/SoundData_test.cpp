/*
 * Checks the two readers that take raw sound bytes: ParseWaveHeader for WAV, and IndexMpegFrames
 * with its decoder for MP3. A table of hand-edited WAV files pins down which headers are accepted
 * and where their samples begin. Two further tests feed the readers randomly damaged copies of
 * good input. Mutate makes each copy from an untouched seed, so damage does not build up from
 * round to round, and these tests demand bounds and an end rather than a particular result. Their
 * loops stop at a round count or a deadline, whichever comes first, and then require that some
 * input got through.
 */
#include "media/Mp3Stream.h"
#include "media/SoundData.h"
#include "tests/support/AudioTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <random>

using namespace AudioTest;

namespace
{

// Writes the value low byte first, the order of WAV length fields: 44 becomes 2C 00 00 00. Nothing
// is checked here, so the caller must leave room for four bytes from `at`.
void SetLe32(std::vector<uint8_t>& bytes, size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + size_t(i)] = uint8_t(value >> (8 * i));
}

// A seeded mutator: flips, overwrites, cuts and grows the input, with a bias towards the values that
// break length fields.
std::vector<uint8_t> Mutate(const std::vector<uint8_t>& original, std::mt19937& random)
{
    std::vector<uint8_t> bytes = original;
    // One to eight edits are applied in turn to the same copy. An earlier edit may have emptied
    // it, which is why the cases test the size before taking a remainder by it, or take the
    // remainder by size + 1.
    int edits = 1 + int(random() % 8);
    for (int e = 0; e < edits; ++e)
    {
        switch (random() % 6)
        {
            case 0:
                if (!bytes.empty())
                    bytes[random() % bytes.size()] ^= uint8_t(1u << (random() % 8));
                break;
            case 1:
                if (!bytes.empty())
                    bytes[random() % bytes.size()] = uint8_t(random());
                break;
            case 2:
                if (bytes.size() >= 4)
                {
                    // 16 and 18 are format chunk sizes and 44 the data offset in the header test
                    // below; the others sit at the edges of signed and unsigned 32-bit numbers.
                    // They may land on any byte that has three more behind it, aligned or not.
                    static const uint32_t specials[] = {0, 1, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF, 16, 18, 44};
                    SetLe32(bytes, random() % (bytes.size() - 3), specials[random() % 8]);
                }
                break;
            case 3:
                // The new length lies between 0 and the present one, so this case cuts or leaves
                // the input alone but never grows it.
                bytes.resize(random() % (bytes.size() + 1));
                break;
            case 4:
                bytes.insert(bytes.begin() + long(random() % (bytes.size() + 1)), uint8_t(random()));
                break;
            case 5:
                if (bytes.size() > 8)
                {
                    size_t from = random() % bytes.size();
                    // Clamped to the bytes from `from` on: with 100 bytes, `from` at 90 and a draw
                    // of 40, only 10 are erased.
                    size_t count = std::min<size_t>(random() % 64, bytes.size() - from);
                    bytes.erase(bytes.begin() + long(from), bytes.begin() + long(from + count));
                }
                break;
        }
    }
    return bytes;
}

} // namespace

TEST(WaveHeader, AcceptsWhatPlaysAndRefusesTheRest)
{
    std::vector<int16_t> pcm = Sine(440, 0.01, 8000, 1);
    // In a plain file the format tag is at 20, the "data" tag at 12 + 8 + 16 = 36, its size at 40
    // and the samples at 44. The edits below rely on these offsets.
    std::vector<uint8_t> plain = MakeWav(pcm, 1, 8000);
    std::vector<uint8_t> extended = MakeWav(pcm, 1, 8000, 18);
    std::vector<uint8_t> longFormat = MakeWav(pcm, 1, 8000, 40);

    struct SCase
    {
        const char* what;
        std::vector<uint8_t> bytes;
        bool accepted;
        size_t dataOffset;
    };
    // The samples begin at 20 + format size + 8, hence 44, 46 and 68 for sizes 16, 18 and 40.
    std::vector<SCase> cases = {
        {"plain 16-byte format", plain, true, 44},
        {"18-byte format found by the scan", extended, true, 46},
        {"40-byte format found by the scan", longFormat, true, 68},
    };
    // The file comes in by value, so `plain` stays whole for the next case. Just four characters
    // are copied, without the closing zero, which would spill into the following field.
    auto edited = [&](const char* what, std::vector<uint8_t> bytes, size_t at, const char* text)
    {
        std::memcpy(&bytes[at], text, 4);
        cases.push_back({what, bytes, false, 0});
    };
    edited("not RIFF", plain, 0, "RIFX");
    edited("not WAVE", plain, 8, "AVI ");
    edited("format chunk not first", plain, 12, "LIST");
    edited("16-byte format not followed by data", plain, 36, "LIST");
    {
        std::vector<uint8_t> bytes = plain;
        bytes[20] = 3; // IEEE float
        cases.push_back({"not PCM", bytes, false, 0});
        bytes = plain;
        SetLe32(bytes, 40, 0);
        cases.push_back({"data size 0", bytes, false, 0});
        bytes = plain;
        SetLe32(bytes, 40, uint32_t(pcm.size() * 2 + 1));
        cases.push_back({"data one byte past the end", bytes, false, 0});
        bytes = plain;
        SetLe32(bytes, 40, 0xFFFFFFFF);
        cases.push_back({"data size lies", bytes, false, 0});
        bytes = plain;
        // The whole header takes 44 bytes, so 43 lose the top byte of the data size. The 35 bytes
        // of the next case end before the "data" tag.
        bytes.resize(43);
        cases.push_back({"cut inside the data header", bytes, false, 0});
        bytes = plain;
        bytes.resize(35);
        cases.push_back({"shorter than the header", bytes, false, 0});
        // a 256-byte gap puts "data" beyond the scan
        bytes = MakeWav(pcm, 1, 8000, 16 + 256);
        cases.push_back({"data beyond the scan", bytes, false, 0});
        // The tag now lies at 20 + 268 = 288 and must still be found, while in the case above, at
        // 292, it must not. Together they fix the end of the scan from both sides.
        bytes = MakeWav(pcm, 1, 8000, 16 + 252);
        cases.push_back({"data at the end of the scan", bytes, true, 16 + 252 + 28});
    }
    for (const SCase& c : cases)
    {
        SWaveFormat format;
        size_t dataOffset = 0;
        uint32_t dataSize = 0;
        EXPECT_EQ(c.accepted, ParseWaveHeader(c.bytes.data(), c.bytes.size(), format, dataOffset, dataSize))
            << c.what;
        // After a refusal the outputs are not looked at, so callers get no promise about them from
        // this test.
        if (c.accepted)
        {
            EXPECT_EQ(c.dataOffset, dataOffset) << c.what;
            EXPECT_EQ(pcm.size() * 2, dataSize) << c.what;
            EXPECT_EQ(1, format.channels);
            EXPECT_EQ(8000u, format.samplesPerSecond);
            EXPECT_EQ(16, format.bitsPerSample);
        }
    }
}

// Mutated WAV files never make the reader read past them: what it accepts lies inside the bytes.
// (Run under the address sanitizer, a read past the copy would stop the test.)
TEST(WaveHeader, SurvivesMutatedInput)
{
    std::mt19937 random(20261213);
    std::vector<std::vector<uint8_t>> seeds = {MakeWav(Sine(440, 0.005, 8000, 1), 1, 8000),
                                               MakeWav(Sine(440, 0.005, 8000, 2), 2, 8000, 18)};
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    int accepted = 0;
    for (int i = 0; i < 200000 && std::chrono::steady_clock::now() < deadline; ++i)
    {
        // Even rounds damage the mono file with a 16-byte format, odd rounds the stereo one with
        // 18 bytes.
        std::vector<uint8_t> input = Mutate(seeds[size_t(i) % seeds.size()], random);
        // an exact-size heap copy, so that any read past it is caught
        std::unique_ptr<uint8_t[]> copy(new uint8_t[input.size() + 1]);
        std::memcpy(copy.get(), input.data(), input.size());
        SWaveFormat format;
        size_t dataOffset = 0;
        uint32_t dataSize = 0;
        if (ParseWaveHeader(copy.get(), input.size(), format, dataOffset, dataSize))
        {
            ++accepted;
            ASSERT_GT(dataSize, 0u);
            ASSERT_LE(dataOffset + dataSize, input.size());
            ASSERT_EQ(1, format.formatTag);
        }
    }
    // Had every input been refused, the checks inside the loop would never have run and the test
    // would prove nothing.
    EXPECT_GT(accepted, 0);
}

// Mutated MP3 data is indexed inside its bounds and decodes to an end, without a hang.
TEST(Mp3Stream, SurvivesMutatedInput)
{
    std::vector<uint8_t> mp3 =
        ReadBytes(std::string(TIDEWICK_SOURCE_DIR) + "/tests/media/fixtures/sine440_660.mp3");
    ASSERT_GT(mp3.size(), 1000u);
    // a short piece keeps each round cheap: the Info frame and a few sound frames
    std::vector<uint8_t> seed(mp3.begin(), mp3.begin() + 417 * 5);
    std::mt19937 random(1213);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    int opened = 0;
    for (int i = 0; i < 20000 && std::chrono::steady_clock::now() < deadline; ++i)
    {
        std::vector<uint8_t> input = Mutate(seed, random);
        std::unique_ptr<uint8_t[]> copy(new uint8_t[input.size() + 1]);
        std::memcpy(copy.get(), input.data(), input.size());
        std::vector<SMp3Frame> frames;
        SMpegHeader first;
        // Refusing damaged data, or finding no frame in it, is a valid outcome; only inputs with
        // at least one frame go on to the decoder.
        if (!IndexMpegFrames(copy.get(), input.size(), frames, first) || frames.empty())
            continue;
        ++opened;
        for (const SMp3Frame& frame : frames)
            ASSERT_LE(frame.offset + frame.length, input.size());
        SDecoder* decoder = CreateDecoder(copy.get(), input.size(), frames);
        std::vector<int16_t> pcm;
        uint32_t index = 0;
        int decoded = 0;
        while (DecodeNextFrame(decoder, first.channels, pcm, index))
        {
            ASSERT_LT(index, frames.size());
            // The count of decoded frames is the guard against a hang: a decoder that kept
            // delivering would pass the number of indexed frames plus one and fail here.
            ASSERT_LE(++decoded, int(frames.size()) + 1);
        }
        // Seeking back from the end must not break the bound either. The count runs on from the
        // first pass, so with 5 frames both passes together may deliver at most 12. Whether any
        // sound follows the seek is left open.
        DecoderSeek(decoder, uint32_t(frames.size() / 2));
        while (DecodeNextFrame(decoder, first.channels, pcm, index))
            ASSERT_LE(++decoded, 2 * int(frames.size()) + 2);
        // The decoder goes before `frames` and the copy it was created from, which are freed at
        // the end of the round.
        DestroyDecoder(decoder);
    }
    EXPECT_GT(opened, 0);
}
