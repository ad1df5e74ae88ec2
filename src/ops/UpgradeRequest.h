#pragma once

#include <optional>
#include <string>

// What a user asks of an upgrade, as given (option texts, the dialog's fields), before anything
// is checked. Every front end fills one and has it checked by CheckUpgradeRequest.
struct UpgradeRequest {
    // The code image; its file name also names what the identity record gets and the version the
    // identity check compares. Needed as a name even when the code is not programmed.
    std::string image;
    bool programCode = true;
    // The flash loader, checked while it may still be needed; none once it runs.
    std::optional<std::string> loader = "./Zarn_TTL.zarn";
    std::optional<std::string> dataFile;
    std::string dataAddress;  // hexadecimal text, with a data file
    struct Serial {
        std::string number;  // hexadecimal text
        std::string offset;  // hexadecimal text

        bool operator==(const Serial&) const = default;
    };
    std::optional<Serial> serial;
    bool checkId = true;
    // The text the identity record gets; the image's file name when not given.
    std::optional<std::string> idText;

    bool operator==(const UpgradeRequest&) const = default;
};
