/* The least durable work a complete run needs, done directly: make the twelve directories,
 * write the thirteen files as temporary files, then issue their thirteen flushes together (one
 * thread each, so that the file system can commit them in one go), rename each over its name,
 * and flush together the four directories in which entries were made or renamed. The benchmark
 * measures the program against this. */
#include <fcntl.h>
#include <pthread.h>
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

static void* Flush(void* fd) {
  return fsync(*(int*)fd) == 0 ? NULL : fd;
}

/* Flushes every descriptor on a thread of its own and closes it; 0 when all went well. */
static int FlushTogether(int* fds, int count) {
  pthread_t threads[kFileCount];
  int failed = 0;
  for (int i = 0; i < count; ++i) {
    if (pthread_create(&threads[i], NULL, Flush, &fds[i]) != 0) return -1;
  }
  for (int i = 0; i < count; ++i) {
    void* result = NULL;
    pthread_join(threads[i], &result);
    if (result != NULL || close(fds[i]) != 0) failed = -1;
  }
  return failed;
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
  if (FlushTogether(fds, kFileCount) != 0) return Fail("flush");
  for (int i = 0; i < kFileCount; ++i) {
    if (rename(temp[i], kFiles[i]) != 0) return Fail(kFiles[i]);
  }
  static const char* const kChanged[] = {".", "inbox", "outbox", "workorder"};
  int dirs[4];
  for (int i = 0; i < 4; ++i) {
    dirs[i] = open(kChanged[i], O_RDONLY | O_DIRECTORY);
    if (dirs[i] < 0) return Fail(kChanged[i]);
  }
  if (FlushTogether(dirs, 4) != 0) return Fail("flush");
  return 0;
}
