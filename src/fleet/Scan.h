// The pass over a log folder: every "*.log" directly in it is one computer, read to its end in bounded
// chunks with the sharing that lets a run append meanwhile. A file that cannot be read stops no other.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "fleet/Aggregate.h"
#include "fleet/Failure.h"

namespace fleet {

// What each read asks for: memory stays this buffer and one line per file, whatever the files hold.
constexpr std::size_t kChunk = std::size_t{64} * 1024;

struct Folder {
    std::vector<Computer> computers;  // in the order the folder lists them
    RunsPerDay days;
};

// A Failure when the folder itself cannot be listed.
struct ScanResult {
    Folder folder;
    std::optional<Failure> failure;
};

ScanResult ScanFolder(const std::u16string& folder, Seconds now);

// A whole small file (the list of computers), read the same way; at most `limit` bytes.
struct FileBytes {
    std::string bytes;
    std::optional<Failure> failure;
};
FileBytes ReadWholeFile(const std::u16string& path, std::size_t limit);

// Writes the bytes to a new file of that name, replacing one that is there.
std::optional<Failure> WriteWholeFile(const std::u16string& path, std::string_view bytes);

}  // namespace fleet
