/*
 * Keeps a one-line note with the full path of the latest recording, in the user's state folder,
 * for a later run to read.
 */
#include "cli/LastRecording.h"

#include "platform/ReplacingFile.h"
#include "platform/linux/UserFolders.h"

#include <filesystem>
#include <fstream>

std::string LastRecordingNotePath()
{
    const std::string state = XdgFolder("XDG_STATE_HOME", ".local/state");
    return state.empty() ? std::string() : state + "/vedarer-ovov/last-recording";
}

bool RememberLastRecording(const std::string& path)
{
    const std::string note = LastRecordingNotePath();
    std::error_code error;
    // Made absolute because the reader may start in another folder.
    const std::string full = std::filesystem::absolute(path, error).string();
    if (note.empty() || error || !MakeFolders(std::filesystem::path(note).parent_path().string()))
        return false;
    ReplacingFile file;
    const std::string line = full + "\n";
    // Commit is reached only after Create and Write succeed; mode 0600 leaves the note to its
    // owner.
    return file.Create(note) == 0 && file.Write({reinterpret_cast<const std::uint8_t*>(line.data()), line.size()}) &&
           file.Commit(0600);
}

std::string LastRecording()
{
    const std::string note = LastRecordingNotePath();
    if (note.empty())
        return {};
    std::ifstream in(note);
    std::string path;
    // A missing note leaves path empty.
    std::getline(in, path);
    return path;
}
