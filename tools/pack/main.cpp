// tidewick-pack: the media pack tool. It builds the password-protected media archive from a folder
// (a RAR 5 archive, members stored, data and headers encrypted with AES-256), lists and extracts any
// RAR archive the game can read, and packs a folder of pictures into one texture-pack atlas with its
// ".tid" index.
#include "tools/pack/Pack.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace
{

// Turns the command line into a call of one pack command. main gathers the options and the
// remaining words into one SPackArguments, in whatever order they follow the command word, and
// only then compares that word with the four commands it knows and returns the chosen function's
// result as the exit code. A command line that main cannot understand ends with exit code 2 and a
// message sent through PackError to standard error.
const char* kHelp =
    "usage: tidewick-pack COMMAND ARGS...\n"
    "\n"
    "  build OUT.qpk DIR [--password-file FILE]\n"
    "      Writes a RAR 5 archive of every file under DIR (names relative to DIR, \"/\" between\n"
    "      folders), stored without compression. With a password file the member data and all\n"
    "      headers are encrypted with AES-256 under that password, with one random salt per\n"
    "      archive; without one the archive is in clear text.\n"
    "  list ARCHIVE [--password-file FILE]\n"
    "      One line per member: size in bytes, CRC-32 in hex, name (folders end with \"/\").\n"
    "  extract ARCHIVE OUTDIR [--password-file FILE]\n"
    "      Unpacks every member into OUTDIR after checking all of them; a member that fails its\n"
    "      check, or whose name would leave OUTDIR, fails the whole extraction and nothing is\n"
    "      written.\n"
    "  texpack OUT.tid DIR [--picture NAME.png]\n"
    "      Packs the pictures in DIR (.png .tga .bmp .jpg) into one atlas picture with sides that\n"
    "      are powers of two, beside OUT.tid (named after it with \".png\" unless --picture names\n"
    "      it), and writes the index OUT.tid: one line per picture,\n"
    "        ENTRY PICTURE LEFT TOP RIGHT BOTTOM U0 V0 U1 V1 ROTATED\n"
    "      (right and bottom exclusive, U/V the region in 0..1 atlas units, ROTATED 1 when the\n"
    "      region holds the picture turned a quarter clockwise, shown upright by a 270 degree turn).\n"
    "\n"
    "The password is read from the first line of the password file, never from the command line.\n"
    "Every file is replaced whole: a failed command leaves nothing half-written.\n";

} // namespace

// The line end is added here, so callers pass the message without one. The arguments must match
// the printf-style format; a std::string goes in through c_str().
void PackError(const char* format, ...)
{
    std::fputs("tidewick-pack: ", stderr);
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
    std::fputc('\n', stderr);
}

int main(int argc, char** argv)
{
    // argc is tested first, so argv[1] is not compared when no command was given. That case prints
    // the help to standard error and returns 2, while help that was asked for goes to standard
    // output with 0.
    if (argc < 2 || !std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h") ||
        !std::strcmp(argv[1], "help"))
    {
        std::fputs(kHelp, argc < 2 ? stderr : stdout);
        return argc < 2 ? 2 : 0;
    }
    SPackArguments arguments;
    for (int i = 2; i < argc; i++)
    {
        std::string word = argv[i];
        if (word == "--help" || word == "-h")
        {
            std::fputs(kHelp, stdout);
            return 0;
        }
        // The next word is taken as the value whatever it looks like, so "--picture --help" names
        // a picture. A repeated option keeps its last value.
        if (word == "--password-file" || word == "--picture")
        {
            if (i + 1 >= argc)
            {
                PackError("%s needs a value", word.c_str());
                return 2;
            }
            (word == "--password-file" ? arguments.passwordFile : arguments.pictureName) = argv[++i];
            continue;
        }
        // Tested before the general "--" check to give its own message, which leaves out the word
        // itself, so a password typed here is not repeated on the screen.
        if (word == "--password" || word.rfind("--password=", 0) == 0)
        {
            PackError("passwords are not taken on the command line: use --password-file FILE");
            return 2;
        }
        // A word with a single dash, such as "-x", passes as a positional argument.
        if (word.size() > 1 && word[0] == '-' && word[1] == '-')
        {
            PackError("unknown option \"%s\" (try --help)", word.c_str());
            return 2;
        }
        arguments.positional.push_back(word);
    }
    std::string command = argv[1];
    if (command == "build")
        return PackBuild(arguments);
    if (command == "list")
        return PackList(arguments);
    if (command == "extract")
        return PackExtract(arguments);
    if (command == "texpack")
        return PackTexture(arguments);
    PackError("unknown command \"%s\" (try --help)", command.c_str());
    return 2;
}
