#pragma once

#include "ops/FlashPlan.h"
#include "ops/RefusalKind.h"
#include "ops/UpgradeRequest.h"
#include "session/Outcome.h"

#include <cstdint>
#include <optional>
#include <string>

// An upgrade request that has passed every check that can be made without the transmitter:
// files there, regular and not empty, numbers parsed, every flash range inside the window and
// clear of what it must not touch. The steps of the upgrade take their values from here.
struct UpgradePlan {
    struct Image {
        std::string path;
        std::string name;  // the file name
        std::int64_t length = 0;
    };
    Image image;  // length 0 when the code is not programmed
    bool programCode = true;
    std::string loader;  // empty: not needed, the loader runs
    std::int64_t loaderLength = 0;  // at most the SRAM it runs from (kSramSize)
    struct Data {
        Image image;
        std::uint32_t start = 0;  // flash offset
    };
    std::optional<Data> data;
    struct Serial {
        std::uint32_t number = 0;
        std::uint32_t offset = 0;  // flash offset
    };
    std::optional<Serial> serial;
    bool checkId = true;
    std::string idText;
    FlashPlan flash;
};

// Why a request cannot be carried out: the kind of fact, the fact in a sentence that names the file
// or value (no front end's advice: each adds its own for the kind), and how a run refused for it
// ends (BadInput for what is unusable, Refused for what the user may decide otherwise).
struct PlanRefusal {
    RefusalKind kind = RefusalKind::UnusableFile;
    std::string message;
    Outcome outcome = Outcome::BadInput;
};

struct CheckedUpgrade {
    std::optional<UpgradePlan> plan;
    PlanRefusal refusal;  // when there is no plan
};

// Every check, in the order a user would fix things: the image, its name (the identity check
// reads the version from it), the data image, the flash loader, the data address, the serial
// fields, then the flash ranges against the window and against each other.
CheckedUpgrade CheckUpgradeRequest(const UpgradeRequest& request);

// The refusal of an image name the identity check cannot read a version from, when it checks.
std::optional<PlanRefusal> ImageNameRefusal(const std::string& fileName, bool checkId);
