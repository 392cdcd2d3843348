#pragma once

#include <cstdint>
#include <span>

namespace tarnwick {

// Shown the bytes that a reader takes from a file, as it takes them and with where they lay, so
// that a program can learn something of the file (its digest) from reads that it makes anyway
// rather than by reading the file again. A run never sets one.
class ReadTap {
 public:
  virtual void Took(int64_t position, std::span<const char> bytes) = 0;

 protected:
  ReadTap() = default;
  ReadTap(const ReadTap&) = default;
  ReadTap& operator=(const ReadTap&) = default;
  ~ReadTap() = default;
};

}  // namespace tarnwick
