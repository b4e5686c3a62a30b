// File version resources, shaped like GetFileVersionInfoSizeW,
// GetFileVersionInfoW and VerQueryValueW, and any other resource as
// FindResourceW and LoadResource give it. Here the PE file's resource
// section is read directly; a file that lies about its sizes gives nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace kestrove::platform {

// The size of the file's version-information block; 0 when it has none.
std::uint32_t file_version_info_size(const std::filesystem::path& file);

// Copies the block into `block`, which holds file_version_info_size bytes.
bool file_version_info(const std::filesystem::path& file, std::span<std::byte> block);

// Looks up `sub_block` ("\", "\VarFileInfo\Translation",
// "\StringFileInfo\040904b0\ProductVersion", ...; names without letter
// case). On success `value` points into `block` and `length` is counted in
// UTF-16 units for a text value and in bytes for a binary one.
bool query_version_value(std::span<const std::byte> block, std::string_view sub_block, const std::byte*& value,
                         std::uint32_t& length);

// The version-information block of a PE image held in memory.
std::optional<std::vector<std::byte>> version_info_from_image(std::span<const std::byte> image);

// The data of the resource of numeric `type` (RT_ICON 3, RT_GROUP_ICON 14,
// RT_MANIFEST 24, ...) and numeric `id` in its first language, from a PE
// image held in memory.
std::optional<std::vector<std::byte>> resource_from_image(std::span<const std::byte> image, std::uint32_t type,
                                                          std::uint32_t id);

}  // namespace kestrove::platform
