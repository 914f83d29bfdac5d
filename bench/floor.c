/* The least a no-op check can do: for each line of a list, open the file,
 * read it ("r PATH") or not ("t PATH"), read its time with fstat, close it.
 * Files that do not open are passed over. */
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: floor LIST\n");
    return 2;
  }
  FILE* list = fopen(argv[1], "r");
  if (list == NULL) return 2;
  char line[4096], buffer[65536];
  long opened = 0;
  while (fgets(line, sizeof line, list) != NULL) {
    line[strcspn(line, "\n")] = '\0';
    int fd = open(line + 2, O_RDONLY);
    if (fd < 0) continue;
    ++opened;
    if (line[0] == 'r') {
      while (read(fd, buffer, sizeof buffer) > 0) {
      }
    }
    struct stat st;
    fstat(fd, &st);
    close(fd);
  }
  fclose(list);
  printf("%ld files\n", opened);
  return 0;
}
