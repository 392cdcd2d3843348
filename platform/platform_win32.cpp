// The Windows side of the platform layer. The 8-bit ("A") functions throughout: names, lines and
// messages are bytes in the ANSI code page and are never converted, except the failure report on
// its way to the console. No C runtime stdio: the console is the standard handles.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include <algorithm>

#include "platform/command_line.h"
#include "platform/file_access.h"
#include "platform/platform.h"
#include "platform/platform_common.h"

namespace tarnwick::platform {
namespace {

// The runtime's own codes for a transfer that moved fewer bytes than asked with no system error.
constexpr int kReadBeyondEnd = 100;
constexpr int kDiskFull = 101;

int LastError() { return static_cast<int>(GetLastError()); }

// The standard handle, or NULL when the process has none.
HANDLE StandardHandle(DWORD which) {
  const HANDLE handle = GetStdHandle(which);
  return handle == INVALID_HANDLE_VALUE ? nullptr : handle;
}

HANDLE HandleOf(const File& file) { return reinterpret_cast<HANDLE>(FileAccess::Handle(file)); }

// One transfer call counts its bytes in a DWORD.
DWORD OneCallCount(size_t n) { return static_cast<DWORD>(std::min<size_t>(n, MAXDWORD)); }

// A positional transfer on a synchronous handle: the offset travels in the OVERLAPPED, so no
// file pointer of the system's is relied on.
OVERLAPPED AtPosition(int64_t position) {
  const auto offset = static_cast<uint64_t>(position);
  OVERLAPPED overlapped = {};
  overlapped.Offset = static_cast<DWORD>(offset);
  overlapped.OffsetHigh = static_cast<DWORD>(offset >> 32);
  return overlapped;
}

// The end of what a read can give: a positional read at or past the end of a file fails with
// ERROR_HANDLE_EOF, and a pipe whose writer has gone with ERROR_BROKEN_PIPE.
bool IsEndOfData(DWORD error) { return error == ERROR_HANDLE_EOF || error == ERROR_BROKEN_PIPE; }

// Kind and length, measured once at the open: the hold keeps every other open away and the
// program never changes a length.
int Measure(HANDLE handle, bool writable, FileOpenFacts& facts) {
  if (GetFileType(handle) != FILE_TYPE_DISK) return 0;
  LARGE_INTEGER size;
  if (!GetFileSizeEx(handle, &size)) return LastError();
  facts.regular = true;
  // FlushFileBuffers refuses a handle without write access, and a file opened for reading has
  // nothing of the program's to make durable.
  facts.syncable = writable;
  facts.size = size.QuadPart;
  return 0;
}

// Every open and creation of the program: ordinary attributes, and no security attributes, so
// that the handle is never inherited by a child process.
Opened OpenHandle(const std::string& name, DWORD access, DWORD sharing, DWORD disposition) {
  Opened opened;
  if (!NameFitsFileSystem(name)) {
    opened.error = ERROR_INVALID_NAME;
    return opened;
  }
  const HANDLE handle = CreateFileA(name.c_str(), access, sharing, nullptr, disposition,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    opened.error = LastError();
    return opened;
  }
  FileOpenFacts facts;
  if (const int error = Measure(handle, (access & GENERIC_WRITE) != 0, facts); error != 0) {
    CloseHandle(handle);
    opened.error = error;
    return opened;
  }
  opened.file = FileAccess::Adopt(reinterpret_cast<uintptr_t>(handle), facts);
  return opened;
}

DWORD DesiredAccess(Access access) {
  return access == Access::Read ? GENERIC_READ : GENERIC_READ | GENERIC_WRITE;
}

// Where the file name starts in a path: after the last folder separator. In a double-byte code
// page a trail byte may equal a backslash, so lead bytes take their trail byte with them.
size_t FileNameStart(const std::string& path) {
  size_t start = 0;
  for (size_t i = 0; i < path.size(); ++i) {
    const char byte = path[i];
    if (IsDBCSLeadByte(static_cast<BYTE>(byte)) && i + 1 < path.size()) {
      ++i;
    } else if (FolderSeparators().find(byte) != std::string_view::npos) {
      start = i + 1;
    }
  }
  return start;
}

}  // namespace

// --- Process -------------------------------------------------------------------------------

void PrepareProcess() { SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX); }

// The C runtime's argv follows other quoting rules (backslash escapes): the raw line is split by
// the program's own rules instead.
std::vector<std::string> ProgramArguments(int, const char* const*) {
  return SplitCommandLine(GetCommandLineA());
}

