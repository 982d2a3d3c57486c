#pragma once
// Whether this machine can hold the samples of a resolution and the work that
// follows (the dot cloud's selection and drawing, the isosurfaces).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace core {

// Bytes of the sample table at resolution R: (2R+1)^3 values of 8 bytes.
// Nothing for R < 1 or when the count does not fit in 64 bits.
std::optional<std::uint64_t> sample_table_bytes(std::int64_t R);

// Bytes a pass at resolution R needs at most: the sample table and what the
// views take besides it. Nothing when the count does not fit in 64 bits.
std::optional<std::uint64_t> bytes_needed(std::int64_t R);

// Bytes this machine can still give the program (available memory).
std::uint64_t bytes_available();

// Empty when resolution R fits in `available` bytes; otherwise the message
// that tells the user how much the resolution needs. `typed`, when given,
// is the resolution as the user typed it, named in the message instead of R
// (a number beyond the 64-bit range reaches here clamped).
std::string memory_refusal(std::int64_t R, std::uint64_t available, std::string_view typed = {});

} // namespace core
