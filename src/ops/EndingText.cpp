/*
 * Turns an operation's outcome and recorded facts into its closing status text, joining the
 * written parts' names into a sentence or flattening the failure text to one line.
 */
#include "ops/EndingText.h"

std::optional<std::string> EndingText(Outcome outcome, const OperationReport::Facts& facts)
{
    switch (outcome) {
    case Outcome::Done: return "Complete!";
    case Outcome::Refused:
        return "Cancelled: " +
               (facts.written.empty() ? std::string("nothing was written") : "only " + WrittenText(facts.written));
    // From here on only the recorded failure text decides, whatever the outcome was.
    default: break;
    }
    if (facts.failure.empty())
        return std::nullopt;
    return StatusLine(facts.failure);
}

std::string WrittenText(const std::vector<std::string>& written)
{
    if (written.empty())
        return "nothing was written";
    std::string text;
    for (std::size_t i = 0; i < written.size(); ++i) {
        // Three names give "a, b and c", two give "a and b".
        if (i > 0)
            text += i + 1 == written.size() ? " and " : ", ";
        text += written[i];
    }
    return text + (written.size() == 1 ? " was written" : " were written");
}

std::string StatusLine(std::string_view message)
{
    std::string line(message);
    for (char& c : line)
        if (c == '\n' || c == '\r')
            c = ' ';
    while (!line.empty() && line.back() == ' ')
        line.pop_back();
    return line;
}
