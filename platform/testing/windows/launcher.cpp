// launcher.exe INPUT OUTPUT PROGRAM COMMAND-LINE-FILE: starts PROGRAM with CreateProcessA and
// exactly the bytes of COMMAND-LINE-FILE as its command line, waits for it and ends with its exit
// status. Standard error is the launcher's own; standard input and output are chosen:
//   INPUT   inherit      the launcher's own standard input
//           none         no handle at all (NULL)
//           writer-gone  the reading end of a pipe whose writing end is already closed
//   OUTPUT  inherit      the launcher's own standard output
//           none         no handle at all (NULL)
//           reader-gone  the writing end of a pipe whose reading end is already closed
// The launcher's own failures end it with status 255 and a line on standard error.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <string>

namespace {

[[noreturn]] void Fail(const char* what) {
  DWORD written = 0;
  const std::string line = std::string("launcher.exe: ") + what + "\n";
  WriteFile(GetStdHandle(STD_ERROR_HANDLE), line.data(), static_cast<DWORD>(line.size()), &written,
            nullptr);
  ExitProcess(255);
}

std::string ReadWholeFile(const char* name) {
  const HANDLE file = CreateFileA(name, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) Fail("cannot open the command-line file");
  std::string bytes;
  char buffer[4096];
  DWORD read = 0;
  while (ReadFile(file, buffer, sizeof buffer, &read, nullptr) && read > 0)
    bytes.append(buffer, read);
  CloseHandle(file);
  return bytes;
}

// A copy of one of the launcher's standard handles that the child can inherit; NULL stays NULL.
HANDLE InheritableStandardHandle(DWORD which) {
  const HANDLE own = GetStdHandle(which);
  if (own == nullptr || own == INVALID_HANDLE_VALUE) return nullptr;
  HANDLE copy = nullptr;
  if (!DuplicateHandle(GetCurrentProcess(), own, GetCurrentProcess(), &copy, 0, TRUE,
                       DUPLICATE_SAME_ACCESS)) {
    Fail("cannot duplicate a standard handle");
  }
  return copy;
}

// One end of a Windows pipe whose other end is already closed.
enum class PipeEnd { Reader, Writer };
HANDLE PipeEndAlone(PipeEnd kept) {
  SECURITY_ATTRIBUTES inheritable = {sizeof inheritable, nullptr, TRUE};
  HANDLE reader = nullptr;
  HANDLE writer = nullptr;
  if (!CreatePipe(&reader, &writer, &inheritable, 0)) Fail("cannot create a pipe");
  CloseHandle(kept == PipeEnd::Reader ? writer : reader);
  return kept == PipeEnd::Reader ? reader : writer;
}

HANDLE StandardInputFor(const std::string& mode) {
  if (mode == "inherit") return InheritableStandardHandle(STD_INPUT_HANDLE);
  if (mode == "none") return nullptr;
  if (mode == "writer-gone") return PipeEndAlone(PipeEnd::Reader);
  Fail("INPUT is inherit, none or writer-gone");
}

HANDLE StandardOutputFor(const std::string& mode) {
  if (mode == "inherit") return InheritableStandardHandle(STD_OUTPUT_HANDLE);
  if (mode == "none") return nullptr;
  if (mode == "reader-gone") return PipeEndAlone(PipeEnd::Writer);
  Fail("OUTPUT is inherit, none or reader-gone");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) Fail("usage: launcher.exe INPUT OUTPUT PROGRAM COMMAND-LINE-FILE");
  std::string command_line = ReadWholeFile(argv[4]);

  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = StandardInputFor(argv[1]);
  startup.hStdOutput = StandardOutputFor(argv[2]);
  startup.hStdError = InheritableStandardHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION started = {};
  if (!CreateProcessA(argv[3], command_line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                      &startup, &started)) {
    Fail("cannot start the program");
  }
  // The child holds its own copies now: the launcher keeps no end of a pipe open.
  for (const HANDLE handle : {startup.hStdInput, startup.hStdOutput, startup.hStdError}) {
    if (handle != nullptr) CloseHandle(handle);
  }
  WaitForSingleObject(started.hProcess, INFINITE);
  DWORD status = 255;
  GetExitCodeProcess(started.hProcess, &status);
  return static_cast<int>(status);
}
