#pragma once

#include <string>
#include <string_view>

// The connection as the user sees it in its status.
enum class ConnectionState {
    Detecting,  // "Detecting target ...", later runs "Connecting...(%d)"
    Connected,  // "Connected": the node opened and the boot ROM answered
    NotAnswering,  // "Disconected": a target node was found, but no probe got through
    NotFound,  // "Disconnected": no target node in any attempt
    Removed,  // "Disconnected": removed while connected, confirmed by a failed probe
};

// The system's own texts, odd spelling included.
namespace connection_text {
inline constexpr std::string_view kDetecting = "Detecting target ...";
inline constexpr const char* kConnectingFormat = "Connecting...(%d)";
inline constexpr std::string_view kConnected = "Connected";
inline constexpr std::string_view kNotAnswering = "Disconected";
inline constexpr std::string_view kDisconnected = "Disconnected";
inline constexpr std::string_view kRefresh = "Refresh...";
inline constexpr std::string_view kUnknown = "Unknown";
}  // namespace connection_text

// The target's USB identity.
inline constexpr std::string_view kTargetVendorId = "0416";
inline constexpr std::string_view kTargetProductId = "B190";

// The device-ID prefix of the target, "USB\VID_%s&PID_%s" with the vendor and the product ID.
inline std::string TargetDeviceId(std::string_view productId)
{
    return "USB\\VID_" + std::string(kTargetVendorId) + "&PID_" + std::string(productId);
}
