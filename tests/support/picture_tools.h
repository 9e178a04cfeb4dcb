// Test pictures for the readers checked against independent tools, and running those tools.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Runs a shell command quietly; true when it exits 0.
bool tool_run(const std::string& command);
std::vector<uint8_t> file_vector(const std::string& name);
// A width x height picture as red, green, blue, alpha bytes: smooth ramps, flat areas, sharp edges
// and a pseudo-random texture, so every row filter and every frequency gets used.
std::vector<uint8_t> picture_rgba(int width, int height);
