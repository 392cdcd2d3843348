/*
 * Names the calls and reads back the log that a fault-injecting run left in its mapped file.
 */
#include "platform/testing/fault/fault_log.h"

#include <algorithm>
#include <fstream>
#include <memory>

namespace tarnwick::fault {

const char* CallName(Call call) {
  // Made from the same list as the Call enum, so an enum value indexes its name.
  static constexpr const char* kNames[] = {
#define TARNWICK_CALL_NAME(name, Kind, Return, parameters, arguments, real, fd, failure) #name,
      TARNWICK_POSIX_SYSCALLS(TARNWICK_CALL_NAME)
#undef TARNWICK_CALL_NAME
  };
  return kNames[static_cast<size_t>(call)];
}

RecordedCalls ReadFaultLog(const std::string& name) {
  RecordedCalls recorded;
  const auto log = std::make_unique<FaultLog>();
  std::ifstream in(name, std::ios::binary);
  // A file shorter than the whole layout yields a record with every count zero.
  if (!in.read(reinterpret_cast<char*>(log.get()), sizeof(FaultLog))) return recorded;
  recorded.calls = log->calls;
  recorded.faults = log->faults;
  recorded.first_fault = log->first_fault;
  // Calls past kListedCalls were counted but never written to the arrays.
  const size_t listed = std::min<size_t>(log->calls, kListedCalls);
  for (size_t i = 0; i < listed; ++i) recorded.listed.push_back({log->call[i], log->fd[i]});
  return recorded;
}

}  // namespace tarnwick::fault
