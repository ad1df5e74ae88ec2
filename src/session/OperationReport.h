#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

// What an operation has to tell beyond how it ended: the failures it reported and went on after
// (warnings: the read-back still decides), what it changed in the flash, the text of the failure
// that stopped it, the bytes it wrote and verified, and the firmware it found installed. The
// operations fill it from their thread; the front end reads it once the operation has ended.
class OperationReport {
public:
    struct Facts {
        std::vector<std::string> warnings;
        std::vector<std::string> written;  // what changed in the flash, in order ("the code image")
        std::vector<std::string> readBack;  // what of that read back as written
        std::string failure;  // the first failure that ended a step
        std::int64_t verifiedBytes = 0;
        std::string installedBefore;  // the installed firmware's name, as the record held it
        // What the operations read and showed on the way: the firmware's name as the version read
        // last showed it, the chip's name, the record's first bytes in hexadecimal, and the serial
        // number the next transmitter gets after a burn.
        std::string installed;
        std::string chip;
        std::string identityHex;
        std::string nextSerial;
    };

    // A new operation starts: forget the last one. What the connection found (the chip) stays.
    void Clear();
    void AddWarning(std::string text);
    // Notes once that this part of the flash has been changed (erased or written).
    void AddWritten(std::string what);
    // Notes once that this part read back from the flash as it was written.
    void AddReadBack(std::string what);
    // Keeps the first failure only: what came after it followed from it.
    void SetFailure(std::string text);
    void AddVerifiedBytes(std::int64_t count);
    void SetInstalledBefore(std::string name);
    void SetInstalled(std::string name);
    void SetChip(std::string name);
    void SetIdentityHex(std::string text);
    void SetNextSerial(std::string number);

    [[nodiscard]] Facts Get() const;

private:
    mutable std::mutex m_lock;
    Facts m_facts;
};
