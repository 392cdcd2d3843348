#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The one seam between Tarnwick and the operating system. Nothing above platform/ includes a
// system header or calls the system; the build picks one set of files behind this header
// (platform_posix.cpp with the POSIX call table, or platform_win32.cpp).
//
// Contract of every call that can fail: the result's `error` is the system's own error number, 0
// on success; the layer above decides whether that is raised or stored. Interrupted calls are
// retried and partial transfers continued here, so that no caller repeats that loop.
namespace tarnwick::platform {

struct Result {
  int64_t value = 0;
  int error = 0;
};

// --- Process -------------------------------------------------------------------------------

// Makes the process safe to run. POSIX: a write to a pipe whose reader has gone fails with EPIPE
// instead of killing the process, and a standard descriptor that arrived closed is remembered as
// absent and its number held by /dev/null, so that no file the run opens can take it. Windows: a
// drive that is not ready fails the call instead of opening a dialog box.
void PrepareProcess();

// The program's arguments, its own name left out and empty ones dropped. POSIX: argv as the
// system hands it. Windows: the raw command line through SplitCommandLine; argv is not used.
std::vector<std::string> ProgramArguments(int argc, const char* const* argv);

// The full path of the running executable, unchanged; empty when the system cannot tell it.
std::string OwnExecutablePath();

// The file name, without its folders, of the running executable.
std::string OwnModuleName();

// The distance of a code address from the start of the loaded program image.
uint64_t ImageOffsetOf(const void* address);

[[noreturn]] void ExitProcess(int status);

// --- Names -----------------------------------------------------------------------------------

enum class NameKind { Absent, Directory, Other };

// Looks the name up (symbolic links followed). Absent for every reason a lookup can fail, a name
// holding byte 0 included. Never fails, opens and changes nothing.
NameKind LookUpName(const std::string& name);

// Whether this user may open the existing file of that name for writing: 0, or the error that
// such an open would meet (a read-only file or mount; on Windows the read-only attribute). Opens
// nothing. For the companions, which tell what a run would do without writing.
int WriteAccessError(const std::string& name);

// Folders and names for the companion programs; 0 or the system's error.
int CreateFolder(const std::string& name);
// The name itself goes, never what it may point to: a file or a symbolic link (POSIX: unlinkat);
// on Windows a reparse point, a link to a folder included, is removed as the link it is.
int RemoveFile(const std::string& name);
int RemoveEmptyFolder(const std::string& name);
// The names in a folder, "." and ".." left out, in no particular order. An error while listing is
// an error, not a shorter list.
std::vector<std::string> FolderEntries(const std::string& name, int& error);

// What a name itself designates, a symbolic link not followed. POSIX: lstat. Windows:
// GetFileAttributesA, where a reparse point (a symbolic link, a junction) is a link.
enum class EntryKind { Absent, Folder, File, Link, Other };
struct NameItself {
  EntryKind kind = EntryKind::Absent;
  int error = 0;  // a lookup that failed for another reason than an absent name
};
NameItself LookUpNameItself(const std::string& name);

// Moves a file or folder to another name of the same file system. A name already at `to` is never
// replaced: the move fails (EEXIST; Windows ERROR_ALREADY_EXISTS). POSIX: renameat2 with
// RENAME_NOREPLACE, or, where the file system refuses the flag, rename after an lstat of `to`.
// Windows: MoveFileExA with MOVEFILE_WRITE_THROUGH and without MOVEFILE_REPLACE_EXISTING.
int RenameWithoutReplacing(const std::string& from, const std::string& to);

// Stores on the device everything written below the folder, its names included, and the folder
// itself. POSIX: syncfs of the folder's file system, one call where a patch set of 64,000 small
// files would take 64,000 journal commits with an fsync each, then fsync of the folder. Windows:
// FlushFileBuffers of every file below it.
int SyncFolderTree(const std::string& folder);

// Stores the folder's names on the device (after a rename into it). POSIX: fsync of the folder;
// Windows: nothing, MOVEFILE_WRITE_THROUGH has done it.
int SyncFolder(const std::string& folder);

// --- Interruptions -------------------------------------------------------------------------

// From now on an interruption only sets a flag that InterruptionRequested reads, so that the
// program can take back what it wrote and end in its own time. POSIX: SIGINT, SIGTERM and SIGHUP,
// caught with sigaction. Windows: Ctrl-C, Ctrl-Break and closing the console, through
// SetConsoleCtrlHandler; on a console close the system ends the process a few seconds later.
void CatchInterruptions();
bool InterruptionRequested();
// The bytes that end a folder's name within a file name: "/" on POSIX; "\\", "/" and the ":"
// after a drive letter on Windows.
std::string_view FolderSeparators();

// --- Console ---------------------------------------------------------------------------------

enum class StreamKind { Absent, CharacterDevice, FileOrPipe };

StreamKind StandardOutputKind();

// Writes all n bytes to standard output; the error of the call that could not go on.
int WriteStandardOutput(const char* bytes, size_t n);

bool StandardInputIsOpen();

// Reads at most one byte of standard input: value 1 for a byte, 0 at the end of the input.
Result ReadStandardInputByte(char* byte);

// One plain write whose result is ignored: the report has nowhere else to go.
void WriteStandardError(const char* bytes, size_t n);

// Whether standard error is an interactive terminal (for progress lines).
bool StandardErrorIsTerminal();

// The report's text in the code page of the console it goes to: Windows converts from the ANSI
// to the OEM code page; POSIX consoles take the bytes as they are.
std::string ForReportConsole(const std::string& text);

// --- Error numbers ---------------------------------------------------------------------------

enum class ErrorMeaning {
  FileNotFound,
  InvalidFilename,
  TooManyOpenFiles,
  AccessDenied,
  ReadBeyondEnd,
  DiskFull,
  InvalidNumericInput,
  Other
};

ErrorMeaning MeaningOf(int error);

// Whether an open failed because another holder keeps the file (POSIX: a flock that excludes
// this one; Windows: a sharing or lock violation).
bool IsHeldElsewhere(int error);

// The errors reported for a transfer that moved fewer bytes than asked without a system error.
int ShortReadError();
int ShortWriteError();

// The system's own words for an error number, as a user reads them ("Read-only file system",
// "The process cannot access the file because it is being used by another process"), with no
// line end or closing period. POSIX: strerror_r; Windows: FormatMessageA, with the short
// transfers' codes read as the end of the file and a full disk. Never empty.
std::string SystemErrorText(int error);

// --- Files -----------------------------------------------------------------------------------

// What tells one file from another, whichever name leads to it: the device and inode number on
// POSIX, the volume's serial number and the file index on Windows. All zero where unknown.
struct FileIdentity {
  uint64_t volume = 0;
  uint64_t index = 0;
  bool operator==(const FileIdentity&) const = default;
  bool IsKnown() const { return volume != 0 || index != 0; }
};

// An open file that closes itself: a descriptor in the POSIX files, a HANDLE in the win32 ones.
// Move-only; a moved-from or default File holds nothing. What kind of file it is and its length
// are measured once, when it is opened.
class File {
 public:
  File() = default;
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  ~File();

