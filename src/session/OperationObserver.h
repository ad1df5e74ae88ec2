#pragma once

#include <cstdint>
#include <string_view>

// A fact an operation learns on the way and shows as it comes.
enum class OperationFact {
    Chip,  // the chip's name ("Unknown" when it does not answer)
    Installed,  // the installed firmware's name, as the version read shows it
    IdentityHex,  // the identity record's first bytes in hexadecimal
    NextSerialNumber,  // the number the next transmitter gets, after a burn
};

// What an operation tells whoever started it while it runs, and the questions it asks: one small
// interface for every front end (the dialog's adapter turns it into its controls, ovov into lines
// and events, the station into its console, the fuzz targets into their checks). Calls come from
// the session's device worker and return once the front end has carried them out.
class OperationObserver {
public:
    virtual ~OperationObserver() = default;

    // The step the operation is at ("Block Erasing ..."); empty clears it. The ending text is the
    // operation's last step.
    virtual void Step(std::string_view text) = 0;
    // The connection's state ("Detecting target ...", "Connected", "Disconnected").
    virtual void Status(std::string_view text) = 0;
    // How far the operation is, 0 to 100.
    virtual void Progress(int percent) = 0;
    // A new step that starts at `percent`: a front end that shows both shows them in one update,
    // never the new text with the old percentage or the old text with the new one.
    virtual void BeginStep(std::string_view text, int percent)
    {
        Step(text);
        Progress(percent);
    }
    // The same with what it measures, where the operation knows it: `done` of `total` bytes.
    virtual void ProgressBytes(int percent, std::int64_t done, std::int64_t total)
    {
        static_cast<void>(done);
        static_cast<void>(total);
        Progress(percent);
    }
    // A message the user acknowledges.
    virtual void Message(std::string_view text) = 0;
    // A question under "Warning!!" with OK and Cancel; true for OK.
    [[nodiscard]] virtual bool Ask(std::string_view question) = 0;
    // A warning under its own title.
    virtual void Warning(std::string_view title, std::string_view text) = 0;
    virtual void Fact(OperationFact fact, std::string_view text) = 0;

    // What follows concerns a front end that shows inputs; the others keep these defaults.
    // An operation took its inputs (locked: nothing that feeds it may change until it ends), or
    // gave them back.
    virtual void InputsLocked(bool locked) { static_cast<void>(locked); }
    // Whether another operation may be started now.
    virtual void StartAllowed(bool allowed) { static_cast<void>(allowed); }
    // A detection begins: the image may be chosen again.
    virtual void DetectionStarted() {}
    // The transmitter went away: leaving and connecting again are open.
    virtual void TargetGone() {}
    // The installed version is worth reading again (after a connection, after an upgrade).
    virtual void VersionCheckDue() {}
    // A front end that keeps the serial-number fields' texts in the session exchanges them here
    // (save: fields to session).
    virtual void ExchangeFields(bool save) { static_cast<void>(save); }
};

inline constexpr std::string_view kQuestionCaption = "Warning!!";
