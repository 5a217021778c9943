// Map files: 16-bit map entries, or the low bytes of a rotate/scale map.
// Each returns 0, or -1 when its file cannot be written.
#pragma once

#include <cstdint>
#include <span>
#include <string>

using MapSaver = int (*)(const std::string& path, const std::string& name, std::span<const uint16_t> map,
                         uint32_t tiles_across, uint32_t tiles_down, bool compress, bool rotscale);

int save_map_raw(const std::string& path, const std::string& name, std::span<const uint16_t> map, uint32_t tiles_across,
                 uint32_t tiles_down, bool compress, bool rotscale);
int save_map_c(const std::string& path, const std::string& name, std::span<const uint16_t> map, uint32_t tiles_across,
               uint32_t tiles_down, bool compress, bool rotscale);
int save_map_gas(const std::string& path, const std::string& name, std::span<const uint16_t> map, uint32_t tiles_across,
                 uint32_t tiles_down, bool compress, bool rotscale);
int save_map_armasm(const std::string& path, const std::string& name, std::span<const uint16_t> map,
                    uint32_t tiles_across, uint32_t tiles_down, bool compress, bool rotscale);
