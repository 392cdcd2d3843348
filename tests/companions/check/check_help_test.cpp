// tarnwick-check's help, its manual page and the README say one thing: the same exit status
// table, word for word, and every outcome that the program can give in the row of its status.

#include "companions/check/check_help.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "companions/check/entry_verdict.h"

namespace tarnwick::companions {
namespace {

using StatusTable = std::map<int, std::string>;

// Blanks collapsed to one space, none at either end.
std::string Normalized(const std::string& text) {
  std::string out;
  for (const char c : text) {
    if (std::isspace(static_cast<unsigned char>(c))) {
      if (!out.empty() && out.back() != ' ') out += ' ';
    } else {
      out += c;
    }
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

std::vector<std::string> LinesOf(const std::string& file) {
  std::ifstream in(std::string(TARNWICK_SOURCE_DIR) + "/" + file);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// "    0    text", continued on lines that start with blanks, up to the section's end.
StatusTable HelpTable() {
  StatusTable table;
  bool inside = false;
  int status = -1;
  for (const std::string line : CheckHelpLines()) {
    if (line == "EXIT STATUS") {
      inside = true;
    } else if (inside && line.empty()) {
      break;
    } else if (inside && line.size() > 4 && std::isdigit(static_cast<unsigned char>(line[4]))) {
      status = line[4] - '0';
      table[status] = line.substr(5);
    } else if (inside && status >= 0) {
      table[status] += " " + line;
    }
  }
  for (auto& [key, text] : table) text = Normalized(text);
  return table;
}

// ".TP", ".B N", then the paragraph's lines up to the next request.
StatusTable ManualTable() {
  StatusTable table;
  bool inside = false;
  int status = -1;
  for (const std::string& line : LinesOf("man/tarnwick-check.1")) {
    if (line == ".SH EXIT STATUS") {
      inside = true;
    } else if (inside && line.starts_with(".SH")) {
      break;
    } else if (inside && line.starts_with(".B ")) {
      status = std::stoi(line.substr(3));
    } else if (inside && line.starts_with(".")) {
      status = -1;
    } else if (inside && status >= 0) {
      table[status] += " " + line;
    }
  }
  for (auto& [key, text] : table) text = Normalized(text);
  return table;
}

// "| N | text |" rows of the table under "| Exit status | Outcome |".
StatusTable ReadmeTable() {
  StatusTable table;
  bool inside = false;
  for (const std::string& line : LinesOf("README.md")) {
    if (line == "| Exit status | Outcome |") {
      inside = true;
    } else if (inside && !line.starts_with("|")) {
      break;
    } else if (inside && line.size() > 4 && std::isdigit(static_cast<unsigned char>(line[2]))) {
      table[line[2] - '0'] = Normalized(line.substr(5, line.rfind('|') - 5));
    }
  }
  return table;
}

TEST(ExitStatusTable, IsOneTableInTheHelpTheManualPageAndTheReadme) {
  const StatusTable help = HelpTable();
  ASSERT_EQ(help.size(), 3u);
  EXPECT_EQ(ManualTable(), help);
  EXPECT_EQ(ReadmeTable(), help);
}

std::string Lowered(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

TEST(ExitStatusTable, NamesEachOutcomeInTheRowOfItsStatus) {
  const StatusTable help = HelpTable();
  std::string manual;
  for (const std::string& line : LinesOf("man/tarnwick-check.1")) manual += line + "\n";
  std::string help_text;
  for (const std::string line : CheckHelpLines()) help_text += line + "\n";
  for (const Outcome outcome :
       {Outcome::DamagedPatch, Outcome::TargetNotWritable, Outcome::SizeMismatch,
        Outcome::CannotTell, Outcome::BrokenList, Outcome::NotThisVersion, Outcome::AlreadyPatched,
        Outcome::VersionUnknown, Outcome::WouldPatch}) {
    const std::string words = OutcomeWords(outcome);
    const std::string head = words.substr(0, words.find(':'));
    const std::string row = help.at(ExitStatusOf(outcome));
    EXPECT_NE(Lowered(row).find(head), std::string::npos) << head << " in: " << row;
    EXPECT_NE(help_text.find("      " + head), std::string::npos) << head;
    EXPECT_NE(manual.find(".B outcome: " + head), std::string::npos) << head;
  }
}

}  // namespace
}  // namespace tarnwick::companions
