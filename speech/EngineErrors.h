#pragma once
// Result codes of the engine layer. As in the speech interfaces the exports
// follow, failures are negative and 0 is success, so the exports hand them
// on unchanged.

#include <cstdint>

namespace korvel::sayloom {

inline constexpr int32_t kOk = 0;
inline constexpr int32_t kErrorNotImplemented = static_cast<int32_t>(0x80004001);
inline constexpr int32_t kErrorNoAudioDestination = static_cast<int32_t>(0x8004A001);
inline constexpr int32_t kErrorNoVoiceData = static_cast<int32_t>(0x8004A002);
inline constexpr int32_t kErrorNoMatchingMode = static_cast<int32_t>(0x8004A003);
inline constexpr int32_t kErrorNoDialog = static_cast<int32_t>(0x8004A004);

} // namespace korvel::sayloom
