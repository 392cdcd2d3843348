// holder.exe NAME: opens the file NAME for reading with share mode 0, so that no other open of it
// succeeds while it is held, writes "held" and a line feed to standard output, and holds the file
// until standard input ends. Exit status 0, or 1 with a line on standard error when the file
// cannot be opened.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

namespace {

void Write(DWORD which, const char* text) {
  DWORD written = 0;
  WriteFile(GetStdHandle(which), text, static_cast<DWORD>(lstrlenA(text)), &written, nullptr);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    Write(STD_ERROR_HANDLE, "usage: holder.exe NAME\n");
    return 2;
  }
  const HANDLE held =
      CreateFileA(argv[1], GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (held == INVALID_HANDLE_VALUE) {
    Write(STD_ERROR_HANDLE, "holder.exe: cannot open the file\n");
    return 1;
  }
  Write(STD_OUTPUT_HANDLE, "held\n");
  // Ending on the end of standard input, not on a signal, closes the handle before the process
  // is gone: whoever waited for the holder finds the file free.
  char byte;
  DWORD read = 0;
  while (ReadFile(GetStdHandle(STD_INPUT_HANDLE), &byte, 1, &read, nullptr) && read == 1) {
  }
  CloseHandle(held);
  return 0;
}
