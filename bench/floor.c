/* The floor of the many-entries case: a forward patch run written with the fewest system calls
 * that do the same work an entry as Tarnwick (open the data file, lock it, fstat it, copy it into
 * the target, close it), the list read 128 bytes at a time, the output handed over in 128-byte
 * blocks, and one fdatasync of the target before the summary line. Same output, same bytes.
 *
 * It knows only what the benchmark's lists hold: decimal numbers and plain names. Anything that
 * goes wrong ends it with status 1 and a word on standard error, so that the benchmark notices.
 *
 *   floor TARGET LIST
 */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

enum { kChunk = 61440, kBlock = 128, kLineMax = 4096 };

static void Die(const char* what) {
  fprintf(stderr, "floor: %s: %s\n", what, strerror(errno));
  exit(1);
}

/* The list, read in 128-byte reads. */
static int list_fd;
static char list_buffer[kBlock];
static size_t list_start, list_end;

/* Reads one line without its LF or CR LF into line; at the end of the list, an empty line. */
static void NextLine(char* line) {
  size_t n = 0;
  for (;;) {
    if (list_start == list_end) {
      const ssize_t got = read(list_fd, list_buffer, kBlock);
      if (got < 0) Die("read list");
      if (got == 0) break;
      list_start = 0;
      list_end = (size_t)got;
    }
    const char c = list_buffer[list_start++];
    if (c == '\n') break;
    if (n + 1 < kLineMax) line[n++] = c;
  }
  if (n > 0 && line[n - 1] == '\r') --n;
  line[n] = '\0';
}

static int AtEnd(void) {
  if (list_start != list_end) return 0;
  const ssize_t got = read(list_fd, list_buffer, kBlock);
  if (got < 0) Die("read list");
  list_start = 0;
  list_end = (size_t)got;
  return got == 0;
}

/* A plain decimal number, or -1. */
static int64_t Number(const char* text) {
  if (*text == '\0') return -1;
  int64_t value = 0;
  for (; *text; ++text) {
    if (*text < '0' || *text > '9' || value > (INT64_MAX - 9) / 10) return -1;
    value = value * 10 + (*text - '0');
  }
  return value;
}

/* Standard output in whole 128-byte blocks, the last one shorter. */
static char out_block[kBlock];
static size_t out_used;

static void FlushOutput(void) {
  if (out_used > 0 && write(1, out_block, out_used) != (ssize_t)out_used) Die("write output");
  out_used = 0;
}

static void Say(const char* text) {
  for (; *text; ++text) {
    out_block[out_used++] = *text;
    if (out_used == kBlock) FlushOutput();
  }
}

static int OpenHeld(const char* name, int flags, int lock) {
  const int fd = open(name, flags | O_CLOEXEC);
  if (fd < 0) return -1;
  if (flock(fd, lock | LOCK_NB) != 0) Die(name);
  return fd;
}

/* copy_file_range in steps of at most 61440 bytes; the 61440-byte buffer where it cannot. */
static void Copy(int source, int target, int64_t offset, int64_t n) {
  static char buffer[kChunk];
  int64_t done = 0;
  int in_kernel = 1;
  while (done < n) {
    const size_t step = (size_t)(n - done < kChunk ? n - done : kChunk);
    ssize_t moved;
    if (in_kernel) {
      loff_t from = done, to = offset + done;
      moved = copy_file_range(source, &from, target, &to, step, 0);
      if (moved < 0 && (errno == EXDEV || errno == EINVAL || errno == EOPNOTSUPP ||
                        errno == ENOSYS)) {
        in_kernel = 0;
        continue;
      }
    } else {
      moved = pread(source, buffer, step, done);
      if (moved > 0 && pwrite(target, buffer, (size_t)moved, offset + done) != moved) {
        Die("pwrite");
      }
    }
    if (moved <= 0) Die("copy");
    done += moved;
  }
}

int main(int argc, char** argv) {
  static char line[kLineMax], name[kLineMax], message[kLineMax + 64];
  if (argc != 3) {
    fprintf(stderr, "usage: floor TARGET LIST\n");
    return 2;
  }
  list_fd = OpenHeld(argv[2], O_RDONLY, LOCK_SH);
  if (list_fd < 0) Die(argv[2]);
  NextLine(line);
  const int64_t declared = Number(line);
  const int target = OpenHeld(argv[1], O_RDWR, LOCK_EX);
  struct stat status;
  if (target < 0 || fstat(target, &status) != 0) Die(argv[1]);
  if (status.st_size != declared) {
    Say("Size of target file is different from size described in TXT!\r\n");
    FlushOutput();
    return 0;
  }
  int any_failed = 0;
  while (!AtEnd()) {
    NextLine(line);
    NextLine(name);
    const int64_t offset = Number(line);
    if (offset < 0) continue;
    const int data = OpenHeld(name, O_RDONLY, LOCK_EX);
    if (data < 0 && errno != ENOENT) Die(name);
    if (data >= 0 && fstat(data, &status) != 0) Die(name);
    if (data < 0 || S_ISDIR(status.st_mode)) {
      if (data >= 0) close(data);
      Say("ERROR: a data file does not exist!\r\n");
      any_failed = 1;
      continue;
    }
    if (offset > declared - status.st_size) {
      Say("ERROR: an offset too big!\r\n");
      any_failed = 1;
    } else if (status.st_size == 0) {
      snprintf(message, sizeof message, "SKIP: offset %lld; bytes: 0\r\n", (long long)offset);
      Say(message);
    } else {
      Copy(data, target, offset, status.st_size);
      snprintf(message, sizeof message, "OK: Patched at offset %lld; bytes: %lld\r\n",
               (long long)offset, (long long)status.st_size);
      Say(message);
    }
    close(data);
  }
  if (fdatasync(target) != 0) Die("fdatasync");
  Say(any_failed ? "Wrong patch.\r\n" : "Successfully patched!\r\n");
  FlushOutput();
  close(list_fd);
  return 0;
}
