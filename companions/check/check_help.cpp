/*
 * Holds tarnwick-check's help as one static array of lines and gives it out in two ways: as the
 * bare lines, and written to standard output. Each line goes through WriteMessage, so it gains CR
 * LF and waits in the 128-byte output block unless standard output is a character device. The
 * empty strings become blank lines. The text commits the check to its exit statuses (0 for already
 * patched, 1 for would patch, 2 for everything that should stop a run) and quotes run lines such
 * as "Wrong patch." and "Target file open error!", so a change to any of these must be made here
 * too.
 */
#include "companions/check/check_help.h"

#include "base/console.h"

namespace tarnwick::companions {
namespace {

// man/tarnwick-check.1 and README.md say the same; companions/tests/check_help_test.cpp holds
// the exit status table and the outcomes of the three side by side.
constexpr const char* kHelp[] = {
    "NAME",
    "    tarnwick-check - tell what a Tarnwick run would do to a file, without doing it",
    "",
    "SYNOPSIS",
    "    tarnwick-check TARGET LIST [UNDO_LIST]",
    "    tarnwick-check --help | --version",
    "",
    "DESCRIPTION",
    "    Reads LIST with Tarnwick's own reader and walk (the same number syntax, the",
    "    same pairing of lines, data file names looked up from the current folder),",
    "    decides each entry with the run's own steps, and follows a forward run entry",
    "    by entry, in order, without writing: each entry is told from the bytes that",
    "    TARGET would hold when the run reaches it, after the entries before it. It",
    "    opens every file for reading only, shared with other readers, and creates",
    "    nothing; it reads only the bytes the entries name, so a large TARGET checks",
    "    as fast as a small one. Given UNDO_LIST, the undo list that tarnwick-make",
    "    writes beside LIST, it also tells TARGET's original bytes from the bytes of",
    "    some other version; an UNDO_LIST longer than LIST pairs as far as LIST goes.",
    "",
    "    One line for each entry that the run reaches: the number of its offset line",
    "    in LIST, the offset, the data file's name, its size, what the check found,",
    "    and the line that the run writes for it:",
    "",
    "      applied already        TARGET would hold the data file's bytes",
    "      original               TARGET would hold UNDO_LIST's bytes",
    "      differs                TARGET would hold other bytes (with UNDO_LIST:",
    "                             neither the data file's nor the original ones)",
    "      skipped without a word the offset line is not a number, shown quoted with",
    "                             the reason (a blank after the number, a tab before",
    "                             it, an empty line that shifts the pairs after it), or",
    "                             the offset is negative",
    "      data file missing      the run writes \"ERROR: a data file does not exist!\"",
    "      past the target's end  the run writes \"ERROR: an offset too big!\"",
    "      empty                  the run writes \"SKIP: ...\" and moves nothing",
    "      cannot be read         the run would end with \"FATAL ERROR!\" there; held",
    "                             by another program, when a run holds it",
    "      the undo list does not pair here",
    "                             UNDO_LIST's entry has another offset, or its data",
    "                             file is missing or of another size",
    "",
    "    Then, where they apply: a Ctrl-Z that ends LIST before its last byte, with its",
    "    line; an UNDO_LIST that ends before LIST (the entries after it are told",
    "    without it); the folder to run from, when most data files are missing here",
    "    but present from LIST's folder; TARGET's size against the size LIST",
    "    declares; a TARGET that this user cannot open for writing. The last line is",
    "    the outcome:",
    "",
    "      already patched    a run would change no byte",
    "      would patch        a run would change TARGET",
    "      not this version   (with UNDO_LIST) some entry is neither original nor",
    "                         applied: TARGET is not the file the patch was made for",
    "      cannot tell the version",
    "                         UNDO_LIST ends before LIST and the entries it pairs",
    "                         are not all original",
    "      broken list        a run would report an error and end with \"Wrong patch.\"",
    "      size mismatch      a run would change nothing at all",
    "      cannot tell        a data file or UNDO_LIST cannot be read or does not pair",
    "      target not writable",
    "                         the run would say \"Target file open error!\"",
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
    "    0    Already patched: a run would change no byte.",
    "    1    Would patch: a run would change the target, and nothing stands in its",
    "         way; with the undo list, the target is the version the patch was made",
    "         for.",
    "    2    Do not run it: not this version, cannot tell the version, broken list,",
    "         size mismatch, cannot tell, target not writable, a file that is missing",
    "         or cannot be read, or a wrong command line.",
    "",
    "EXAMPLE",
    "    cd out",
    "    tarnwick-check ../game.dat fix.txt fix.undo.txt && echo nothing to do",
    "",
    "SEE ALSO",
    "    tarnwick-make --help; tarnwick with no arguments; README.md, \"Making a patch\".",
};

}  // namespace

// The span views the static array itself, so it stays valid for the whole program and needs no
// copy. It gives the same lines, in the same order, that WriteCheckHelp writes, but without the CR
// LF that WriteMessage adds.
std::span<const char* const> CheckHelpLines() { return kHelp; }

void WriteCheckHelp() {
  // WriteMessage runs CheckIo after each line, so an output failure raises IoFailure at that line
  // and the lines after it are not written. Bytes still held when the loop ends reach the system
  // only when the block fills or HandOverHeldOutput is called.
  for (const char* line : kHelp) WriteMessage(line);
}

}  // namespace tarnwick::companions
