// MP3 test files made at test time: a signal from sox encoded by lame, in a scratch folder removed at
// the end of the process.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The scratch folder (made on first use).
const std::string& mp3_scratch_dir();
// Runs a shell command with its error output dropped; true when it exits 0.
bool mp3_shell(const std::string& command);
// Makes <scratch>/<name>.mp3 from `signal` (sox arguments after the output file) at `rate` Hz with
// `channels` channels, encoded with `lame_options` (no Info frame); returns its path or "" on failure.
std::string mp3_make(const std::string& name, const std::string& signal, uint32_t rate, uint32_t channels,
                     const std::string& lame_options);
std::vector<uint8_t> mp3_file_bytes(const std::string& path);
