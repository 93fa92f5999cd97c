/*
 * Writes a whole byte string to one of three kinds of target: standard output for "-", an existing
 * path that is not a regular file, or a regular file. The first two are written in place. The last
 * goes to a temporary file that is renamed over the target only once complete, so a failed write
 * leaves the old contents standing.
 */
#include "tools/velorin-score/whole_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// An error of 0 is reported as EIO, so the reason never reads as success. A long text is cut to
// fit the array.
int fail(std::array<char, fileReasonSize>* why, const char* target, int error)
{
    std::snprintf(why->data(), why->size(), "%s: %s", target, std::strerror(error != 0 ? error : EIO));
    return 0;
}

// A short write without an error is a full device too.
int writeAll(int fd, const std::string& bytes)
{
    std::size_t done = 0;
    // write may take only part of the bytes, so the loop goes on from done; an interrupted call is
    // simply repeated.
    while (done < bytes.size()) {
        const ssize_t written = write(fd, bytes.data() + done, bytes.size() - done);
        if (written < 0 && errno == EINTR) continue;
        if (written < 0) return errno;
        if (written == 0) return ENOSPC;
        done += static_cast<std::size_t>(written);
    }
    return 0;
}

int writeDirectly(const char* target, int fd, const std::string& bytes, std::array<char, fileReasonSize>* why)
{
    const int error = writeAll(fd, bytes);
    // A terminal or pipe cannot be synced; a device that can and fails
    // (a full disk behind a device file) says so here.
    const int synced = fsync(fd) == 0 || errno == EINVAL || errno == EROFS ? 0 : errno;
    if (error != 0) return fail(why, target, error);
    if (synced != 0) return fail(why, target, synced);
    return 1;
}

mode_t newFileMode()
{
    // The mask can only be read by setting it, so it is put back at once. A mask of 022 gives mode
    // 0644.
    const mode_t mask = umask(0);
    umask(mask);
    return static_cast<mode_t>(0666 & ~mask);
}

}  // namespace

int writeWholeFile(const char* target, const std::string& bytes, std::array<char, fileReasonSize>* why)
{
    if (std::strcmp(target, "-") == 0) {
        const int written = writeDirectly("standard output", STDOUT_FILENO, bytes, why);
        return written;
    }
    struct stat existing {};
    // lstat does not follow links, so a symbolic link counts as not regular: it is written through
    // and stays a link.
    if (lstat(target, &existing) == 0 && !S_ISREG(existing.st_mode)) {
        const int fd = open(target, O_WRONLY | O_TRUNC | O_CLOEXEC);
        if (fd < 0) return fail(why, target, errno);
        const int written = writeDirectly(target, fd, bytes, why);
        if (close(fd) != 0 && written != 0) return fail(why, target, errno);
        return written;
    }
    // The temporary file lies beside the target because rename cannot cross file systems.
    std::string temporary = std::string(target) + ".XXXXXX";
    const int fd = mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) return fail(why, target, errno);
    int error = writeAll(fd, bytes);
    // mkostemp creates the file as 0600, so the usual mode for a new file is set here.
    if (error == 0 && fchmod(fd, newFileMode()) != 0) error = errno;
    if (error == 0 && fsync(fd) != 0) error = errno;
    // The descriptor is closed even after an error, but the first error is the one reported.
    if (close(fd) != 0 && error == 0) error = errno;
    if (error == 0 && rename(temporary.c_str(), target) != 0) error = errno;
    if (error == 0) return 1;
    unlink(temporary.c_str());
    return fail(why, target, error);
}
