/*
 * Sends SCSI commands to a drive's volume through the storage driver. Open normalises the drive
 * name, opens the volume and asks the adapter once for its alignment mask; Transfer then checks
 * each command's buffer against that mask and hands the driver either the buffer itself or an
 * aligned copy. PassThroughRequest's functions build the request and judge its outcome, and
 * Transfer writes residual and status back into the command.
 */
#include "platform/windows/PassThroughTransport.h"

#include "platform/windows/PassThroughRequest.h"
#include "platform/windows/WindowsErrors.h"


#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// What the adapter asks of a data buffer's address: its alignment mask (0 for bytes, 1 for words,
// 3 for double words...). Adapters that cannot say take any address.
unsigned long QueryAlignmentMask(HANDLE volume)
{
    IO_SCSI_CAPABILITIES capabilities{};
    DWORD returned = 0;
    if (!::DeviceIoControl(volume, IOCTL_SCSI_GET_CAPABILITIES, nullptr, 0, &capabilities, sizeof capabilities,
                           &returned, nullptr))
        return 0;
    return capabilities.AlignmentMask;
}

// A buffer of `size` bytes whose start meets the alignment mask.
class AlignedBuffer {
public:
    AlignedBuffer(std::size_t size, unsigned long mask) : m_storage(size + mask)
    {
        const auto address = reinterpret_cast<std::uintptr_t>(m_storage.data());
        // Rounds the address up to a multiple of mask + 1: with mask 3 and address 0x1002, 0x1005
        // & ~3 is 0x1004, so the data starts 2 bytes in. The extra `mask` bytes of storage make
        // room for that shift. The mask must be one less than a power of two.
        m_data = m_storage.data() + (((address + mask) & ~static_cast<std::uintptr_t>(mask)) - address);
    }
    [[nodiscard]] std::uint8_t* Data() { return m_data; }

private:
    std::vector<std::uint8_t> m_storage;
    // Points into m_storage, so it holds only as long as that vector keeps its buffer.
    std::uint8_t* m_data = nullptr;
};

}  // namespace

std::string DriveName(const std::string& text)
{
    std::string rest = text;
    if (rest.rfind("\\\\.\\", 0) == 0)
        rest.erase(0, 4);
    if (rest.size() == 3 && rest[2] == '\\')
        rest.pop_back();
    // The cast keeps a character above 0x7F from reaching isalpha as a negative value, for which
    // its behaviour is undefined.
    if (rest.size() != 2 || rest[1] != ':' || !std::isalpha(static_cast<unsigned char>(rest[0])))
        return {};
    return std::string(1, static_cast<char>(std::toupper(static_cast<unsigned char>(rest[0])))) + ":";
}

std::shared_ptr<PassThroughTransport> PassThroughTransport::Open(const std::string& drive)
{
    const std::string name = DriveName(drive);
    if (name.empty()) {
        errno = ENOENT;
        return nullptr;
    }
    // Without a trailing backslash the path names the volume itself; with one it would name the
    // root folder of its file system.
    const std::string path = "\\\\.\\" + name;
    WinHandle volume(::CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                   nullptr, OPEN_EXISTING, 0, nullptr));
    if (!volume.IsOpen()) {
        SetErrnoFromLastError();
        return nullptr;
    }
    const unsigned long mask = QueryAlignmentMask(volume.Get());
    return std::make_shared<PassThroughTransport>(std::move(volume), name, mask);
}

PassThroughTransport::PassThroughTransport(WinHandle volume, std::string drive, unsigned long alignmentMask)
    : m_volume(std::move(volume)), m_drive(std::move(drive)), m_alignmentMask(alignmentMask)
{
}

int PassThroughTransport::NativeHandle() const
{
    // Handles are small numbers that fit: the trace line shows it as it always did.
    return static_cast<int>(reinterpret_cast<std::intptr_t>(m_volume.Get()));
}

bool PassThroughTransport::Transfer(BootCommand& command)
{
    // A mask of 0 makes every address count as aligned; the copy below is then created empty and
    // not used.
    const bool aligned = (reinterpret_cast<std::uintptr_t>(command.buffer) & m_alignmentMask) == 0;
    AlignedBuffer copy(aligned ? 0 : command.transferLength, aligned ? 0 : m_alignmentMask);
    std::uint8_t* data = aligned ? command.buffer : copy.Data();
    if (!aligned && !command.dataIn)
        std::memcpy(data, command.buffer, command.transferLength);

    PassThroughRequest request = BuildPassThroughRequest(command, data);
    DWORD returned = 0;
    const BOOL result = ::DeviceIoControl(m_volume.Get(), IOCTL_SCSI_PASS_THROUGH_DIRECT, &request, sizeof request,
                                          &request, sizeof request, &returned, nullptr);
    // Read at once, before another system call can replace the code.
    const DWORD error = result ? ERROR_SUCCESS : ::GetLastError();
    const bool complete = IsPassThroughComplete(result, error, request);
    // A failed call leaves no residual and a good status in the command: the false return and
    // errno carry the failure, not these fields.
    command.residual = complete ? PassThroughResidual(request, command.transferLength) : 0;
    command.scsiStatus = complete ? request.header.ScsiStatus : kScsiGood;
    // Only the bytes that arrived go back: with 512 asked for and a residual of 12, the last 12
    // bytes of the caller's buffer stay as they were.
    if (complete && !aligned && command.dataIn)
        std::memcpy(command.buffer, data, command.transferLength - command.residual);
    return complete;
}
