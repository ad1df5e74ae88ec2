/*
 * Appends unit records to a text file, one per line, and searches them again as JSON. Writing goes
 * through a descriptor that Open keeps, while the searches read the file anew by its path and run
 * on FindNumberedLine, which skips what does not parse. One mutex guards both, so a search sees
 * whole appends of this object.
 */
#include "station/AuditLog.h"

#include "platform/WriteAll.h"
#include "platform/linux/UserFolders.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>

#include <nlohmann/json.hpp>

namespace {

// A missing key and a value that is no string both give empty text, so a foreign line cannot make
// a search throw.
std::string TextOf(const nlohmann::json& line, const char* key)
{
    const auto found = line.find(key);
    return found != line.end() && found->is_string() ? found->get<std::string>() : std::string();
}

}  // namespace

int AuditLog::Open(const std::string& path)
{
    std::lock_guard lock(m_lock);
    // Set before anything can fail: the searches go by the path, not by the descriptor.
    m_path = path;
    if (m_path.empty())
        return ENOENT;
    if (const std::size_t slash = path.rfind('/');
        slash != std::string::npos && slash > 0 && !MakeFolders(path.substr(0, slash)))
        return errno;
    // Looked up before open, because O_CREAT would make the file exist either way.
    struct stat before {};
    const bool existed = ::stat(path.c_str(), &before) == 0;
    FileDescriptor fd(::open(path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0644));
    if (!fd.IsOpen())
        return errno;
    // A new file must still be there after a power loss: its folder entry goes to disk too.
    if (!existed && (::fsync(fd.Get()) != 0 || !SyncFolderOf(path)))
        return errno;
    m_fd = std::move(fd);
    return 0;
}

bool AuditLog::Append(const std::string& line)
{
    std::lock_guard lock(m_lock);
    if (!m_fd.IsOpen()) {
        errno = EBADF;
        return false;
    }
    // After a torn line (a crash, a full disk) this one must not be glued to its end.
    const std::string text = (EndsWithLineFeed() ? "" : "\n") + line + "\n";
    return WriteAll(m_fd.Get(), {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}) &&
           ::fdatasync(m_fd.Get()) == 0;
}

bool AuditLog::EndsWithLineFeed() const
{
    struct stat status {};
    if (::fstat(m_fd.Get(), &status) != 0 || status.st_size == 0)
        return true;
    char last = '\n';
    // pread leaves the file position alone. A failed read counts as a line feed, so no empty line
    // is added on a guess.
    return ::pread(m_fd.Get(), &last, 1, status.st_size - 1) != 1 || last == '\n';
}

bool AuditLog::Records(const std::string& port, const std::string& start) const
{
    return FindLine(
        [&](const nlohmann::json& line) { return TextOf(line, "port") == port && TextOf(line, "start") == start; });
}

bool AuditLog::RecordsDone(const std::string& serial, const std::string& sha256) const
{
    return FindLine([&](const nlohmann::json& line) {
        return TextOf(line, "outcome") == "done" && TextOf(line, "serial") == serial &&
               TextOf(line, "sha256") == sha256;
    });
}

bool AuditLog::FindLine(const std::function<bool(const nlohmann::json&)>& visit) const
{
    return FindNumberedLine([&visit](const nlohmann::json& line, std::size_t) { return visit(line); });
}

bool AuditLog::FindNumberedLine(const std::function<bool(const nlohmann::json&, std::size_t number)>& visit) const
{
    // Held while visit runs, so visit must not call this log again: the mutex is not recursive.
    std::lock_guard lock(m_lock);
    std::ifstream file(m_path);
    std::size_t number = 0;
    for (std::string text; std::getline(file, text);) {
        ++number;
        // With exceptions off, a torn line gives a discarded value, for which is_object() is
        // false.
        const nlohmann::json line = nlohmann::json::parse(text, nullptr, false);
        if (line.is_object() && visit(line, number))
            return true;
    }
    return false;
}
