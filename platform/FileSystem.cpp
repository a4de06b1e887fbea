/*
 * Wraps POSIX file calls as stateless functions that mostly return 0 or an errno value, so callers
 * need not read errno themselves. Both durable writers push their bytes through one shared write
 * loop and flush before reporting success; replacing goes by way of a sibling temporary file,
 * appending works on the file itself. Reads either copy the content out or map it, and a mapping
 * must be handed back to UnmapFile.
 */
#include "platform/FileSystem.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace FileSystem
{

namespace
{

// Writes all of `size` bytes: 0, or the errno (EIO when the disk takes nothing); `written` counts
// the bytes that went in.
int WriteAll(int fd, const void* data, size_t size, size_t& written)
{
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    written = 0;
    while (written < size)
    {
        // One call may take only part of the data: with size 10 and 4 bytes taken, the next call
        // starts at bytes + 4 with 6 left.
        ssize_t n = write(fd, bytes + written, size - written);
        if (n < 0 && errno == EINTR)
            continue;
        // A write that returns 0 sets no errno, so EIO stands in for it; going round again could
        // loop forever.
        if (n <= 0)
            return n < 0 ? errno : EIO;
        written += static_cast<size_t>(n);
    }
    return 0;
}

// The folder that holds `path`: "." for a bare name, "/" for a file at the root.
std::string FolderOf(const std::string& path)
{
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    // For "/a.dat" the slash is at 0 and substr would give an empty name, hence the special case;
    // "saves/a.dat" gives "saves".
    return slash == 0 ? "/" : path.substr(0, slash);
}

} // namespace

int ReplaceFileDurably(const std::string& path, const void* data, size_t size,
                       void (*beforeRename)(const std::string& temporary, const std::string& path))
{
    // The temporary sits beside the target because rename cannot cross file systems.
    std::string temporary = path + ".tmp";
    // a temporary left by a power cut would keep its own mode through O_TRUNC
    unlink(temporary.c_str());
    int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return errno;
    // The replacement keeps the old file's mode from the moment it appears under the old name.
    struct stat old
    {
    };
    // fchmod is not subject to the umask, unlike the mode given to open. The mask 07777 drops the
    // file type bits from st_mode. When stat fails, the mode from open stays.
    if (stat(path.c_str(), &old) == 0 && fchmod(fd, old.st_mode & 07777) != 0)
    {
        // Saved first, since close and unlink may overwrite errno.
        int error = errno;
        close(fd);
        unlink(temporary.c_str());
        return error;
    }
    size_t written = 0;
    if (int error = WriteAll(fd, data, size, written))
    {
        close(fd);
        unlink(temporary.c_str());
        return error;
    }
    // Must come before the rename; otherwise a power cut could leave the new name on content that
    // never reached the disk.
    if (fsync(fd) != 0)
    {
        int error = errno;
        close(fd);
        unlink(temporary.c_str());
        return error;
    }
    // After a failed close the descriptor is not closed again: Linux has already released it, and
    // the number may belong to another open file.
    if (close(fd) != 0)
    {
        int error = errno;
        unlink(temporary.c_str());
        return error;
    }
    // At this point the temporary is complete and closed, and `path` still names the old file, if
    // there was one.
    if (beforeRename)
        beforeRename(temporary, path);
    if (rename(temporary.c_str(), path.c_str()) != 0)
    {
        int error = errno;
        unlink(temporary.c_str());
        return error;
    }
    // The rename itself reaches the disk when the folder is flushed.
    int folder = open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // The new content is already in place under `path`, so a folder that cannot be opened does not
    // turn the result into an error.
    if (folder >= 0)
    {
        fsync(folder);
        close(folder);
    }
    return 0;
}

int AppendFileDurably(const std::string& path, const void* data, size_t size, size_t* written)
{
    size_t wrote = 0;
    // Set before the open, so a failed open reports 0 bytes.
    if (written)
        *written = 0;
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0)
        return errno;
    // If the disk fills after 60 of 100 bytes, this gives ENOSPC and `wrote` is 60.
    int error = WriteAll(fd, data, size, wrote);
    if (written)
        *written = wrote;
    if (!error && fsync(fd) != 0)
        error = errno;
    // The descriptor is closed whatever happened before, but an earlier error takes precedence
    // over one from close.
    if (close(fd) != 0 && !error)
        error = errno;
    return error;
}