std::string OwnExecutablePath() {
  std::string path(MAX_PATH, '\0');
  for (;;) {
    const DWORD length = GetModuleFileNameA(nullptr, path.data(), OneCallCount(path.size()));
    if (length == 0) return {};
    // A path that filled the buffer may have been cut short: try again with more room.
    if (length < path.size()) {
      path.resize(length);
      return path;
    }
    path.resize(path.size() * 2);
  }
}

std::string OwnModuleName() {
  const std::string path = OwnExecutablePath();
  return path.substr(FileNameStart(path));
}

uint64_t ImageOffsetOf(const void* address) {
  const auto image_start = reinterpret_cast<uintptr_t>(GetModuleHandleA(nullptr));
  return reinterpret_cast<uintptr_t>(address) - image_start;
}

void ExitProcess(int status) { ::ExitProcess(static_cast<UINT>(status)); }

// --- Names -----------------------------------------------------------------------------------

// No pattern matching and no time stamps: a name with wildcards is simply not found.
NameKind LookUpName(const std::string& name) {
  if (!NameFitsFileSystem(name)) return NameKind::Absent;
  const DWORD attributes = GetFileAttributesA(name.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return NameKind::Absent;
  return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? NameKind::Directory : NameKind::Other;
}

// The read-only attribute refuses every open for writing, whoever asks.
int WriteAccessError(const std::string& name) {
  if (!NameFitsFileSystem(name)) return ERROR_INVALID_NAME;
  const DWORD attributes = GetFileAttributesA(name.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return LastError();
  return (attributes & FILE_ATTRIBUTE_READONLY) != 0 ? ERROR_ACCESS_DENIED : 0;
}

int CreateFolder(const std::string& name) {
  if (!NameFitsFileSystem(name)) return ERROR_INVALID_NAME;
  return CreateDirectoryA(name.c_str(), nullptr) ? 0 : LastError();
}

// A reparse point that stands for a folder (a symbolic link to one, a junction) is itself a
// folder entry: RemoveDirectoryA takes the link away and leaves the folder it points to.
int RemoveFile(const std::string& name) {
  if (!NameFitsFileSystem(name)) return ERROR_INVALID_NAME;
  const DWORD attributes = GetFileAttributesA(name.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
      (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return RemoveDirectoryA(name.c_str()) ? 0 : LastError();
  }
  return DeleteFileA(name.c_str()) ? 0 : LastError();
}

int RemoveEmptyFolder(const std::string& name) {
  if (!NameFitsFileSystem(name)) return ERROR_INVALID_NAME;
  return RemoveDirectoryA(name.c_str()) ? 0 : LastError();
}

std::vector<std::string> FolderEntries(const std::string& name, int& error) {
  error = 0;
  std::vector<std::string> entries;
  if (!NameFitsFileSystem(name)) {
    error = ERROR_INVALID_NAME;
    return entries;
  }
  const bool ends_in_separator = !name.empty() && FileNameStart(name) == name.size();
  const std::string pattern = name + (ends_in_separator ? "*" : "\\*");
  WIN32_FIND_DATAA found;
  const HANDLE search = FindFirstFileA(pattern.c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) {
    // A folder with nothing in it, not even "." and "..": the root of an empty drive.
    if (GetLastError() != ERROR_FILE_NOT_FOUND) error = LastError();
    return entries;
  }
  do {
    const std::string entry = found.cFileName;
    if (entry != "." && entry != "..") entries.push_back(entry);
  } while (FindNextFileA(search, &found));
  if (GetLastError() != ERROR_NO_MORE_FILES) error = LastError();
  FindClose(search);
  return entries;
}

std::string_view FolderSeparators() { return "\\/:"; }

NameItself LookUpNameItself(const std::string& name) {
  if (!NameFitsFileSystem(name)) return {.kind = EntryKind::Absent, .error = ERROR_INVALID_NAME};
  const DWORD attributes = GetFileAttributesA(name.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const int error = LastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return {};
    return {.kind = EntryKind::Absent, .error = error};
  }
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return {.kind = EntryKind::Link};
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return {.kind = EntryKind::Folder};
  return {.kind = EntryKind::File};
}

int RenameWithoutReplacing(const std::string& from, const std::string& to) {
  if (!NameFitsFileSystem(from) || !NameFitsFileSystem(to)) return ERROR_INVALID_NAME;
  return MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH) ? 0 : LastError();
}

namespace {

int FlushFile(const std::string& name) {
  const HANDLE handle = CreateFileA(name.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return LastError();
  const int error = FlushFileBuffers(handle) ? 0 : LastError();
  CloseHandle(handle);
  return error;
}

}  // namespace

// Windows has no sync of a whole file system for an ordinary user: each file is flushed. Links
// are not followed.
int SyncFolderTree(const std::string& folder) {
  int error = 0;
  const std::vector<std::string> entries = FolderEntries(folder, error);
  for (const std::string& entry : entries) {
    if (error != 0) break;
    const std::string name = folder + "\\" + entry;
    switch (LookUpNameItself(name).kind) {
      case EntryKind::Folder:
        error = SyncFolderTree(name);
        break;
      case EntryKind::File:
        error = FlushFile(name);
        break;
      default:
        break;
    }
  }
  return error;
}

int SyncFolder(const std::string&) { return 0; }

namespace {

volatile LONG g_interruption_requested = 0;

BOOL WINAPI NoteInterruption(DWORD event) {
  InterlockedExchange(&g_interruption_requested, 1);
  // After a console close, a log-off or a shutdown the system ends the process as soon as the
  // handler returns: it waits here while the program takes back what it wrote and ends itself,
  // within the few seconds that the system allows.
  if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT) {
    Sleep(4500);
  }
  return TRUE;
}

}  // namespace

void CatchInterruptions() { SetConsoleCtrlHandler(NoteInterruption, TRUE); }

bool InterruptionRequested() { return InterlockedCompareExchange(&g_interruption_requested, 0, 0) != 0; }

// --- Console ---------------------------------------------------------------------------------

StreamKind StandardOutputKind() {
  const HANDLE output = StandardHandle(STD_OUTPUT_HANDLE);
  if (output == nullptr) return StreamKind::Absent;
  switch (GetFileType(output)) {
    case FILE_TYPE_CHAR:  // a console, NUL, a serial port
      return StreamKind::CharacterDevice;
    case FILE_TYPE_DISK:
    case FILE_TYPE_PIPE:
      return StreamKind::FileOrPipe;
    default:  // the system cannot tell: as good as none
      return StreamKind::Absent;
  }
}

// WriteFile, never WriteConsole: the bytes go out unconverted. A write that takes fewer bytes
// than given without an error is a full disk, as the runtime counts it.
int WriteStandardOutput(const char* bytes, size_t n) {
  const HANDLE output = StandardHandle(STD_OUTPUT_HANDLE);
  while (n > 0) {
    const DWORD asked = OneCallCount(n);
    DWORD written = 0;
    if (!WriteFile(output, bytes, asked, &written, nullptr)) return LastError();
    if (written < asked) return kDiskFull;
    bytes += written;
    n -= written;
  }
  return 0;
}

bool StandardInputIsOpen() { return StandardHandle(STD_INPUT_HANDLE) != nullptr; }

Result ReadStandardInputByte(char* byte) {
  DWORD read = 0;
  if (ReadFile(StandardHandle(STD_INPUT_HANDLE), byte, 1, &read, nullptr)) return {read, 0};
  const DWORD error = GetLastError();
  return error == ERROR_BROKEN_PIPE ? Result{0, 0} : Result{0, static_cast<int>(error)};
}

void WriteStandardError(const char* bytes, size_t n) {
  const HANDLE error_output = StandardHandle(STD_ERROR_HANDLE);
  if (error_output == nullptr) return;
  DWORD written = 0;
  WriteFile(error_output, bytes, OneCallCount(n), &written, nullptr);
}

bool StandardErrorIsTerminal() {
  const HANDLE error_output = StandardHandle(STD_ERROR_HANDLE);
  DWORD mode = 0;
  return error_output != nullptr && GetConsoleMode(error_output, &mode);
}

// The console shows the OEM code page; the report's bytes (a module name, say) are ANSI.
std::string ForReportConsole(const std::string& text) {
  std::string converted = text;
  if (!converted.empty()) {
    CharToOemBuffA(text.data(), converted.data(), OneCallCount(text.size()));
  }
  return converted;
}

// --- Error numbers ---------------------------------------------------------------------------

// The runtime's table, by number: Windows' own numbers are passed on unchanged.
ErrorMeaning MeaningOf(int error) {
  switch (error) {
    case 2:
      return ErrorMeaning::FileNotFound;
    case 3:
      return ErrorMeaning::InvalidFilename;
    case 4:
      return ErrorMeaning::TooManyOpenFiles;
    case 5:
      return ErrorMeaning::AccessDenied;
    case kReadBeyondEnd:
      return ErrorMeaning::ReadBeyondEnd;
    case kDiskFull:
      return ErrorMeaning::DiskFull;
    case 106:
      return ErrorMeaning::InvalidNumericInput;
    default:
      return ErrorMeaning::Other;
  }
}

FileIdentity IdentityOf(const File& file) {
  BY_HANDLE_FILE_INFORMATION information;
  if (!file.IsOpen() || !GetFileInformationByHandle(reinterpret_cast<HANDLE>(FileAccess::Handle(file)),
                                                    &information)) {
    return {};
  }
  return {information.dwVolumeSerialNumber,
          (uint64_t{information.nFileIndexHigh} << 32) | information.nFileIndexLow};
}

bool IsHeldElsewhere(int error) {
  return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION;
}

int ShortReadError() { return kReadBeyondEnd; }
int ShortWriteError() { return kDiskFull; }

std::string SystemErrorText(int error) {
  // The short transfers' codes are the runtime's, not the system's: the system's number for the
  // same meaning has the words.
  DWORD code = static_cast<DWORD>(error);
  if (error == kReadBeyondEnd) code = ERROR_HANDLE_EOF;
  if (error == kDiskFull) code = ERROR_DISK_FULL;
  char buffer[512] = {};
  const DWORD length =
      FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
                     buffer, sizeof buffer, nullptr);
  std::string text(buffer, length);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == '.' ||
                           text.back() == ' ')) {
    text.pop_back();
  }
  return text.empty() ? "error " + std::to_string(error) : text;
}

