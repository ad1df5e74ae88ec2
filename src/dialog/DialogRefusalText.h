#pragma once

#include "ops/UpgradePlan.h"

#include <string>

// A refusal as the dialog shows it: the dialog's own text where it always had one for the kind,
// otherwise the fact with what the dialog offers to change it (the dialog shows no ID check box:
// another image is what it can offer).
std::string DialogRefusalText(const PlanRefusal& refusal);

// The same for a download to SRAM, whose file refusals the dialog always showed as one text.
std::string SramRefusalText(const PlanRefusal& refusal);
