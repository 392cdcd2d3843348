#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace tarnwick::companions {

// A Ctrl-Z that ends a list before its last byte: the run never reads what follows it.
struct ListCutShort {
  int64_t line = 0;         // the line that holds the Ctrl-Z, counted as the reader counts lines
  int64_t bytes_after = 0;  // the bytes that follow it, at least 1
};

// Looks for the first Ctrl-Z of a list that is a regular file, reading it again from the start
// (for reading only, shared with other readers). None where there is no Ctrl-Z or nothing
// follows it, and none for a list that cannot be read twice (a pipe) or cannot be opened again.
std::optional<ListCutShort> FindCtrlZ(const std::string& list);

// The same over bytes in memory: the bytes of a whole list.
std::optional<ListCutShort> FindCtrlZIn(std::string_view list_bytes);

}  // namespace tarnwick::companions
