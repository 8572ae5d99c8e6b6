// LargeTable: a fixed-size array of plain values for the tables that the
// scan reads at random (the per-diagonal rings and their bitmap). Tables of
// 2 MB and more are mapped on their own and asked for transparent huge pages
// (madvise), where the system offers them: one 2 MB page covers what 512
// small pages do, so random reads over tens of megabytes stop missing the
// address translation caches as well as the data caches. Where huge pages
// are not available the table is an ordinary anonymous mapping; the values
// are the same either way.
//
// The memory starts zeroed; pages never written are never backed.
#pragma once

#include <sys/mman.h>

#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>
#include <utility>

namespace zelk {

template <typename T>
class LargeTable {
  static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);

 public:
  LargeTable() = default;
  // Throws std::bad_alloc when the mapping fails.
  explicit LargeTable(std::size_t n) : size_(n) {
    if (n == 0) return;
    if (n > SIZE_MAX / sizeof(T) - kHugePage) throw std::bad_alloc();
    const std::size_t need = n * sizeof(T);
    const bool huge = need >= kHugePage;
    const std::size_t unit = huge ? kHugePage : kSmallPage;
    bytes_ = (need + unit - 1) / unit * unit;
    void* p = mmap(nullptr, bytes_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) throw std::bad_alloc();
#if defined(MADV_HUGEPAGE)
    if (huge) madvise(p, bytes_, MADV_HUGEPAGE);  // a hint: failure is harmless
#endif
    data_ = static_cast<T*>(p);
  }
  LargeTable(LargeTable&& o) noexcept { swap(o); }
  LargeTable& operator=(LargeTable&& o) noexcept {
    LargeTable t(std::move(o));
    swap(t);
    return *this;
  }
  LargeTable(const LargeTable&) = delete;
  LargeTable& operator=(const LargeTable&) = delete;
  ~LargeTable() {
    if (data_ != nullptr) munmap(data_, bytes_);
  }

  std::size_t size() const { return size_; }
  T* data() { return data_; }
  const T* data() const { return data_; }
  T& operator[](std::size_t i) { return data_[i]; }
  const T& operator[](std::size_t i) const { return data_[i]; }
  T* begin() { return data_; }
  T* end() { return data_ + size_; }

 private:
  // The size of a transparent huge page on x86-64 and most 64-bit systems;
  // mappings are rounded to it so that the hint can cover all of them.
  static constexpr std::size_t kHugePage = std::size_t{2} << 20;
  static constexpr std::size_t kSmallPage = 4096;

  void swap(LargeTable& o) noexcept {
    std::swap(data_, o.data_);
    std::swap(size_, o.size_);
    std::swap(bytes_, o.bytes_);
  }

  T* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t bytes_ = 0;
};

}  // namespace zelk
