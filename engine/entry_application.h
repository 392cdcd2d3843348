#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/binary_file.h"
#include "engine/entry_plan.h"
#include "engine/patch_mode.h"

namespace tarnwick {

// The lines that a run writes about one entry, spelled here once: ApplyEntry writes them, and a
// program that tells what a run would do quotes them.
inline constexpr std::string_view kDataFileMissingLine = "ERROR: a data file does not exist!";
inline constexpr std::string_view kOffsetTooBigLine = "ERROR: an offset too big!";
std::string NewDataFileLine(const std::string& data_file_name);
std::string EntryDoneLine(int64_t offset, int64_t data_size);  // "OK: ..." or, for 0, "SKIP: ..."

// The line that a run writes for the planned entry, empty where it writes none (a skipped entry).
std::string EntryLineOf(const EntryPlan& plan, PatchMode mode, const std::string& data_file_name);

// Carries out one patch entry against the open target: Forward writes the whole data file at the
// offset, Reverse reads as many bytes as the data file holds from the offset over its content.
// Writes at most one line about the entry. Sets any_entry_failed, never clears it, on the two entry
// errors (a missing data file in Forward, bytes past the target's end). An entry with a negative
// offset is passed over without a word. Any other problem raises, and nothing done is undone.
void ApplyEntry(int64_t offset, const std::string& data_file_name, PatchMode mode,
                BinaryFile& target, bool& any_entry_failed);

}  // namespace tarnwick
