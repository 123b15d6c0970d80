// PNG files of 8-bit RGB frames (screenshots).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace host {

// Writes width x height pixels of three bytes each. False with the reason
// (naming the file) on failure.
bool WritePng(const std::string& path, const uint8_t* rgb, int width, int height, std::string& error);
// Reads an 8-bit RGB or RGBA PNG into three bytes per pixel.
bool ReadPng(const std::string& path, std::vector<uint8_t>& rgb, int& width, int& height, std::string& error);

}  // namespace host
