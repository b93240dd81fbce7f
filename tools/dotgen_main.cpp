// dotgen: command-line host of the halftone library.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "dotgen/dotgen.h"

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: dotgen count INKSETROW\n"
               "       dotgen order INKSETROW [--module PATH]\n"
               "       dotgen worksize --module PATH [--inks ROW]\n");
  return 2;
}

// A data module file mapped read-only for the life of the process.
const void* MapModule(const char* path) {
  int fd = open(path, O_RDONLY);
  if (fd < 0) {
    std::fprintf(stderr, "dotgen: cannot open data module %s: %s\n", path, std::strerror(errno));
    return nullptr;
  }
  struct stat st{};
  void* image = MAP_FAILED;
  if (fstat(fd, &st) == 0 && st.st_size >= 16) {
    image = mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
  }
  close(fd);
  if (image == MAP_FAILED || std::memcmp(image, "DTABRES1", 8) != 0) {
    std::fprintf(stderr, "dotgen: %s is not a data module\n", path);
    return nullptr;
  }
  return image;
}

const char* OptionValue(int argc, char** argv, const char* name) {
  for (int i = 2; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], name) == 0) return argv[i + 1];
  }
  return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage();
  std::string command = argv[1];
  TableSetParams tableSet{};
  EngineParams engine{};
  HtInitParams init{};
  init.tableSetA = &tableSet;
  init.engineParams = &engine;
  if (const char* module = OptionValue(argc, argv, "--module")) {
    init.dataModule = MapModule(module);
    if (init.dataModule == nullptr) return 1;
  }

  if (command == "count" && argc >= 3) {
    std::printf("%d\n", HalftoneOutColorNum(std::atoi(argv[2])));
    return 0;
  }
  if (command == "order" && argc >= 3) {
    engine.inkSetRow = std::atoi(argv[2]);
    uint8_t order[32];
    int32_t n = HalftoneOutColorOrder(order, sizeof order, 1, &init);
    if (n < 0) {
      std::fprintf(stderr, "dotgen: ink-set row %d has no output planes\n", engine.inkSetRow);
      return 1;
    }
    for (int32_t i = 0; i < n; ++i) std::printf(i ? " %u" : "%u", order[i]);
    std::printf("\n");
    return 0;
  }
  if (command == "worksize" && init.dataModule != nullptr) {
    const char* inks = OptionValue(argc, argv, "--inks");
    engine.inkSetRow = inks ? std::atoi(inks) : 9;
    HtContext* context = nullptr;
    int32_t status = VuveInit(&context, 1, &init);
    if (status != HT_OK) {
      std::fprintf(stderr, "dotgen: VuveInit failed with status %d\n", status);
      return 1;
    }
    std::printf("%u\n", VuveWorkSize(context));
    status = VuveEnd(context);
    if (status != HT_OK) {
      std::fprintf(stderr, "dotgen: VuveEnd failed with status %d\n", status);
      return 1;
    }
    return 0;
  }
  return Usage();
}
