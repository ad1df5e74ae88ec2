#pragma once

#include "ops/UpgradePlan.h"

#include <cstdint>
#include <optional>
#include <string>

// The checks of what the operations other than the upgrade are given (the upgrade has its own,
// CheckUpgradeRequest), made before the transmitter is asked anything. Each gives the refusal,
// with its text and how a run refused for it ends, or nothing when the input may be used.

// What an operation other than the upgrade runs, once its inputs were checked: what it reads
// from or writes to, and how much. The operations take nothing else from their front end.
struct SramPlan {
    std::string image;  // the program loaded into SRAM and started
};
struct DumpPlan {
    std::string file;  // where the flash's first bytes go
    std::int64_t size = 0;  // how many, from 1 to the flash's size (the operation refuses others)
};
struct WriteIdPlan {
    bool checkId = true;
    std::string imageName;  // the image's file name: the version the check reads
    std::string idText;  // what the record gets, at most what fits it
};

// An image to download into SRAM: a regular file, not empty, at most kLargestSramImage bytes.
std::optional<PlanRefusal> CheckSramImage(const std::string& path);

// A dump: the file it goes to (not a folder; an existing one only when it may be replaced, in a
// folder that exists) and its size in bytes (from 1 to the flash's size).
struct DumpRequest {
    std::string file;
    std::optional<std::int64_t> size;  // none: the size text was no number of bytes
    std::string sizeText;  // as given, for the refusal's text
    bool replace = false;
};
std::optional<PlanRefusal> CheckDumpRequest(const DumpRequest& request);

// A rewrite of the identity record on its own: the image's name (the version the check reads) and
// the text the record gets, which must fit it.
std::optional<PlanRefusal> CheckWriteIdRequest(const std::string& imageName, bool checkId, const std::string& idText);