int ReadFile(const std::string& path, std::vector<uint8_t>& bytes, size_t maxBytes)
{
    bytes.clear();
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    int result = 0;
    uint8_t buffer[65536];
    for (;;)
    {
        ssize_t n = read(fd, buffer, sizeof(buffer));
        if (n < 0)
        {
            if (errno == EINTR)
                continue;
            result = errno;
            break;
        }
        if (n == 0)
            break;
        // Checked before the insert, so `bytes` never grows past the limit; a file of exactly
        // maxBytes is accepted.
        if (bytes.size() + size_t(n) > maxBytes)
        {
            result = EFBIG;
            break;
        }
        bytes.insert(bytes.end(), buffer, buffer + n);
    }
    close(fd);
    if (result != 0)
        bytes.clear();
    return result;
}

int RenameNoReplace(const std::string& from, const std::string& to)
{
    // The kernel checks the target and renames in one step, so no other process can take the name
    // in between.
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    int error = errno;
    // These two can mean that the flag or the call is unsupported, so the fallbacks are tried; any
    // other error is final.
    if (error != EINVAL && error != ENOSYS)
        return error;
    // A file system without the flag. A hard link never replaces anything either.
    if (link(from.c_str(), to.c_str()) == 0)
    {
        unlink(from.c_str());
        return 0;
    }
    if (errno == EEXIST)
        return EEXIST;
    // Folders, and file systems without hard links: look first, then rename.
    struct stat taken
    {
    };
    // lstat does not follow links, so even a dangling symbolic link counts as a taken name.
    if (lstat(to.c_str(), &taken) == 0)
        return EEXIST;
    return rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

int ResolvePath(const std::string& path, std::string& resolved)
{
    // Given a null buffer, realpath allocates the result with malloc, which is why it is freed
    // below.
    char* real = realpath(path.c_str(), nullptr);
    if (!real)
        return errno;
    resolved = real;
    std::free(real);
    return 0;
}

int MakeFolder(const std::string& path)
{
    // Parents are not created: a missing one gives ENOENT.
    if (mkdir(path.c_str(), 0755) == 0 || errno == EEXIST)
        return 0;
    return errno;
}

std::string CurrentFolder()
{
    char buffer[4096];
    // A path that does not fit the buffer makes getcwd fail and gives the empty text.
    return getcwd(buffer, sizeof(buffer)) ? std::string(buffer) : std::string();
}

long RegularFileSize(const std::string& path)
{
    struct stat info
    {
    };
    if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return -1;
    return long(info.st_size);
}

bool StampFile(const std::string& path, SFileStamp& stamp)
{
    struct stat info
    {
    };
    if (stat(path.c_str(), &info) != 0)
        return false;
    // ReplaceFileDurably changes the inode even when size and time match, because the old and the
    // temporary file exist side by side until the rename.
    stamp.device = uint64_t(info.st_dev);
    stamp.inode = uint64_t(info.st_ino);
    stamp.size = int64_t(info.st_size);
    stamp.modifiedSeconds = int64_t(info.st_mtim.tv_sec);
    stamp.modifiedNanoseconds = int64_t(info.st_mtim.tv_nsec);
    return true;
}

EFileView MapFile(const std::string& path, SFileView& view)
{
    // Overwrites the view without unmapping, so an earlier mapping must be released first. Every
    // failure below leaves it empty.
    view = SFileView();
    int file = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (file < 0)
        return FILE_VIEW_NOT_OPENED;
    struct stat info
    {
    };
    // an empty file cannot be mapped
    if (fstat(file, &info) != 0 || info.st_size <= 0)
    {
        close(file);
        return FILE_VIEW_EMPTY;
    }
    void* mapped = mmap(nullptr, size_t(info.st_size), PROT_READ, MAP_PRIVATE, file, 0);
    // The mapping stays valid after the descriptor is closed.
    close(file);
    if (mapped == MAP_FAILED)
        return FILE_VIEW_NOT_MAPPED;
    view.data = mapped;
    view.size = size_t(info.st_size);
    return FILE_VIEW_OK;
}

void UnmapFile(SFileView& view)
{
    if (view.data)
        munmap(const_cast<void*>(view.data), view.size);
    // Emptying the view makes a second call do nothing.
    view = SFileView();
}

} // namespace FileSystem
