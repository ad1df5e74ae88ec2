/*
 * Opens files for reading and words the reason when that fails; the caller reads errno straight
 * after a closed result.
 */
#include "ReadableFile.h"

#include "SystemErrorText.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

FileDescriptor OpenReadable(const std::string& path)
{
    FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (!file.IsOpen())
        return file;
    struct stat status {};
    if (::fstat(file.Get(), &status) == 0 && S_ISDIR(status.st_mode)) {
        file.Reset();
        // Set after the reset, since closing a descriptor may itself change errno.
        errno = EISDIR;
    }
    return file;
}

std::string OpenFailureText(int errorCode)
{
    constexpr std::size_t kMaxLength = 255;
    std::string text = SystemErrorText(errorCode);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    if (text.size() > kMaxLength)
        text.resize(kMaxLength);
    return text;
}
