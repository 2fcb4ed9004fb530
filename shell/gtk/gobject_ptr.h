// Owners for GLib and GObject handles, so that no code path has to remember an unref or a free.
#pragma once

#include <glib-object.h>

#include <memory>

namespace shell {

template <class T>
struct GObjectDeleter {
  void operator()(T* object) const {
    if (object) g_object_unref(object);
  }
};

// Owns one reference of a GObject.
template <class T>
using GObjectPtr = std::unique_ptr<T, GObjectDeleter<T>>;

// Takes a reference that the caller already owns (a "transfer full" return value).
template <class T>
GObjectPtr<T> adoptRef(T* object) {
  return GObjectPtr<T>(object);
}

// Adds a reference of its own to a borrowed object.
template <class T>
GObjectPtr<T> retainRef(T* object) {
  if (object) g_object_ref(object);
  return GObjectPtr<T>(object);
}

struct GFreeDeleter {
  void operator()(void* memory) const { g_free(memory); }
};
// Owns memory from g_malloc (texts returned "transfer full").
using GCharPtr = std::unique_ptr<char, GFreeDeleter>;

struct GErrorDeleter {
  void operator()(GError* error) const {
    if (error) g_error_free(error);
  }
};
using GErrorPtr = std::unique_ptr<GError, GErrorDeleter>;

struct GBytesDeleter {
  void operator()(GBytes* bytes) const {
    if (bytes) g_bytes_unref(bytes);
  }
};
using GBytesPtr = std::unique_ptr<GBytes, GBytesDeleter>;

struct GVariantDeleter {
  void operator()(GVariant* value) const {
    if (value) g_variant_unref(value);
  }
};
using GVariantPtr = std::unique_ptr<GVariant, GVariantDeleter>;

// A GError out-parameter that ends up owned: `GErrorOut error; call(..., error.out());`.
class GErrorOut {
 public:
  GError** out() { return &raw_; }
  explicit operator bool() const { return raw_ != nullptr; }
  const char* message() const { return raw_ ? raw_->message : ""; }
  bool matches(GQuark domain, gint code) const { return g_error_matches(raw_, domain, code); }
  ~GErrorOut() {
    if (raw_) g_error_free(raw_);
  }

 private:
  GError* raw_ = nullptr;
};

}  // namespace shell
