// Test support: a list that test components write what they heard to. The components are made
// by the registry from level data, so a test cannot hand them its list: they write to a global
// Sink, and the test points that sink at its own list for as long as a Sink::Scope lives.
#pragma once

#include <utility>
#include <vector>

#include "engine/util/noncopyable.h"

namespace swell::test {

template <class T>
class Sink : NonCopyable {
 public:
  /// Adds `item` to the list being listened to; nothing while no one listens.
  void push(T item) {
    if (into_) into_->push_back(std::move(item));
  }

  /// Points the sink at `into` until the scope ends, then back at what it wrote to before: a
  /// failed assertion that leaves a test early never leaves a hook writing to a list that is gone.
  class Scope : NonCopyable {
   public:
    Scope(Sink& sink, std::vector<T>& into) : sink_(sink), previous_(sink.into_) {
      sink.into_ = &into;
    }
    ~Scope() { sink_.into_ = previous_; }

   private:
    Sink& sink_;
    std::vector<T>* previous_;
  };

 private:
  std::vector<T>* into_ = nullptr;
};

}  // namespace swell::test
