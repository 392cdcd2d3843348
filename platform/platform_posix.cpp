#include <errno.h>
#include <fcntl.h>
#include <link.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <dirent.h>

#include <cstdlib>
#include <cstring>

#include "platform/command_line.h"
#include "platform/file_access.h"
#include "platform/platform.h"
#include "platform/platform_common.h"
#include "platform/syscalls_posix.h"

namespace tarnwick::platform {
namespace {

constexpr int kStandardInput = 0;
constexpr int kStandardOutput = 1;
constexpr int kStandardError = 2;

// Standard descriptors that were closed when the process started. Their numbers are held by
// /dev/null from then on; the channels still behave as absent.
bool g_arrived_closed[3] = {false, false, false};

// Waits until the descriptor can move bytes again; for descriptors that arrived non-blocking.
int WaitUntilReady(int fd, short events) {
  pollfd request = {.fd = fd, .events = events, .revents = 0};
  while (Syscalls().poll(&request, 1, -1) < 0) {
    if (errno != EINTR) return errno;
  }
  return 0;
}

// One read or write, retried while interrupted or not yet ready. Value: the count, or -1 with
// the error.
template <typename Transfer>
Result TransferOnce(int fd, short events, Transfer transfer) {
  for (;;) {
    const ssize_t moved = transfer();
    if (moved >= 0) return {moved, 0};
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return {0, errno};
    if (const int error = WaitUntilReady(fd, events); error != 0) return {0, error};
  }
}

int DescriptorOf(const File& file) { return static_cast<int>(FileAccess::Handle(file)); }

Opened Failed(int error) { return {.file = File(), .error = error, .absent = false}; }
Opened Absent() { return {.file = File(), .error = 0, .absent = true}; }

bool IsDirectory(int fd) {
  struct stat status;
  return Syscalls().fstat(fd, &status) == 0 && S_ISDIR(status.st_mode);
}

// A directory is never a BinaryFile or a list: where the name's lookup decides (a data file), it
// is absent; elsewhere the open fails as the system fails reading one.
enum class WhenDirectory { Absent, Fails };

// Takes the hold that keeps other opens away, then looks at what was opened: the kind and length
// of the file are measured once, here. A descriptor opened non-blocking, only so that a FIFO or
// device could not make the open wait, is made blocking again; on a regular file the flag changes
// nothing and is left.
Opened HoldOpened(int fd, int lock, WhenDirectory when_directory) {
  if (Syscalls().flock(fd, lock | LOCK_NB) != 0) {
    const int error = errno;
    const bool absent = when_directory == WhenDirectory::Absent && IsDirectory(fd);
    Syscalls().close(fd);
    return absent ? Absent() : Failed(error);
  }
  struct stat status;
  int error = Syscalls().fstat(fd, &status) == 0 ? 0 : errno;
  if (error == 0 && S_ISDIR(status.st_mode)) {
    Syscalls().close(fd);
    return when_directory == WhenDirectory::Absent ? Absent() : Failed(EISDIR);
  }
  FileOpenFacts facts;
  if (error == 0) {
    facts.regular = S_ISREG(status.st_mode);
    facts.syncable = facts.regular || S_ISBLK(status.st_mode);
    facts.size = facts.regular ? status.st_size : 0;
    facts.identity = {static_cast<uint64_t>(status.st_dev), static_cast<uint64_t>(status.st_ino)};
  }
  if (error == 0 && !facts.regular && Syscalls().fcntl(fd, F_SETFL, 0) != 0) error = errno;
  if (error == 0 && S_ISBLK(status.st_mode)) {
    uint64_t capacity = 0;
    if (Syscalls().block_device_size(fd, &capacity) != 0) error = errno;
    facts.size = static_cast<int64_t>(capacity);
  }
  if (error != 0) {
    Syscalls().close(fd);
    return Failed(error);
  }
  return {
      .file = FileAccess::Adopt(static_cast<uintptr_t>(fd), facts), .error = 0, .absent = false};
}

Opened OpenAndHold(const std::string& name, int flags, int lock, WhenDirectory when_directory) {
  if (!NameFitsFileSystem(name)) return Failed(EINVAL);
  const int fd = Syscalls().open(name.c_str(), flags | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0666);
  if (fd < 0) return Failed(errno);
  return HoldOpened(fd, lock, when_directory);
}

int OpenFlags(Access access) { return access == Access::Read ? O_RDONLY : O_RDWR; }

// A descriptor that cannot even be looked at counts as closed, whatever the error: its number may
// be free, and a file of the run that took it would receive the messages meant for the channel.
bool DescriptorIsClosed(int fd) { return Syscalls().fcntl(fd, F_GETFD, 0) < 0; }

}  // namespace

void PrepareProcess() {
  signal(SIGPIPE, SIG_IGN);
  for (int fd = kStandardInput; fd <= kStandardError; ++fd) {
    if (!DescriptorIsClosed(fd)) continue;
    g_arrived_closed[fd] = true;
    // The lowest free number is taken, and the lower standard ones are in use by now. A spare
    // that lands elsewhere means that this descriptor was open after all, only its look failed:
    // it would hold a higher standard number that may be free, so it goes.
    const int held = Syscalls().open("/dev/null", O_RDWR | O_CLOEXEC, 0);
    if (held >= 0 && held != fd) Syscalls().close(held);
  }
}

std::vector<std::string> ProgramArguments(int argc, const char* const* argv) {
  return ArgumentsFromList(argc, argv);
}

std::string OwnExecutablePath() {
  std::string path(256, '\0');
  for (;;) {
    const ssize_t length = Syscalls().readlink("/proc/self/exe", path.data(), path.size());
    if (length < 0) return {};
    if (static_cast<size_t>(length) < path.size()) {
      path.resize(static_cast<size_t>(length));
      return path;
    }
    path.resize(path.size() * 2);
  }
}

std::string OwnModuleName() {
  const std::string path = OwnExecutablePath();
  // Without the path, the name that the program was started by, so that the report still names
  // a module.
  if (path.empty()) return program_invocation_short_name;
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

namespace {

struct ImageSearch {
  uintptr_t address;
  uintptr_t image_start;
  bool found;
};

int FindImageHolding(dl_phdr_info* info, size_t, void* data) {
  auto* search = static_cast<ImageSearch*>(data);
  uintptr_t lowest = UINTPTR_MAX;
  bool holds = false;
  for (int i = 0; i < info->dlpi_phnum; ++i) {
    const ElfW(Phdr)& segment = info->dlpi_phdr[i];
    if (segment.p_type != PT_LOAD) continue;
    const uintptr_t start = info->dlpi_addr + segment.p_vaddr;
    if (start < lowest) lowest = start;
    if (search->address >= start && search->address < start + segment.p_memsz) holds = true;
  }
  if (!holds) return 0;
  search->image_start = lowest;
  search->found = true;
  return 1;
}

}  // namespace

uint64_t ImageOffsetOf(const void* address) {
  ImageSearch search = {reinterpret_cast<uintptr_t>(address), 0, false};
  dl_iterate_phdr(FindImageHolding, &search);
  return search.found ? search.address - search.image_start : search.address;
}

// A normal exit, with nothing of the program's own left to flush, so that leak checkers see the
// end of the process.
void ExitProcess(int status) { exit(status); }

NameKind LookUpName(const std::string& name) {
  struct stat status;
  if (!NameFitsFileSystem(name) || Syscalls().stat(name.c_str(), &status) != 0) {
    return NameKind::Absent;
  }
  return S_ISDIR(status.st_mode) ? NameKind::Directory : NameKind::Other;
}

// The effective user's rights, as an open would meet them; EROFS for a read-only mount.
int WriteAccessError(const std::string& name) {
  if (!NameFitsFileSystem(name)) return EINVAL;
  return Syscalls().faccessat(AT_FDCWD, name.c_str(), W_OK, AT_EACCESS) == 0 ? 0 : errno;
}

int CreateFolder(const std::string& name) {
  if (!NameFitsFileSystem(name)) return EINVAL;
  return Syscalls().mkdir(name.c_str(), 0777) == 0 ? 0 : errno;
}

int RemoveFile(const std::string& name) {
  if (!NameFitsFileSystem(name)) return EINVAL;
  return Syscalls().unlinkat(AT_FDCWD, name.c_str(), 0) == 0 ? 0 : errno;
}

int RemoveEmptyFolder(const std::string& name) {
  if (!NameFitsFileSystem(name)) return EINVAL;
  return Syscalls().unlinkat(AT_FDCWD, name.c_str(), AT_REMOVEDIR) == 0 ? 0 : errno;
}

std::vector<std::string> FolderEntries(const std::string& name, int& error) {
  std::vector<std::string> entries;
  error = 0;
  if (!NameFitsFileSystem(name)) {
    error = EINVAL;
    return entries;
  }
  DIR* folder = Syscalls().opendir(name.c_str());
  if (folder == nullptr) {
    error = errno;
    return entries;
  }
  for (;;) {
    // readdir answers nullptr both at the end and on an error; only errno tells them apart.
    errno = 0;
    const dirent* entry = Syscalls().readdir(folder);
    if (entry == nullptr) {
      error = errno;
      break;
    }
    const std::string entry_name = entry->d_name;
    if (entry_name != "." && entry_name != "..") entries.push_back(entry_name);
  }
  Syscalls().closedir(folder);
  return entries;
}

NameItself LookUpNameItself(const std::string& name) {
  if (!NameFitsFileSystem(name)) return {.kind = EntryKind::Absent, .error = EINVAL};
  struct stat status;
  if (Syscalls().lstat(name.c_str(), &status) != 0) {
    if (errno == ENOENT) return {};
    return {.kind = EntryKind::Absent, .error = errno};
  }
  if (S_ISLNK(status.st_mode)) return {.kind = EntryKind::Link};
  if (S_ISDIR(status.st_mode)) return {.kind = EntryKind::Folder};
  if (S_ISREG(status.st_mode)) return {.kind = EntryKind::File};
  return {.kind = EntryKind::Other};
}

namespace {

// Errors by which a file system says that it does not know RENAME_NOREPLACE.
bool RefusesNoReplace(int error) { return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP; }

}  // namespace

int RenameWithoutReplacing(const std::string& from, const std::string& to) {
  if (!NameFitsFileSystem(from) || !NameFitsFileSystem(to)) return EINVAL;
  if (Syscalls().renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
    return 0;
  }
  if (!RefusesNoReplace(errno)) return errno;
  // The check and the rename are two steps: only a name that appears between them is replaced.
  struct stat status;
  if (Syscalls().lstat(to.c_str(), &status) == 0) return EEXIST;
  if (errno != ENOENT) return errno;
  return Syscalls().rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

namespace {

// Opens a folder for a sync; -1 and errno on failure.
int OpenFolder(const std::string& folder) {
  return Syscalls().open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW, 0);
}

int SyncOpenFolder(int fd, bool whole_file_system) {
  int error = 0;
  if (whole_file_system && Syscalls().syncfs(fd) != 0) error = errno;
  while (error == 0 && Syscalls().fsync(fd) != 0) {
    if (errno != EINTR) error = errno;
  }
  Syscalls().close(fd);
  return error;
}

}  // namespace

int SyncFolderTree(const std::string& folder) {
  if (!NameFitsFileSystem(folder)) return EINVAL;
  const int fd = OpenFolder(folder);
  return fd < 0 ? errno : SyncOpenFolder(fd, true);
}

int SyncFolder(const std::string& folder) {
  if (!NameFitsFileSystem(folder)) return EINVAL;
  const int fd = OpenFolder(folder);
  return fd < 0 ? errno : SyncOpenFolder(fd, false);
}

namespace {

volatile sig_atomic_t g_interruption_requested = 0;

void NoteInterruption(int) { g_interruption_requested = 1; }

}  // namespace

void CatchInterruptions() {
  struct sigaction action = {};
  action.sa_handler = NoteInterruption;
  sigemptyset(&action.sa_mask);
  // Calls in progress go on where they can: the program looks at the flag between its steps.
  action.sa_flags = SA_RESTART;
  for (const int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
    sigaction(signal_number, &action, nullptr);
  }
}

bool InterruptionRequested() { return g_interruption_requested != 0; }

std::string_view FolderSeparators() { return "/"; }

StreamKind StandardOutputKind() {
  struct stat status;
  if (g_arrived_closed[kStandardOutput] || Syscalls().fstat(kStandardOutput, &status) != 0) {
    return StreamKind::Absent;
  }
  return S_ISCHR(status.st_mode) ? StreamKind::CharacterDevice : StreamKind::FileOrPipe;
}

int WriteStandardOutput(const char* bytes, size_t n) {
  while (n > 0) {
    const Result written = TransferOnce(
        kStandardOutput, POLLOUT, [&] { return Syscalls().write(kStandardOutput, bytes, n); });
    if (written.error != 0) return written.error;
    if (written.value == 0) return ShortWriteError();
    bytes += written.value;
    n -= static_cast<size_t>(written.value);
  }
  return 0;
}

bool StandardInputIsOpen() {
  struct stat status;
  return !g_arrived_closed[kStandardInput] && Syscalls().fstat(kStandardInput, &status) == 0;
}

Result ReadStandardInputByte(char* byte) {
  return TransferOnce(kStandardInput, POLLIN,
                      [&] { return Syscalls().read(kStandardInput, byte, 1); });
}

void WriteStandardError(const char* bytes, size_t n) {
  if (g_arrived_closed[kStandardError]) return;
  [[maybe_unused]] const ssize_t ignored = Syscalls().write(kStandardError, bytes, n);
}

bool StandardErrorIsTerminal() {
  return !g_arrived_closed[kStandardError] && Syscalls().isatty(kStandardError) == 1;
}

std::string ForReportConsole(const std::string& text) { return text; }

ErrorMeaning MeaningOf(int error) {
  switch (error) {
    case ENOENT:
      return ErrorMeaning::FileNotFound;
    case ENAMETOOLONG:
      return ErrorMeaning::InvalidFilename;
    case EMFILE:
    case ENFILE:
      return ErrorMeaning::TooManyOpenFiles;
    case EACCES:
    case EPERM:
      return ErrorMeaning::AccessDenied;
    case ENOSPC:
    case EDQUOT:
      return ErrorMeaning::DiskFull;
    default:
      return ErrorMeaning::Other;
  }
}

bool IsHeldElsewhere(int error) { return error == EWOULDBLOCK; }

FileIdentity IdentityOf(const File& file) { return FileAccess::Identity(file); }

int ShortReadError() { return EIO; }
int ShortWriteError() { return EIO; }

std::string SystemErrorText(int error) {
  char buffer[256] = {};
  // The GNU strerror_r may answer with a text of its own rather than fill the buffer.
  const char* text = strerror_r(error, buffer, sizeof buffer);
  return text != nullptr && *text != '\0' ? std::string(text) : "error " + std::to_string(error);
}

Opened OpenSharedForReading(const std::string& name) {
  return OpenAndHold(name, O_RDONLY, LOCK_SH, WhenDirectory::Fails);
}

Opened OpenSharedForReadingIfPresent(const std::string& name) {
  return AbsentUnlessPresent(OpenAndHold(name, O_RDONLY, LOCK_SH, WhenDirectory::Absent), name);
}

Opened OpenExclusive(const std::string& name, Access access) {
  return OpenAndHold(name, OpenFlags(access), LOCK_EX, WhenDirectory::Fails);
}

Opened OpenExclusiveIfPresent(const std::string& name, Access access) {
  return AbsentUnlessPresent(OpenAndHold(name, OpenFlags(access), LOCK_EX, WhenDirectory::Absent),
                             name);
}

// O_EXCL alone already refuses a symbolic link at the name; O_NOFOLLOW says so at the call.
Opened CreateExclusive(const std::string& name) {
  return OpenAndHold(name, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW, LOCK_EX, WhenDirectory::Fails);
}

Result ReadSome(File& file, char* buffer, size_t n) {
  const int fd = DescriptorOf(file);
  const Result read = TransferOnce(fd, POLLIN, [&] { return Syscalls().read(fd, buffer, n); });
  return read.error == EPIPE ? Result{0, 0} : read;
}

Result ReadAt(File& file, int64_t position, char* buffer, size_t n) {
  const int fd = DescriptorOf(file);
  return ReadContinuing(n, [&](size_t done) {
    return TransferOnce(fd, POLLIN, [&] {
      return Syscalls().pread(fd, buffer + done, n - done,
                              static_cast<off_t>(position + static_cast<int64_t>(done)));
    });
  });
}

Result WriteAt(File& file, int64_t position, const char* buffer, size_t n) {
  const int fd = DescriptorOf(file);
  return WriteContinuing(n, [&](size_t done) {
    return TransferOnce(fd, POLLOUT, [&] {
      return Syscalls().pwrite(fd, buffer + done, n - done,
                               static_cast<off_t>(position + static_cast<int64_t>(done)));
    });
  });
}

bool CanCopyInKernel(const File& source, const File& destination) {
  return FileAccess::IsRegular(source) && FileAccess::IsRegular(destination);
}

namespace {

// The errors by which the kernel says that it cannot copy between these two files at all (other
// file systems, a kernel without the call, a file system that refuses): the buffer can.
bool MeansUnsupported(int error) {
  return error == EXDEV || error == EINVAL || error == EOPNOTSUPP || error == ENOSYS;
}

}  // namespace

KernelCopy CopyInKernel(File& source, int64_t source_position, File& destination,
                        int64_t destination_position, size_t n) {
  const int source_fd = DescriptorOf(source);
  const int destination_fd = DescriptorOf(destination);
  size_t done = 0;
  while (done < n) {
    off_t from = static_cast<off_t>(source_position + static_cast<int64_t>(done));
    off_t to = static_cast<off_t>(destination_position + static_cast<int64_t>(done));
    const Result copied = TransferOnce(destination_fd, POLLOUT, [&] {
      return Syscalls().copy_file_range(source_fd, &from, destination_fd, &to, n - done, 0);
    });
    if (copied.error != 0) {
      return {.copied = static_cast<int64_t>(done),
              .error = MeansUnsupported(copied.error) ? 0 : copied.error,
              .unsupported = MeansUnsupported(copied.error)};
    }
    if (copied.value == 0) break;
    done += static_cast<size_t>(copied.value);
  }
  return {.copied = static_cast<int64_t>(done), .error = 0, .unsupported = false};
}

Result CurrentSizeOf(const File& file) {
  struct stat status;
  if (Syscalls().fstat(DescriptorOf(file), &status) != 0) return {0, errno};
  return {S_ISREG(status.st_mode) ? static_cast<int64_t>(status.st_size) : SizeOf(file), 0};
}

int SyncData(File& file) {
  if (!FileAccess::IsSyncable(file)) return 0;
  const int fd = DescriptorOf(file);
  while (Syscalls().fdatasync(fd) != 0) {
    if (errno != EINTR) return errno;
  }
  return 0;
}

int Close(File& file) {
  if (!file.IsOpen()) return 0;
  // On Linux the descriptor is gone even when close reports EINTR: never retried.
  return Syscalls().close(static_cast<int>(FileAccess::Release(file))) == 0 ? 0 : errno;
}

}  // namespace tarnwick::platform
