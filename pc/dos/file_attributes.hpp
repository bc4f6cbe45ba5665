#pragma once
// DOS file attributes of host files.

#include <cstdint>
#include <optional>
#include <string>

namespace pc {

namespace dos_attribute {
inline constexpr std::uint8_t read_only = 0x01;
inline constexpr std::uint8_t hidden = 0x02;
inline constexpr std::uint8_t system = 0x04;
inline constexpr std::uint8_t volume_label = 0x08;
inline constexpr std::uint8_t directory = 0x10;
inline constexpr std::uint8_t archive = 0x20;
}  // namespace dos_attribute

// The attributes a host file shows as: archive for an ordinary file, directory for a
// directory, hidden for a name beginning with a dot, read-only when it has no write
// permission bits or the user may not write it. nullopt for anything else (devices,
// FIFOs, sockets, dangling links) and for what cannot be examined.
std::optional<std::uint8_t> host_attributes(const std::string& path);

}  // namespace pc
