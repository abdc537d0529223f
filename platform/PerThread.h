#pragma once

#include <pthread.h>

#include <cstdlib>
#include <new>

namespace platform {

/// A value of the calling thread's own, made at the thread's first use and destroyed when the
/// thread ends, or, for the thread that ends the process, at its exit. Unlike a thread_local
/// object it needs no memory to register its destructor: the C library aborts the process when
/// it cannot register a thread_local object's destructor for want of memory.
///
/// The destructor is code of the library that the C library calls through the thread key when a
/// thread ends, also after a dlclose: so the shared library is linked never to be unloaded
/// (-z nodelete, CMakeLists.txt), and its keys are made once in a process.
///
/// The value is found by its type alone: each user names a type of its own, as two users of one
/// type would share one value.
template <typename T>
class PerThread {
 public:
  /// The thread's value, or null when no memory or no thread key is left for it.
  static T* get() {
    const Key& key = PerThread::key();
    if (!key.made) {
      return nullptr;
    }
    void* value = pthread_getspecific(key.key);
    if (value == nullptr) {
      value = new (std::nothrow) T();
      if (value != nullptr && pthread_setspecific(key.key, value) != 0) {
        delete static_cast<T*>(value);
        value = nullptr;
      }
    }
    return static_cast<T*>(value);
  }

 private:
  struct Key {
    pthread_key_t key;
    bool made;
  };

  static void destroy(void* value) { delete static_cast<T*>(value); }

  static void destroyAtExit() {
    const Key& key = PerThread::key();
    destroy(pthread_getspecific(key.key));
    pthread_setspecific(key.key, nullptr);
  }

  static const Key& key() {
    // Made once: neither the key nor the exit handler takes memory for the first few of them.
    static const Key made = [] {
      Key created{};
      created.made = pthread_key_create(&created.key, destroy) == 0;
      if (created.made) {
        atexit(destroyAtExit);
      }
      return created;
    }();
    return made;
  }
};

}  // namespace platform
