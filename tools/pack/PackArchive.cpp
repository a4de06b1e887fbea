// build, list and extract: media archives through our RAR writer and the RAR extraction library.
#include "tools/pack/Pack.h"

#include "app/SafeFile.h"
#include "platform/unrar/RarFormat.h"
#include "platform/unrar/RarWriter.h"
#include "platform/unrar/Unrar.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace
{

// What the library's callback needs: the password to hand out and where tested bytes go.
struct SSession
{
    // Stays empty when no password file was given; the callback then hands out an empty string.
    std::string password;
    // Not owned. Set just around a RAR_TEST call; while it is null, the callback drops the
    // unpacked data.
    std::vector<uint8_t>* bytes = nullptr;
    bool encryptedHeaders = false; // the archive hides its headers behind the password
};

// userData is the address of the SSession given to RARSetCallback. For data, param1 is the address
// and param2 the byte count; bytes are appended, because a member may arrive in several pieces.
// For a password, param1 is the library's buffer and param2 its size, which snprintf respects,
// ending zero included.
int SessionCallback(uint32_t message, intptr_t userData, intptr_t param1, intptr_t param2)
{
    SSession* session = reinterpret_cast<SSession*>(userData);
    if (message == RAR_MESSAGE_DATA && session->bytes)
    {
        const uint8_t* data = reinterpret_cast<const uint8_t*>(param1);
        session->bytes->insert(session->bytes->end(), data, data + param2);
    }
    else if (message == RAR_MESSAGE_NEED_PASSWORD && param2 > 0)
        std::snprintf(reinterpret_cast<char*>(param1), static_cast<size_t>(param2), "%s",
                      session->password.c_str());
    return 0;
}

// Returns string literals, so there is nothing to free. Codes without a text of their own share
// the default.
const char* ResultText(int32_t result)
{
    switch (result)
    {
        case RAR_NO_MEMORY:
            return "too large to unpack in memory";
        case RAR_BAD_DATA:
            return "damaged data, or a wrong password";
        case RAR_BAD_ARCHIVE:
            return "a multi-volume or malformed archive";
        case RAR_UNKNOWN_FORMAT:
            return "not a RAR archive";
        case RAR_OPEN_FAILED:
            return "cannot be opened";
        case RAR_UNSUPPORTED:
            return "not supported by this reader (solid RAR 4 or old encryption)";
        case RAR_MISSING_PASSWORD:
            return "encrypted, and no password was given (--password-file)";
        case RAR_BAD_PASSWORD:
            return "the password is wrong";
        default:
            return "unexpected result";
    }
}

// Opens an archive with the password of the arguments (if any). Null with a message on failure.
void* OpenArchive(const std::string& path, const SPackArguments& arguments, SSession& session)
{
    // The password is read first, so an unreadable password file ends here with its message
    // already printed and no handle to close.
    if (!arguments.passwordFile.empty() && !ReadPasswordFile(arguments.passwordFile, session.password))
        return nullptr;
    SRarOpenRequest request;
    request.archiveName = path.c_str();
    void* handle = RAROpenArchiveEx(&request);
    if (!handle)
    {
        PackError("%s: %s", path.c_str(), ResultText(static_cast<int32_t>(request.openResult)));
        return nullptr;
    }
    // Kept for WalkFailureText, which needs it after the request is gone.
    session.encryptedHeaders = (request.archiveFlags & RAR_ARCHIVE_ENCRYPTED_HEADERS) != 0;
    // The library keeps the address of the session, so the caller's object must outlive the
    // handle. The callback has to be in place before the first RARReadHeader, since encrypted
    // headers may already ask for the password there.
    RARSetCallback(handle, SessionCallback, reinterpret_cast<intptr_t>(&session));
    return handle;
}

// A member name that stays inside the output folder: relative, no "." or ".." parts, no empty parts.
bool IsSafeMemberName(const std::string& name)
{
    if (name.empty() || name[0] == '/')
        return false;
    size_t start = 0;
    // The <= gives a trailing slash one more round: for "a/" the second part starts at 2, the
    // size, comes out empty and is refused. For "a/b" the start moves from 0 to 2 to 4 and the
    // loop ends with the name accepted.
    while (start <= name.size())
    {
        size_t end = name.find('/', start);
        if (end == std::string::npos)
            end = name.size();
        std::string part = name.substr(start, end - start);
        if (part.empty() || part == "." || part == "..")
            return false;
        start = end + 1;
    }
    return true;
}

// Creates the folders of a relative path under root, refusing any part that exists as something
// other than a real folder (a link could lead outside root).
bool MakeFoldersUnder(const std::string& root, const std::string& relative)
{
    // Walks down one part at a time: root "out" with "a/b" checks or makes out/a, then out/a/b. An
    // empty relative path makes nothing and succeeds. Root itself is not checked, and folders made
    // before a failure stay.
    std::string path = root;
    size_t start = 0;
    while (start < relative.size())
    {
        size_t end = relative.find('/', start);
        if (end == std::string::npos)
            end = relative.size();
        path += "/" + relative.substr(start, end - start);
        struct stat status;
        // lstat looks at the link itself; stat would follow it and report the folder it points to.
        if (lstat(path.c_str(), &status) == 0)
        {
            if (!S_ISDIR(status.st_mode))
            {
                PackError("%s exists and is not a folder", path.c_str());
                return false;
            }
        }
        else if (mkdir(path.c_str(), 0755) != 0)
        {
            PackError("cannot create the folder %s: %s", path.c_str(), std::strerror(errno));
            return false;
        }
        start = end + 1;
    }
    return true;
}

// Why the header walk stopped.
const char* WalkFailureText(int32_t result, const SSession& session)
{
    // With encrypted headers a wrong password shows up as bad data, which the general text would
    // not explain. Whether a password was given decides between asking for one and calling it
    // wrong.
    if (result == RAR_BAD_DATA && session.encryptedHeaders)
        return session.password.empty()
                   ? "the headers are encrypted: a password is needed (--password-file)"
                   : "the headers are encrypted and the password is wrong (or the archive is "
                     "damaged)";
    return ResultText(result);
}

} // namespace

