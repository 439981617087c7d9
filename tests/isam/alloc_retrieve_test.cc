// A retrieval allocates nothing: every table is allocated at start-up. This
// program replaces the global operator new and, with the GNU C library, the
// malloc family, and counts their calls around many retrievals of found and
// absent keys. The sanitizers bring their own allocators, so under them the
// test is skipped.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "tests/isam/search_fixture.h"
#include "tools/userset_builder.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(memory_sanitizer)
#define TOBRAX_OWN_ALLOCATOR 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define TOBRAX_OWN_ALLOCATOR 1
#endif

namespace {
long allocation_calls = 0;
#ifdef TOBRAX_OWN_ALLOCATOR
constexpr bool kCountable = false;
#else
constexpr bool kCountable = true;
#endif
}  // namespace

#ifndef TOBRAX_OWN_ALLOCATOR

void* operator new(std::size_t size) {
  ++allocation_calls;
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

#if defined(__GLIBC__)
// The C library's own entry points, behind the replaceable names.
extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* p, std::size_t size);
void __libc_free(void* p);

void* malloc(std::size_t size) noexcept {
  ++allocation_calls;
  return __libc_malloc(size);
}
void* calloc(std::size_t count, std::size_t size) noexcept {
  ++allocation_calls;
  return __libc_calloc(count, size);
}
void* realloc(void* p, std::size_t size) noexcept {
  ++allocation_calls;
  return __libc_realloc(p, size);
}
void free(void* p) noexcept { __libc_free(p); }
}
#endif
#endif

namespace search_test {
namespace {

using Allocation = test_support::VariantOf<EngineTest>;

TEST_P(Allocation, RetrievalsAllocateNothing) {
  if (!kCountable) GTEST_SKIP() << "the sanitizer's allocator cannot be counted here";
  constexpr uint32_t kUsers = 3000;
  const std::string base = scratch_dir() + "/alloc";
  tools::UsersetOptions options;
  options.node_size = 256;
  options.compression = 0x0C;
  options.mode = set_mode(e);
  tools::SyntheticOptions synth;
  synth.deleted_every = 7;  // some retrievals end on a deleted record
  ASSERT_EQ(tools::build_synthetic_userset(base, kUsers, options, synth), "");

  IsamFileDef def{};
  def.base_name = base.c_str();
  def.file_number = -1;
  def.data_mode = set_mode(e);
  def.index_count = 4;
  def.index_mode = set_mode(e);
  def.indexes = kUserIndexes;
  ASSERT_EQ(isam_open_set(e, def), 0);
  const auto user_index = static_cast<int16_t>(def.assigned_number + 1);

  std::vector<Bytes> keys;
  for (uint32_t k = 0; k < kUsers; ++k) {
    const tools::User u = tools::synthetic_user(k, synth);
    keys.push_back(tools::user_name_key(u.first, u.last));
    keys.push_back(keys.back());
    keys.back()[31] = 0x01;  // absent
  }
  std::vector<uint8_t> record(tools::kUserRecordLength);
  int counts[3] = {};  // found, deleted, absent

  const long before = allocation_calls;
  for (const Bytes& key : keys) {
    const int16_t result = isam_retrieve_exact(e, user_index, key.data(), record.data());
    ++counts[result == 0 ? 0 : result == 101 ? 2 : 1];
  }
  const long calls = allocation_calls - before;

  EXPECT_EQ(calls, 0);
  EXPECT_GT(counts[0], 0);
  EXPECT_GT(counts[1], 0);
  EXPECT_EQ(counts[2], static_cast<int>(kUsers));
}

TOBRAX_ENGINE_TESTS(Allocation);

}  // namespace
}  // namespace search_test
