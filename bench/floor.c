/* The least durable work a complete run needs, done directly: make the twelve directories,
 * write the thirteen files as temporary files, then flush them all (so that the file system can
 * commit them together), rename each over its name, and flush the two directories that receive
 * them. The benchmark measures the program against this. */
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

static const char* const kDirs[] = {"error",
                                    "log",
                                    "notice",
                                    "pki",
                                    "receipt",
                                    "inbox",
                                    "inbox/ACME01",
                                    "inbox/08925485US00",
                                    "outbox",
                                    "outbox/tovak",
                                    "outbox/08925485US00",
                                    "workorder"};
static const char* const kFiles[] = {
    "zarnagent.cfg",         "SendToTovakServer.cfg",    "workorder/test1.wo",
    "workorder/test2.wo",    "workorder/test3.wo",       "workorder/test4.wo",
    "workorder/test5.wo",    "workorder/addkeys.wo",     "workorder/exportkeys.wo",
    "workorder/addkeys2.wo", "workorder/exportkeys2.wo", "workorder/tovak.wo",
    "workorder/rararar.wo"};
enum { kFileCount = sizeof kFiles / sizeof kFiles[0] };

static int Fail(const char* what) {
  perror(what);
  return 1;
}

int main(void) {
  /* About the size of a real work order. */
  static const char kContents[] =
      "<xml>\r\n\r\n# Basic File Send\r\n\r\n<command>send http ACME01 TOVAKAS2TEST -fNtest.txt "
      "-n1</command>\r\n\r\n</xml>\r\n";
  char temp[kFileCount][64];
  for (size_t i = 0; i < sizeof kDirs / sizeof kDirs[0]; ++i) {
    if (mkdir(kDirs[i], 0755) != 0) return Fail(kDirs[i]);
  }
  int fds[kFileCount];
  for (int i = 0; i < kFileCount; ++i) {
    snprintf(temp[i], sizeof temp[i], "%s.tmp", kFiles[i]);
    fds[i] = open(temp[i], O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (fds[i] < 0) return Fail(temp[i]);
    if (write(fds[i], kContents, sizeof kContents - 1) != (ssize_t)(sizeof kContents - 1)) {
      return Fail(temp[i]);
    }
  }
  for (int i = 0; i < kFileCount; ++i) {
    if (fsync(fds[i]) != 0 || close(fds[i]) != 0) return Fail(temp[i]);
  }
  for (int i = 0; i < kFileCount; ++i) {
    if (rename(temp[i], kFiles[i]) != 0) return Fail(kFiles[i]);
  }
  const char* const synced[] = {".", "workorder"};
  for (int i = 0; i < 2; ++i) {
    int fd = open(synced[i], O_RDONLY | O_DIRECTORY);
    if (fd < 0 || fsync(fd) != 0 || close(fd) != 0) return Fail(synced[i]);
  }
  return 0;
}
