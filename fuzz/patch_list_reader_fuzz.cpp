// The patch list reader against the line rules written another way. The fuzzed bytes become a
// patch list file, read as a run reads it (the size line, then two lines while AtEnd is false);
// the lines must be the ones the rules give. The first byte, when odd, also makes every read of
// the file return at most a few bytes, so that line ends fall across buffer edges. Watched
// through the system-call table: no read asks for more than 128 bytes, and none follows the end
// of the file or the read that brought the Ctrl-Z.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "base/failure.h"
#include "fuzz/reference_model.h"
#include "patchlist/patch_list_reader.h"
#include "platform/testing/descriptors.h"
#include "tests/support/scratch_folder.h"

namespace {

[[noreturn]] void Fail(const char* what, std::string_view bytes) {
  std::fprintf(stderr, "patch list reader: %s, for %zu bytes\n", what, bytes.size());
  std::abort();
}

std::string ListFile() {
  return (tarnwick::test_support::ProcessScratchFolder().path() / "list.txt").string();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::string name = ListFile();
  FILE* file = std::fopen(name.c_str(), "wb");
  if (file == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size()) {
    std::abort();
  }
  std::fclose(file);

  std::vector<std::string> lines;
  const char* broken = nullptr;
  {
    const tarnwick::platform_testing::ReadWatch watch(
        name, size > 0 && (data[0] & 1) ? 1 + (data[0] >> 1) % 9 : 0);
    tarnwick::PatchListReader list;
    list.OpenList(name);
    lines.push_back(list.NextLine());
    while (!list.AtEnd()) {
      lines.push_back(list.NextLine());
      lines.push_back(list.NextLine());
    }
    // Past the end every line is empty, and the end stays met.
    if (!list.NextLine().empty() || !list.AtEnd()) Fail("the end of the data did not stay", bytes);
    list.CloseList();
    broken = watch.Broken();
  }

  if (broken != nullptr) Fail(broken, bytes);
  if (tarnwick::PendingIoCode() != 0) Fail("a code left pending", bytes);
  if (lines != tarnwick::fuzz::ReferenceLines(bytes))
    Fail("other lines than the rules give", bytes);
  return 0;
}
