#include "companions/check/check_help.h"

#include "base/console.h"

namespace tarnwick::companions {
namespace {

constexpr const char* kHelp[] = {
    "NAME",
    "    tarnwick-check - tell what a Tarnwick run would do to a file, without doing it",
    "",
    "SYNOPSIS",
    "    tarnwick-check TARGET LIST [UNDO_LIST]",
    "    tarnwick-check --help | --version",
    "",
    "DESCRIPTION",
    "    Reads LIST exactly as Tarnwick reads it (the same reader and number syntax, the",
    "    same pairing of lines, data file names looked up from the current folder) and",
    "    compares TARGET with every data file. It changes nothing: it opens every file",
    "    for reading only and creates nothing. It reads only the bytes the entries name,",
    "    so a large TARGET checks as fast as a small one. Given UNDO_LIST, the undo list",
    "    that tarnwick-make writes beside LIST, it also tells TARGET's original bytes",
    "    from the bytes of some other version.",
    "",
    "    One line for each entry: the number of its offset line in LIST, the offset, the",
    "    data file's name, its size, and what a run would do with it:",
    "",
    "      applied already        TARGET holds the data file's bytes",
    "      original               TARGET holds UNDO_LIST's bytes: the run patches them",
    "      differs                TARGET holds other bytes (with UNDO_LIST: neither the",
    "                             data file's nor the original ones)",
    "      skipped without a word the offset line is not a number, shown quoted with",
    "                             the reason (a blank after the number, a tab before",
    "                             it, an empty line that shifts the pairs after it), or",
    "                             the offset is negative",
    "      data file missing      the run writes \"ERROR: a data file does not exist!\"",
    "      past the target's end  the run writes \"ERROR: an offset too big!\"",
    "      empty                  the run writes \"SKIP: ...\" and moves nothing",
    "      cannot be read         the run would end with \"FATAL ERROR!\"",
    "      the undo list does not pair here",
    "                             UNDO_LIST's entry has another offset, or its data",
    "                             file is missing or of another size",
    "",
    "    A Ctrl-Z ends a list for Tarnwick: one with bytes after it gets a line with its",
    "    line number. Then TARGET's size against the size LIST declares, and the outcome:",
    "",
    "      would patch        a run would change TARGET",
    "      already patched    a run would change nothing",
    "      not this version   (with UNDO_LIST) some entry is neither original nor",
    "                         applied: TARGET is not the file the patch was made for",
    "      broken list        a run would report an error and end with \"Wrong patch.\"",
    "      size mismatch      a run would change nothing at all",
    "      cannot tell        a data file or UNDO_LIST cannot be read or does not pair",
    "",
    "    Output lines end with CR LF, as Tarnwick's do. Messages about files that cannot",
    "    be read go to standard error, in the form \"tarnwick-check: NAME: reason\".",
    "",
    "OPTIONS",
    "    -h, --help     Show this help and end.",
    "    --version      Show the version and end.",
    "    --             Take every later argument as a name, also one that starts with",
    "                   '-'.",
    "",
    "EXIT STATUS",
    "    As cmp's:",
    "    0    Already patched: a run would change nothing.",
    "    1    A run would still change something: would patch, or not this version.",
    "    2    Trouble: TARGET, LIST or UNDO_LIST is missing or cannot be read, LIST's",
    "         size line is not a number, the sizes differ, a broken list, cannot tell,",
    "         or the command line is wrong.",
    "",
    "EXAMPLE",
    "    cd out",
    "    tarnwick-check ../game.dat fix.txt fix.undo.txt && echo nothing to do",
    "",
    "SEE ALSO",
    "    tarnwick-make --help; tarnwick with no arguments; README.md, \"Making a patch\".",
};

}  // namespace

void WriteCheckHelp() {
  for (const char* line : kHelp) WriteMessage(line);
}

}  // namespace tarnwick::companions
