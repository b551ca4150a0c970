/*
 * Maps account names to values under one mutex. The overridden find() and store() obey the failure
 * switches, while set(), erase() and values() bypass them, so a test can prepare and inspect the
 * contents even while reads or writes fail.
 */
#include "support/platform/memory_secret_store.h"

namespace ferrowhistle::platform {

SecretRead MemorySecretStore::find(std::string_view account) {
  std::lock_guard lock(mutex_);
  // Comes before the lookup, so an account that is missing gives Error too, not NotFound.
  if (fail_reads_) return {SecretLookup::Error, {}};
  const auto found = values_.find(account);
  if (found == values_.end()) return {SecretLookup::NotFound, {}};
  return {SecretLookup::Found, found->second};
}

bool MemorySecretStore::store(std::string_view account, std::string_view value) {
  std::lock_guard lock(mutex_);
  if (fail_writes_) return false;
  // Refused writes are not counted, but dropped ones are: they return true and leave an older
  // value in place.
  ++writes_;
  if (!drop_writes_) values_.insert_or_assign(std::string(account), std::string(value));
  return true;
}

void MemorySecretStore::set(std::string_view account, std::string value) {
  std::lock_guard lock(mutex_);
  values_.insert_or_assign(std::string(account), std::move(value));
}

void MemorySecretStore::erase(std::string_view account) {
  std::lock_guard lock(mutex_);
  if (const auto found = values_.find(account); found != values_.end()) values_.erase(found);
}

std::map<std::string, std::string, std::less<>> MemorySecretStore::values() {
  std::lock_guard lock(mutex_);
  return values_;
}

void MemorySecretStore::fail_reads(bool fail) {
  std::lock_guard lock(mutex_);
  fail_reads_ = fail;
}

void MemorySecretStore::fail_writes(bool fail) {
  std::lock_guard lock(mutex_);
  fail_writes_ = fail;
}

void MemorySecretStore::drop_writes(bool drop) {
  std::lock_guard lock(mutex_);
  drop_writes_ = drop;
}

int MemorySecretStore::writes() {
  std::lock_guard lock(mutex_);
  return writes_;
}

}  // namespace ferrowhistle::platform
