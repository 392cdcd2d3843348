#include "engine/entry_plan.h"

namespace tarnwick {
namespace {

// Opened only if present: the open answers the existence test, as the lookup would.
std::optional<BinaryFile> OpenDataFileIfPresent(const std::string& name, DataFileHold hold) {
  switch (hold) {
    case DataFileHold::ExclusiveForReading:
      return BinaryFile::OpenIfPresent(name, BinaryFile::Access::Read);
    case DataFileHold::ExclusiveForReadingAndWriting:
      return BinaryFile::OpenIfPresent(name, BinaryFile::Access::ReadWrite);
    case DataFileHold::SharedForReading:
      break;
  }
  return BinaryFile::OpenSharedForReadingIfPresent(name);
}

}  // namespace

bool EndsWithinTarget(int64_t offset, int64_t data_size, int64_t target_size) {
  // Both sizes are non-negative, so the difference cannot wrap where offset + data_size could.
  return offset <= target_size - data_size;
}

EntryPlan PlanEntry(int64_t offset, const std::string& data_file_name, DataFileHold hold,
                    int64_t target_size) {
  EntryPlan plan;
  plan.offset = offset;
  if (offset < 0) return plan;
  plan.data_file = OpenDataFileIfPresent(data_file_name, hold);
  if (!plan.data_file) {
    plan.action = EntryAction::DataFileMissing;
    return plan;
  }
  plan.data_size = plan.data_file->Size();
  if (!EndsWithinTarget(offset, plan.data_size, target_size)) {
    plan.action = EntryAction::PastTheEnd;
  } else {
    plan.action = plan.data_size == 0 ? EntryAction::Empty : EntryAction::Copy;
  }
  return plan;
}

}  // namespace tarnwick