  bool IsOpen() const { return open_; }
  // A regular (disk) file, not a device, pipe, socket or folder: measured at the open.
  bool IsRegular() const { return regular_; }

 private:
  friend struct FileAccess;  // the platform files' own door to the handle

  uintptr_t handle_ = 0;
  bool open_ = false;
  bool regular_ = false;  // a regular (disk) file, not a device, pipe or socket
  bool syncable_ = false;  // a regular file or a block device
  int64_t size_ = 0;
  FileIdentity identity_;  // POSIX: measured at the open; Windows: asked for when needed
};

struct Opened {
  File file;
  int error = 0;        // the system's error of a failed open; 0 when opened or absent
  bool absent = false;  // OpenExclusiveIfPresent only: the name designates no file
};

// Exclusive use. POSIX: a flock taken at open, which keeps out every other holder of a flock on
// the same file (another open in this process under any name, another Tarnwick, util-linux
// flock), but not programs that ignore locks. Windows: share mode 0, which keeps out every other
// open of the file in any process. A file that is already held elsewhere fails to open.

// Opens an existing file for reading, shared with other readers (the patch list, and every file
// the companions only read). POSIX: flock(LOCK_SH), which admits other shared holders and keeps
// out exclusive ones; Windows: FILE_SHARE_READ, which admits other readers and keeps out writers.
Opened OpenSharedForReading(const std::string& name);

// OpenSharedForReading if LookUpName would count the name present; otherwise answers absent, as
// OpenExclusiveIfPresent does.
Opened OpenSharedForReadingIfPresent(const std::string& name);

enum class Access { Read, ReadWrite };

// Opens an existing file for exclusive use.
Opened OpenExclusive(const std::string& name, Access access);

// Opens the file for exclusive use if LookUpName would count it present (neither absent nor a
// directory); otherwise answers absent, with nothing opened, created or held. A failed open of a
// present file is an error, as OpenExclusive. The answer is the lookup's, made by the open itself
// where it can be: a directory that takes the name's place is never opened as a file.
Opened OpenExclusiveIfPresent(const std::string& name, Access access);

// Creates an empty file that must not exist yet, for exclusive use, read and write.
Opened CreateExclusive(const std::string& name);

// Reads at most n bytes at the file's own position (one call). Value: the count, 0 at the end,
// which a pipe whose writer broke off also reads as.
Result ReadSome(File& file, char* buffer, size_t n);

// Reads n bytes at the position, going on after partial reads. Value: the count moved, which is
// less than n only at the end of the file or with an error.
Result ReadAt(File& file, int64_t position, char* buffer, size_t n);

// Writes n bytes at the position, going on after partial writes. Value: the count moved.
Result WriteAt(File& file, int64_t position, const char* buffer, size_t n);

// Whether CopyInKernel may be tried between the two files (both regular, where the system has
// such a copy at all).
bool CanCopyInKernel(const File& source, const File& destination);

struct KernelCopy {
  int64_t copied = 0;
  int error = 0;
  bool unsupported = false;  // the system cannot copy between these files: use a buffer instead
};

// Copies n bytes between two regular files inside the system, without the trip through a buffer
// of the program's own, going on after partial copies. Fewer than n copied without an error is a
// short copy (the end of the source).
KernelCopy CopyInKernel(File& source, int64_t source_position, File& destination,
                        int64_t destination_position, size_t n);

// The length of a regular file or the capacity of a block device, 0 for anything else: measured
// when the file was opened. The exclusive hold keeps other holders away and the program never
// changes a length, so it cannot change while the program holds the file; see above for what
// each system's hold keeps out.
int64_t SizeOf(const File& file);

// The file's length now, measured again (SizeOf gives the length at the open): for files held
// with a shared hold, whose length another program may change. Value: the length, or the error.
Result CurrentSizeOf(const File& file);

// Makes what was written to the file durable: stored on the device, not only handed to the
// system. Regular files and block devices only; other kinds need nothing. 0 or the error.
int SyncData(File& file);

// The identity of an open file; unknown where the system cannot tell it.
FileIdentity IdentityOf(const File& file);

// Closes the file and ends the hold; 0 or the system's error (the file is closed either way).
int Close(File& file);

// --- Hashing ---------------------------------------------------------------------------------

// SHA-256 (FIPS 180-4), from the system's own library where it has one and from a well-kept
// library linked into the program where it has not: Windows BCrypt (bcrypt.dll); POSIX nettle.
// Built into a library of its own (tarnwick_platform_hashing) that only the programs which hash
// link, so that the others do not carry it.
using Sha256Digest = std::array<uint8_t, 32>;

// One digest, fed in pieces of any size: Add any number of times, then Finish. A hasher that has
// finished starts again from the empty input. Not copyable or movable: it may hold the system's
// state at its own address.
class Sha256 {
 public:
  Sha256();
  ~Sha256();
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;

  void Add(const char* bytes, size_t n);
  // The digest of every byte added since the start; 0, or the system's error of the first step
  // that failed (Windows: BCrypt's status as an error number; nettle cannot fail), in which case
  // the digest is all zeros.
  int Finish(Sha256Digest& digest);

 private:
  void Start();

  alignas(8) unsigned char state_[128];
  int error_ = 0;
};

// The digest in 64 lower-case hexadecimal digits, the spelling that sha256sum and most tools
// print.
std::string HexSpelling(const Sha256Digest& digest);

}  // namespace tarnwick::platform
