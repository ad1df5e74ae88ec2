#pragma once

#include "session/OperationReport.h"
#include "session/Outcome.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// What an operation's last status text says, so that it never claims more than happened:
// "Complete!" only when every step ended well; after a refusal or a Cancel what was written
// ("Cancelled: nothing was written"); after a failure the failure's own text. Empty when the text
// on screen stays as it is (a failure that named itself nowhere).
std::optional<std::string> EndingText(Outcome outcome, const OperationReport::Facts& facts);

// "nothing was written", "the code image was written", "the identity record and the code image
// were written".
std::string WrittenText(const std::vector<std::string>& written);

// A message as one status line: line breaks become blanks, trailing blanks go.
std::string StatusLine(std::string_view message);
