#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "engine/binary_file.h"

namespace tarnwick {

// What a run does with one entry, decided before any byte moves.
enum class EntryAction {
  Skip,             // a negative offset (an offset line that is no number included): no word
  DataFileMissing,  // the data file is not present
  PastTheEnd,       // the data file's bytes would pass the target's end
  Empty,            // an empty data file within the target: nothing moves
  Copy,             // data_size bytes between the data file and the target at the offset
};

// How the data file is held while the entry is decided and carried out: a run holds it for
// exclusive use with its mode's access; a program that only tells what a run would do holds it
// shared, for reading.
enum class DataFileHold { ExclusiveForReading, ExclusiveForReadingAndWriting, SharedForReading };

struct EntryPlan {
  EntryAction action = EntryAction::Skip;
  int64_t offset = 0;
  int64_t data_size = 0;                // measured where the data file is present
  std::optional<BinaryFile> data_file;  // open where it is present, for the work to use
};

// Whether data_size bytes at the offset end within a target of target_size bytes; ending at its
// last byte does. Every value is non-negative, and the test cannot wrap where offset + data_size
// could.
bool EndsWithinTarget(int64_t offset, int64_t data_size, int64_t target_size);

// Decides an entry in the run's order: a negative offset is skipped without a look at the data
// file; a data file that is not present is missing; one that is present is opened with the hold
// and measured, and its bytes must end within the target. A data file that is present but cannot
// be opened raises IoFailure: the run ends there.
EntryPlan PlanEntry(int64_t offset, const std::string& data_file_name, DataFileHold hold,
                    int64_t target_size);

}  // namespace tarnwick