bool ReadPasswordFile(const std::string& path, std::string& password)
{
    std::vector<uint8_t> bytes;
    if (!ReadWholeFile(path, bytes, 1 << 16))
    {
        PackError("cannot read the password file %s", path.c_str());
        return false;
    }
    std::string text(bytes.begin(), bytes.end());
    // Cuts at the first CR or LF, so files with Windows line ends work: "abc\r\nnote" gives "abc".
    // Without a line end find_first_of returns npos and substr takes the whole text.
    password = text.substr(0, text.find_first_of("\r\n"));
    // A zero byte is refused because the password is later passed on as a C string, which would
    // end there.
    if (password.empty() || password.find('\0') != std::string::npos || password.size() > 127)
    {
        PackError("the password file %s must hold a password of 1 to 127 bytes on its first line",
                  path.c_str());
        // Leaves the caller with an empty string instead of a rejected password.
        password.clear();
        return false;
    }
    return true;
}

// Collects the names, reads the files, builds the archive image and writes it, in that order. File
// contents and image are in memory together, so the folder's size bounds what can be packed. An
// empty password yields an unencrypted archive.
int PackBuild(const SPackArguments& arguments)
{
    if (arguments.positional.size() != 2)
    {
        PackError("usage: build OUT.qpk DIR [--password-file FILE]");
        return 2;
    }
    const std::string& out = arguments.positional[0];
    const std::string& folder = arguments.positional[1];
    std::string password;
    if (!arguments.passwordFile.empty() && !ReadPasswordFile(arguments.passwordFile, password))
        return 1;
    std::error_code error;
    if (!fs::is_directory(folder, error))
    {
        PackError("%s is not a folder", folder.c_str());
        return 1;
    }
    // the archive being written (and its temporary file) may sit inside the folder: leave it out
    fs::path outPath = fs::weakly_canonical(out, error);
    std::vector<std::string> names;
    fs::recursive_directory_iterator walk(folder, fs::directory_options::none, error), end;
    // Both the constructor and increment report through error, so a folder that cannot be read
    // ends the loop and is reported below.
    for (; !error && walk != end; walk.increment(error))
    {
        // plain files only: links are not followed out of the folder
        fs::file_status status = walk->symlink_status(error);
        if (error)
            break;
        // Folders are passed over too, so an empty folder leaves no trace in the archive.
        if (status.type() != fs::file_type::regular)
            continue;
        // Compares resolved paths, because the same file can be spelled differently in OUT and in
        // the walk.
        fs::path canonical = fs::weakly_canonical(walk->path(), error);
        if (canonical == outPath || canonical == fs::path(outPath.string() + ".tmp"))
            continue;
        // Member names are relative to the folder and use forward slashes: media/snd/a.wav under
        // "media" becomes "snd/a.wav".
        names.push_back(fs::relative(walk->path(), folder, error).generic_string());
    }
    if (error)
    {
        PackError("cannot read the folder %s: %s", folder.c_str(), error.message().c_str());
        return 1;
    }
    if (names.empty())
    {
        PackError("%s holds no files", folder.c_str());
        return 1;
    }
    // The walk's order is unspecified; sorting gives the same member order on each run over the
    // same names.
    std::sort(names.begin(), names.end());
    std::vector<SRarWriteMember> members(names.size());
    for (size_t i = 0; i < names.size(); i++)
    {
        std::string path = folder + "/" + names[i];
        members[i].name = names[i];
        if (!ReadWholeFile(path, members[i].data))
        {
            PackError("cannot read %s", path.c_str());
            return 1;
        }
        struct stat status;
        // The archive takes a 32-bit time. Times outside 1 to 2147483647, or a failing stat, leave
        // the member's default and do not stop the build.
        if (stat(path.c_str(), &status) == 0 && status.st_mtime > 0 && status.st_mtime <= INT32_MAX)
            members[i].modifiedTime = static_cast<uint32_t>(status.st_mtime);
    }
    std::vector<uint8_t> image;
    if (!BuildRar5Archive(members, password, image))
    {
        PackError("cannot build the archive (a member name longer than 2048 bytes?)");
        return 1;
    }
    if (!WriteFileSafely(out, image))
    {
        PackError("cannot write %s", out.c_str());
        return 1;
    }
    std::printf("%s: %zu members, %zu bytes%s\n", out.c_str(), members.size(), image.size(),
                password.empty() ? ", not encrypted" : ", encrypted");
    return 0;
}

