// A set of elements kept in the order of a comparison, in which the
// element of any rank, and the rank at which an ordered condition stops
// holding, are found in O(log N): a B+ tree whose inner nodes know the
// first element below each child after the first, and how many elements
// are below each child and those before it. Inserting is O(log N) too;
// nothing is removed.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <type_traits>

namespace host {

// T is copied as bytes; Width is the most entries a node holds.
template <class T, class Less, size_t Width = 64>
class RankedSet {
  static_assert(std::is_trivially_copyable_v<T>);
  static_assert(Width >= 4);

 public:
  explicit RankedSet(Less less) : less_(less) { leaves_.emplace_back(); }

  size_t size() const { return size_; }

  // The element of rank (below size()).
  const T& at(size_t rank) const {
    uint32_t node = root_;
    for (int h = height_; h > 0; --h) {
      const Inner& inner = inners_[node];
      const size_t* past = std::upper_bound(inner.upto, inner.upto + inner.n, rank);
      const size_t i = static_cast<size_t>(past - inner.upto);
      if (i > 0) rank -= inner.upto[i - 1];
      node = inner.child[i];
    }
    return leaves_[node].item[rank];
  }

  // How many elements come before the first for which before(element) is
  // false; before must hold for a first run of the elements and for no
  // others.
  template <class Before>
  size_t count_before(Before before) const {
    size_t rank = 0;
    uint32_t node = root_;
    for (int h = height_; h > 0; --h) {
      const Inner& inner = inners_[node];
      // The last child whose first element is before; the first child when
      // none is.
      const size_t i = static_cast<size_t>(
          std::partition_point(inner.first + 1, inner.first + inner.n, before) - inner.first - 1);
      if (i > 0) rank += inner.upto[i - 1];
      node = inner.child[i];
    }
    const Leaf& leaf = leaves_[node];
    return rank + static_cast<size_t>(
                      std::partition_point(leaf.item, leaf.item + leaf.n, before) - leaf.item);
  }

  // Puts element after every element that does not order after it.
  void insert(const T& element) {
    const Split split = insert_below(root_, height_, element);
    ++size_;
    if (!split.made) return;
    Inner& root = inners_.emplace_back();
    root.n = 2;
    root.child[0] = root_;
    root.upto[0] = size_ - split.below;
    root.child[1] = split.node;
    root.first[1] = split.first;
    root.upto[1] = size_;
    root_ = static_cast<uint32_t>(inners_.size() - 1);
    ++height_;
  }

 private:
  static constexpr size_t kWidth = Width;
  static constexpr size_t kHalf = kWidth / 2;

  struct Leaf {
    size_t n = 0;
    T item[kWidth] = {};
  };
  struct Inner {
    size_t n = 0;
    uint32_t child[kWidth] = {};  // leaves at height 1, inner nodes above
    T first[kWidth] = {};         // the first element below each child but the first
    size_t upto[kWidth] = {};     // elements below each child and those before it
  };
  // What a node that was full gave a new node after it: the new node, its
  // first element, how many elements are below it.
  struct Split {
    bool made = false;
    uint32_t node = 0;
    T first = {};
    size_t below = 0;
  };

  // Puts value at at among the first n of array, moving those after it up.
  template <class E>
  static void put(E* array, size_t n, size_t at, const E& value) {
    std::copy_backward(array + at, array + n, array + n + 1);
    array[at] = value;
  }

  Split insert_below(uint32_t node, int height, const T& element) {
    const auto after = [this, &element](const T& x) { return !less_(element, x); };
    if (height == 0) {
      Leaf& leaf = leaves_[node];
      const size_t at = static_cast<size_t>(
          std::partition_point(leaf.item, leaf.item + leaf.n, after) - leaf.item);
      if (leaf.n < kWidth) {
        put(leaf.item, leaf.n++, at, element);
        return {};
      }
      // Parted in halves; or, for an element after all the leaf's, the
      // element alone in the new leaf, so that elements made in order fill
      // their leaves.
      const size_t keep = at == kWidth ? kWidth : kHalf;
      Leaf& right = leaves_.emplace_back();
      std::copy(leaf.item + keep, leaf.item + kWidth, right.item);
      right.n = kWidth - keep;
      leaf.n = keep;
      if (at > keep || at == kWidth) {
        put(right.item, right.n++, at - keep, element);
      } else {
        put(leaf.item, leaf.n++, at, element);
      }
      return {true, static_cast<uint32_t>(leaves_.size() - 1), right.item[0], right.n};
    }
    Inner& inner = inners_[node];
    const size_t i = static_cast<size_t>(
        std::partition_point(inner.first + 1, inner.first + inner.n, after) - inner.first - 1);
    for (size_t c = i; c < inner.n; ++c) ++inner.upto[c];
    const Split split = insert_below(inner.child[i], height - 1, element);
    if (!split.made) return {};
    // Child i gave its upper part to the new child after it.
    const size_t through = inner.upto[i];
    inner.upto[i] -= split.below;
    if (inner.n < kWidth) {
      put(inner.child, inner.n, i + 1, split.node);
      put(inner.first, inner.n, i + 1, split.first);
      put(inner.upto, inner.n, i + 1, through);
      ++inner.n;
      return {};
    }
    // A full node: its children and the new one, parted between it and a
    // new node after it, as a leaf is.
    uint32_t child[kWidth + 1];
    T first[kWidth + 1];
    size_t upto[kWidth + 1];
    std::copy(inner.child, inner.child + kWidth, child);
    std::copy(inner.first, inner.first + kWidth, first);
    std::copy(inner.upto, inner.upto + kWidth, upto);
    put(child, kWidth, i + 1, split.node);
    put(first, kWidth, i + 1, split.first);
    put(upto, kWidth, i + 1, through);
    const size_t keep = i + 1 == kWidth ? kWidth : kHalf + 1;
    Inner& right = inners_.emplace_back();
    right.n = kWidth + 1 - keep;
    std::copy(child + keep, child + kWidth + 1, right.child);
    std::copy(first + keep, first + kWidth + 1, right.first);
    for (size_t c = 0; c < right.n; ++c) right.upto[c] = upto[keep + c] - upto[keep - 1];
    inner.n = keep;
    std::copy(child, child + keep, inner.child);
    std::copy(first, first + keep, inner.first);
    std::copy(upto, upto + keep, inner.upto);
    return {true, static_cast<uint32_t>(inners_.size() - 1), right.first[0],
            right.upto[right.n - 1]};
  }

  Less less_;
  // Nodes that stay where they are made.
  std::deque<Leaf> leaves_;
  std::deque<Inner> inners_;
  uint32_t root_ = 0;
  int height_ = 0;  // 0 while the root is a leaf
  size_t size_ = 0;
};

}  // namespace host
