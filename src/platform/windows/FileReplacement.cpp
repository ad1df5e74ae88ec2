/*
 * Supplies the file-system steps for replacing a file by way of a temporary one beside it:
 * classify the destination, create the temporary exclusively, flush it, then move it over the old
 * name. The steps share no state except the counter behind the temporary names.
 */
#include "platform/FileReplacement.h"

#include "platform/ReplacingFile.h"
#include "platform/windows/WindowsErrors.h"

#include <windows.h>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <cstdio>

namespace {

constexpr int kNameAttempts = 100;

// "<destination>.<process>-<tick>-<n>": unique enough with the exclusive create below.
std::string TemporaryName(const std::string& destination, int attempt)
{
    // The counter goes up with each call and the attempt is added on top: from a fresh counter,
    // attempts 0, 1 and 2 of one caller give 0, 2 and 4.
    static std::atomic<unsigned> counter{0};
    char suffix[64];
    std::snprintf(suffix, sizeof suffix, ".%lx-%llx-%x", static_cast<unsigned long>(::GetCurrentProcessId()),
                  static_cast<unsigned long long>(::GetTickCount64()), counter++ + static_cast<unsigned>(attempt));
    return destination + suffix;
}

}  // namespace

namespace file_replacement {

Kind KindOf(const std::string& path)
{
    struct _stat64 existing {};
    // Any failure of the query counts as Missing, not only an absent file.
    if (::_stat64(path.c_str(), &existing) != 0)
        return Kind::Missing;
    switch (existing.st_mode & _S_IFMT) {
    case _S_IFREG: return Kind::Regular;
    case _S_IFDIR: return Kind::Folder;
    default: return Kind::Other;
    }
}

std::string FollowLink(const std::string& path)
{
    // The path comes back as given; no link is resolved here.
    return path;
}

int CreateTemporary(const std::string& destination, std::string& temporary)
{
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        std::string name = TemporaryName(destination, attempt);
        // Binary mode: the bytes go to the disk exactly as given.
        const int fd =
            ::_open(name.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
        if (fd >= 0) {
            temporary = std::move(name);
            return fd;
        }
        // Only a name already taken is worth another try: a missing folder or denied access would
        // fail again under the next name.
        if (errno != EEXIST)
            return -1;
    }
    errno = EEXIST;
    return -1;
}

// Windows keeps no permission bits to carry over: the file takes the folder's access rules.
bool Flush(int fd, mode_t)
{
    return ::_commit(fd) == 0;
}

bool RenameOver(const std::string& from, const std::string& to)
{
    // Without MOVEFILE_COPY_ALLOWED a move to another volume fails; a temporary beside the
    // destination keeps both names on one volume.
    if (::MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return true;
    SetErrnoFromLastError();
    return false;
}

void Remove(const std::string& path)
{
    ::_unlink(path.c_str());
}

}  // namespace file_replacement

mode_t ReplacementMode(const std::string&)
{
    return 0666;
}
