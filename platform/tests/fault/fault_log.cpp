/*
 * Names each Call kind, and turns the log that a fault-test program leaves behind into
 * RecordedCalls: the call and fault counts, the first faulted call, and the calls listed with
 * their descriptors.
 */
#include "platform/tests/fault/fault_log.h"

#include <algorithm>
#include <fstream>
#include <memory>

namespace tarnwick::fault {

const char* CallName(Call call) {
  static constexpr const char* kNames[] = {
      "open",      "close",   "flock",    "fcntl",   "fstat",     "stat",   "block_device_size",
      "read",      "write",   "pread",    "pwrite",  "readlink",  "poll",   "copy_file_range",
      "fdatasync", "mkdir",   "unlinkat", "lstat",   "renameat2", "rename", "fsync",
      "syncfs",    "opendir", "readdir",  "closedir"};
  // Indexed by the Call's value, so the order of kNames must match the order of Call's
  // enumerators.
  return kNames[static_cast<size_t>(call)];
}

RecordedCalls ReadFaultLog(const std::string& name) {
  RecordedCalls recorded;
  const auto log = std::make_unique<FaultLog>();
  std::ifstream in(name, std::ios::binary);
  // A missing or short log file gives RecordedCalls as default-built, with nothing listed.
  if (!in.read(reinterpret_cast<char*>(log.get()), sizeof(FaultLog))) return recorded;
  recorded.calls = log->calls;
  recorded.faults = log->faults;
  recorded.first_fault = log->first_fault;
  // Only the first kListedCalls calls have slots in the log; the later ones are counted but not
  // listed.
  const size_t listed = std::min<size_t>(log->calls, kListedCalls);
  for (size_t i = 0; i < listed; ++i) recorded.listed.push_back({log->call[i], log->fd[i]});
  return recorded;
}

}  // namespace tarnwick::fault
