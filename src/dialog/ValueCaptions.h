#pragma once

#include "dialog/ControlIds.h"

#include <array>
#include <string_view>

// Which caption of the dialog template names which shown value: a screen reader reads a value such
// as "Connected" as the status because its caption labels it. Both views tie them together.
struct ValueCaption {
    int valueId;
    std::string_view caption;  // the text of an unnumbered label of the template
};

inline constexpr std::array kValueCaptions{
    ValueCaption{ctl::kStatus, "Current Status:"},
    ValueCaption{ctl::kInstalledVersion, "Firmware Version  Currently Installed:"},
    ValueCaption{ctl::kCodeFileName, "Firmware Upgrade To:"},
    ValueCaption{ctl::kCodeFileDate, "Release Date:"},
};
