#include "kit/memory/MemoryStoreFactory.hpp"

#include "kit/base/Log.hpp"
#include "kit/memory/FileMemoryStore.hpp"
#include "kit/memory/SQLiteMemoryStore.hpp"
#include "kit/memory/StoreConfig.hpp"

namespace lumo {

std::shared_ptr<MemoryStore> MemoryStoreFactory::make(const Workspace& workspace) {
  if (StoreConfig::load(workspace).backend == StoreBackend::sqlite) {
    try {
      return std::make_shared<SQLiteMemoryStore>(workspace);
    } catch (const std::exception& e) {
      log("memory", std::string("brain.db did not open, using the JSON files: ") + e.what());
    }
  }
  return std::make_shared<FileMemoryStore>(workspace);
}

}  // namespace lumo
