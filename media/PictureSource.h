// The picture source of the 2D drivers' picture loader: turns a picture name into the bytes of the
// picture file, taken from a member of the password archive ("data.qpk::Card-1.png"), an item of a
// zip archive ("pictures.zip::Card-1.png") or a loose file ("Card-1.png"). Decoding the bytes is the
// loader's business.
//
// Called by the presentation's image loader for the DirectDraw drivers (video drivers 2 and 3) on
// the game thread. Nothing is logged here: the loader reports a picture it could not get.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// The largest picture file read from disk or unpacked from a zip archive.
const size_t kMaxPictureBytes = size_t(64) << 20;

// Reads the picture named `name` into `bytes`:
// - "<archive>::<member>" with an archive ending in ".qpk" (or ".QPK"): the member of that RAR
//   archive, found by member extraction (a stored name that equals the request over the stored
//   name's length, case aside), read with `password`;
// - "<archive>::<member>" with an archive ending in ".zip" (or ".ZIP"): the first item in archive
//   order whose name begins with the member name (compared over the member name's length, case
//   aside; folder entries are passed over), read with `password`;
// - a name without "::": the file itself.
// `password` may be null or empty. False (and `bytes` empty) when the archive suffix is neither,
// the archive or file cannot be read, no member matches, or the member fails to unpack (wrong
// password, damaged data, failed check, too large).
bool ReadPictureBytes(const char* name, const char* password, std::vector<uint8_t>& bytes);

// False for picture bytes that must not reach the engine's image loaders, which trust what a file
// says of itself:
// - a JPEG stream (it begins FF D8) whose marker segments run past its end, or that has no
//   end-of-image marker to stop the decoder (the loader would read beyond the bytes), or wider
//   than 16,383 pixels (the loader keeps a row's length in bytes, 3 or 4 a pixel, in 16 bits: a
//   wider picture's rows overrun the buffer it sized with the cut-down length);
// - a TGA picture (named ".tga", or carrying the TGA footer) of a kind the loader takes (types 1,
//   2, 3 and run-length 10) whose size is absurd, whose pixel depth is not 8, 16, 24 or 32 bits,
//   whose pixels or run-length packets do not fit in the file or the picture, or whose colour
//   indices point past its colour map (the loader would write or read beyond its buffers).
// - a BMP whose header does not match its bytes (data offset, rows, palette indices), or that is
//   run-length coded (the loader would read or write beyond its buffers);
// - a JPEG, PNG, TGA or BMP that claims more than 64 MiB of pixels (the loader would ask for it);
// - fewer than 26 bytes (the loaders that guess a picture's kind read a footer of that size from
//   its end, before its start when it is shorter).
// - bytes that are none of JPEG, PNG, TGA and BMP (the engine's other loaders, which guess a
//   picture's kind from its first bytes, are never given any).
// PNG's own library refuses other damage. `name` is the picture's file name.
bool PictureBytesAreSafe(const char* name, const uint8_t* data, size_t size);