// Prints size, CRC and name per member. A member that fails its test is reported and left out, and
// the listing goes on with exit code 1; a failing header read ends the walk.
int PackList(const SPackArguments& arguments)
{
    if (arguments.positional.size() != 1)
    {
        PackError("usage: list ARCHIVE [--password-file FILE]");
        return 2;
    }
    const std::string& path = arguments.positional[0];
    SSession session;
    void* handle = OpenArchive(path, arguments, session);
    if (!handle)
        return 1;
    int exitCode = 0;
    SRarHeader header;
    int32_t result;
    // A RARProcessFile call must follow each header, with RAR_SKIP or RAR_TEST, to move on to the
    // next member. Each branch of the loop makes one.
    while ((result = RARReadHeader(handle, &header)) == RAR_SUCCESS)
    {
        // Joins the two 32-bit halves; a high half of 1 and a low half of 0 mean 4294967296 bytes.
        // The cast comes before the shift, which would otherwise be done in 32 bits.
        uint64_t size = (uint64_t(header.unpackedSizeHigh) << 32) | header.unpackedSize;
        if (header.flags & RAR_HEADER_DIRECTORY)
        {
            RARProcessFile(handle, RAR_SKIP, nullptr, nullptr);
            std::printf("%10llu %08x %s/\n", 0ull, 0u, header.fileName);
            continue;
        }
        uint32_t crc = header.fileCRC;
        if (header.flags & RAR_HEADER_CRC_KEYED)
        {
            // the stored value is keyed to the password: the plain CRC comes from the data
            std::vector<uint8_t> bytes;
            session.bytes = &bytes;
            int32_t tested = RARProcessFile(handle, RAR_TEST, nullptr, nullptr);
            // Reset at once, because the vector goes out of scope at the end of this block.
            session.bytes = nullptr;
            if (tested != RAR_SUCCESS)
            {
                PackError("%s: %s", header.fileName, ResultText(tested));
                exitCode = 1;
                continue;
            }
            crc = RarFormat::Crc32(bytes.data(), bytes.size());
        }
        else
            RARProcessFile(handle, RAR_SKIP, nullptr, nullptr);
        std::printf("%10llu %08x %s\n", static_cast<unsigned long long>(size), crc, header.fileName);
    }
    RARCloseArchive(handle);
    // Reaching the end of the archive is the normal way out; any other code means that the walk
    // broke off and the list is incomplete.
    if (result != RAR_END_ARCHIVE)
    {
        PackError("%s: %s", path.c_str(), WalkFailureText(result, session));
        return 1;
    }
    return exitCode;
}

