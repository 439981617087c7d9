// The per-process scratch directory the harnesses lay their files down in:
// under /dev/shm when the host has it (every iteration writes files, and
// memory-backed storage keeps that cheap), else under the temporary
// directory. Made on first use, removed when the process ends. Host paths
// here work unchanged as the programs' DOS paths: a path that starts with a
// separator starts at the host's root.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace fuzz {

const std::string& scratch_dir();

// Creates or truncates path with bytes; false when that failed.
bool write_bytes(const std::string& path, std::span<const uint8_t> bytes);
// Whole file; empty when it cannot be read.
std::vector<uint8_t> read_bytes(const std::string& path);
bool exists(const std::string& path);
void remove_file(const std::string& path);
void make_directory(const std::string& path);
// Names in a directory, sorted.
std::vector<std::string> names_in(const std::string& directory);
// The paths of the inputs kept in a directory (its regular files but the
// notes, *.md, and hidden files such as .gitkeep), sorted; none when there
// is no such directory.
std::vector<std::string> input_files_in(const std::string& directory);
// A harness's seeds (input_files_in(seeds)), then the inputs kept for it
// (input_files_in(kept)).
std::vector<std::string> seeds_and_kept_inputs(const std::string& seeds, const std::string& kept);

}  // namespace fuzz
