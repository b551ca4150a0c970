#pragma once
// Secrets in memory, with switches that make reads or writes fail as a locked store would.
#include <map>
#include <mutex>
#include <string>

#include "platform/secret_store.h"

namespace ferrowhistle::platform {

class MemorySecretStore : public SecretStore {
 public:
  SecretRead find(std::string_view account) override;
  bool store(std::string_view account, std::string_view value) override;

  void set(std::string_view account, std::string value);
  void erase(std::string_view account);
  std::map<std::string, std::string, std::less<>> values();
  void fail_reads(bool fail);
  void fail_writes(bool fail);
  // Writes report success but keep nothing.
  void drop_writes(bool drop);
  int writes();

 private:
  std::mutex mutex_;
  std::map<std::string, std::string, std::less<>> values_;
  bool fail_reads_ = false;
  bool fail_writes_ = false;
  bool drop_writes_ = false;
  int writes_ = 0;
};

}  // namespace ferrowhistle::platform