// Works in two passes: the first tests the members into memory, the second writes them. The
// contents of the whole archive are therefore held in memory at once.
int PackExtract(const SPackArguments& arguments)
{
    if (arguments.positional.size() != 2)
    {
        PackError("usage: extract ARCHIVE OUTDIR [--password-file FILE]");
        return 2;
    }
    const std::string& path = arguments.positional[0];
    const std::string& outFolder = arguments.positional[1];
    SSession session;
    void* handle = OpenArchive(path, arguments, session);
    if (!handle)
        return 1;
    // every member is unpacked and checked before anything is written
    struct SUnpacked
    {
        std::string name;
        bool folder;
        std::vector<uint8_t> bytes;
    };
    std::vector<SUnpacked> unpacked;
    bool failed = false;
    SRarHeader header;
    int32_t result;
    while ((result = RARReadHeader(handle, &header)) == RAR_SUCCESS)
    {
        SUnpacked member;
        member.name = header.fileName;
        member.folder = (header.flags & RAR_HEADER_DIRECTORY) != 0;
        if (!IsSafeMemberName(member.name))
        {
            PackError("%s: refusing the member name \"%s\", which would leave the output folder",
                      path.c_str(), member.name.c_str());
            RARProcessFile(handle, RAR_SKIP, nullptr, nullptr);
            // Records the failure but keeps walking, so one run reports the problems of the other
            // members too.
            failed = true;
            continue;
        }
        session.bytes = &member.bytes;
        int32_t tested = RARProcessFile(handle, RAR_TEST, nullptr, nullptr);
        // Cleared before the member is moved into the list, so the callback is not left pointing
        // at a local object.
        session.bytes = nullptr;
        if (tested != RAR_SUCCESS)
        {
            PackError("%s: member %s: %s", path.c_str(), member.name.c_str(), ResultText(tested));
            failed = true;
            continue;
        }
        unpacked.push_back(std::move(member));
    }
    RARCloseArchive(handle);
    // A broken header walk also blocks the writing, even if the members read so far were good.
    if (result != RAR_END_ARCHIVE)
    {
        PackError("%s: %s", path.c_str(), WalkFailureText(result, session));
        failed = true;
    }
    if (failed)
    {
        PackError("nothing extracted");
        return 1;
    }
    std::error_code error;
    fs::create_directories(outFolder, error);
    // The test for a folder decides, not the error from create_directories, so an output folder
    // that already exists is fine.
    if (!fs::is_directory(outFolder, error))
    {
        PackError("cannot create the folder %s", outFolder.c_str());
        return 1;
    }
    // A failure in this pass returns at once and leaves the members already written in place.
    for (const SUnpacked& member : unpacked)
    {
        // A folder member is created under its full name, a file gets its parents: "a/b.wav" needs
        // "a", and "b.wav" has an empty parent and needs nothing.
        std::string parent =
            member.folder ? member.name : fs::path(member.name).parent_path().generic_string();
        if (!MakeFoldersUnder(outFolder, parent))
            return 1;
        if (member.folder)
            continue;
        // a link planted where a member goes would redirect the write
        std::string target = outFolder + "/" + member.name;
        struct stat status;
        // A missing target is the usual case and passes. An existing plain file is replaced, and
        // so is an earlier member of the same name.
        if (lstat(target.c_str(), &status) == 0 && !S_ISREG(status.st_mode))
        {
            PackError("%s exists and is not a plain file", target.c_str());
            return 1;
        }
        if (!WriteFileSafely(target, member.bytes))
        {
            PackError("cannot write %s", target.c_str());
            return 1;
        }
    }
    std::printf("%s: %zu members extracted to %s\n", path.c_str(), unpacked.size(), outFolder.c_str());
    return 0;
}
