// RedM data folders for the cache clean's tests.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace kestrove::testing {

// Every entry the clean removes (each with some content), the DLSS library,
// and files of RedM's that must stay.
void fill_data_folder(const std::filesystem::path& data);

// The files the clean must leave in a filled data folder.
std::vector<std::filesystem::path> kept_files(const std::filesystem::path& data);

// The files left in a filled data folder after a clean: those of
// kept_files, listed as tree_listing lists files.
std::vector<std::string> cleaned_listing(const std::filesystem::path& data);
// The files of tree_listing alone.
std::vector<std::string> file_listing(const std::filesystem::path& folder);

// Every file, folder and link under the folder, as sorted relative paths
// with a mark of their kind ("f ", "d ", "l " + target).
std::vector<std::string> tree_listing(const std::filesystem::path& folder);

}  // namespace kestrove::testing