// --- Files -----------------------------------------------------------------------------------

// Share mode 0 is the system's own exclusion: while the handle is open no other open of the file
// succeeds, in any process, under any name (error 32), and the open fails while the file is open
// anywhere else.

Opened OpenSharedForReading(const std::string& name) {
  return OpenHandle(name, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
}

// As below: an open that succeeds found a file.
Opened OpenSharedForReadingIfPresent(const std::string& name) {
  return AbsentUnlessPresent(OpenSharedForReading(name), name);
}

Opened OpenExclusive(const std::string& name, Access access) {
  return OpenHandle(name, DesiredAccess(access), 0, OPEN_EXISTING);
}

// CreateFileA never opens a folder as a file: an open that succeeds found a file.
Opened OpenExclusiveIfPresent(const std::string& name, Access access) {
  return AbsentUnlessPresent(OpenExclusive(name, access), name);
}

// An existing file makes the creation fail (error 80): it never empties one.
Opened CreateExclusive(const std::string& name) {
  return OpenHandle(name, GENERIC_READ | GENERIC_WRITE, 0, CREATE_NEW);
}

Result ReadSome(File& file, char* buffer, size_t n) {
  DWORD read = 0;
  if (ReadFile(HandleOf(file), buffer, OneCallCount(n), &read, nullptr)) return {read, 0};
  const DWORD error = GetLastError();
  return IsEndOfData(error) ? Result{0, 0} : Result{0, static_cast<int>(error)};
}

Result ReadAt(File& file, int64_t position, char* buffer, size_t n) {
  return ReadContinuing(n, [&](size_t done) {
    OVERLAPPED at = AtPosition(position + static_cast<int64_t>(done));
    DWORD read = 0;
    if (ReadFile(HandleOf(file), buffer + done, OneCallCount(n - done), &read, &at)) {
      return Result{read, 0};
    }
    const DWORD error = GetLastError();
    return IsEndOfData(error) ? Result{0, 0} : Result{0, static_cast<int>(error)};
  });
}

Result WriteAt(File& file, int64_t position, const char* buffer, size_t n) {
  return WriteContinuing(n, [&](size_t done) {
    OVERLAPPED at = AtPosition(position + static_cast<int64_t>(done));
    DWORD written = 0;
    if (WriteFile(HandleOf(file), buffer + done, OneCallCount(n - done), &written, &at)) {
      return Result{written, 0};
    }
    return Result{0, LastError()};
  });
}

// Windows has no copy between two open handles inside the system: copies go through a buffer.
bool CanCopyInKernel(const File&, const File&) { return false; }

KernelCopy CopyInKernel(File&, int64_t, File&, int64_t, size_t) {
  return {.copied = 0, .error = 0, .unsupported = true};
}

Result CurrentSizeOf(const File& file) {
  if (!FileAccess::IsRegular(file)) return {SizeOf(file), 0};
  LARGE_INTEGER size;
  if (!GetFileSizeEx(HandleOf(file), &size)) return {0, LastError()};
  return {size.QuadPart, 0};
}

int SyncData(File& file) {
  if (!FileAccess::IsSyncable(file)) return 0;
  return FlushFileBuffers(HandleOf(file)) ? 0 : LastError();
}

int Close(File& file) {
  if (!file.IsOpen()) return 0;
  return CloseHandle(reinterpret_cast<HANDLE>(FileAccess::Release(file))) ? 0 : LastError();
}

}  // namespace tarnwick::platform
