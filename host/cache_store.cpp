#include "host/cache_store.h"

#include <unistd.h>

#include <cstdio>
#include <string>

#include "host/library.h"

namespace orlix {

namespace {

void Append(void* context, const char* data, int32_t size) {
  static_cast<std::string*>(context)->append(data, static_cast<size_t>(size));
}

}  // namespace

std::string CachePathIn(const std::string& configurationDir) {
  return configurationDir + "/.orlixmake_deps";
}

void LoadDependencyCache(const OrlixExtension* extension, const std::string& configurationDir) {
  if (!ORLIXMAKE_OFFERS(extension, loadCache)) return;
  std::FILE* file = std::fopen(CachePathIn(configurationDir).c_str(), "rb");
  if (file == nullptr) return;
  std::string bytes;
  char buffer[65536];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) bytes.append(buffer, n);
  std::fclose(file);
  if (bytes.size() < INT32_MAX)
    extension->loadCache(bytes.data(), static_cast<int32_t>(bytes.size()));
}

void SaveDependencyCache(const OrlixExtension* extension, const std::string& configurationDir) {
  if (!ORLIXMAKE_OFFERS(extension, saveCache) || access(configurationDir.c_str(), W_OK) != 0)
    return;
  std::string bytes;
  if (extension->saveCache(Append, &bytes) == 0) return;
  const std::string path = CachePathIn(configurationDir);
  const std::string fresh = path + "." + std::to_string(getpid());
  std::FILE* out = std::fopen(fresh.c_str(), "wb");
  if (out == nullptr) return;
  bool written = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
  written = std::fclose(out) == 0 && written;
  if (!written || std::rename(fresh.c_str(), path.c_str()) != 0) std::remove(fresh.c_str());
}

}  // namespace orlix
