#pragma once
// Whether this machine can hold the samples of a resolution and the work that
// follows (the dot cloud's selection and drawing, the isosurfaces).

#include <cstdint>
#include <optional>
#include <string>

namespace app {

// Bytes a pass at resolution R needs at most: the sample table and what the
// views take besides it. Nothing when the count does not fit in 64 bits.
std::optional<std::uint64_t> bytes_needed(std::int64_t R);

// Bytes this machine can still give the program (available memory).
std::uint64_t bytes_available();

// Empty when resolution R fits in `available` bytes; otherwise the message
// that tells the user how much the resolution needs.
std::string memory_refusal(std::int64_t R, std::uint64_t available);

} // namespace app
