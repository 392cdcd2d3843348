#pragma once

// The names of a table's rows, for tables whose rows carry a `name`: the name of each test of an
// instantiation (INSTANTIATE_TEST_SUITE_P(..., RowName())) and the row as a failure shows it
// (`using tarnwick::test_support::PrintTo;` beside the row's type, where GoogleTest looks for it).

#include <concepts>
#include <ostream>
#include <string>

namespace tarnwick::test_support {

template <typename Row>
concept NamedRow = requires(const Row& row) {
  { std::string(row.name) } -> std::same_as<std::string>;
};

struct RowName {
  template <typename Info>
  std::string operator()(const Info& info) const {
    return std::string(info.param.name);
  }
};

template <NamedRow Row>
void PrintTo(const Row& row, std::ostream* out) {
  *out << row.name;
}

}  // namespace tarnwick::test_support
