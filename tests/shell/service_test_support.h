// What the service tests share: a reply that records the one answer, an application handle with
// a real run-time file scope, and temporary folders that clean up after themselves.
#pragma once

#include <glib.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "shell/core/path_scope.h"
#include "shell/core/service.h"

namespace shell::testing {

struct Outcome {
  bool answered = false;
  bool resolved = false;
  nlohmann::json value;
  std::string error;
};

// Records the answer; the tests wait for it because some services answer from another thread.
class RecordingReply final : public Reply {
 public:
  void resolve(nlohmann::json value) override { finish({true, true, std::move(value), {}}); }
  void reject(std::string message) override { finish({true, false, nullptr, std::move(message)}); }

  // Runs the default main context meanwhile, for services that answer from the main loop.
  Outcome wait(std::chrono::seconds limit = std::chrono::seconds(10)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    std::unique_lock lock(mutex_);
    while (!outcome_.answered && std::chrono::steady_clock::now() < deadline) {
      lock.unlock();
      while (g_main_context_iteration(nullptr, FALSE)) {
      }
      lock.lock();
      answered_.wait_for(lock, std::chrono::milliseconds(10), [this] { return outcome_.answered; });
    }
    return outcome_;
  }

 private:
  void finish(Outcome outcome) {
    std::lock_guard lock(mutex_);
    if (outcome_.answered) {
      outcome_.error = "answered twice";
      outcome_.resolved = false;
      return;
    }
    outcome_ = std::move(outcome);
    answered_.notify_all();
  }

  std::mutex mutex_;
  std::condition_variable answered_;
  Outcome outcome_;
};

class FakeAppHandle final : public AppHandle {
 public:
  FakeAppHandle() {
    config_.identifier = "com.example.norrivane-test";
    package_.name = "Norrivane Test";
  }
  const manifest::HostConfig& config() const override { return config_; }
  const manifest::ProductInfo& package() const override { return package_; }
  RuntimeFileScope& fileScope() override { return scope_; }
  void* nativeWindow(std::string_view) override { return nullptr; }
  void postToMainThread(std::function<void()> task) override { task(); }

 private:
  manifest::HostConfig config_;
  manifest::ProductInfo package_;
  RuntimeFileScope scope_;
};

// Calls one command and waits for its answer.
inline Outcome call(Service& service, std::string command, nlohmann::json args,
                    manifest::GrantScope commandScope = {}, manifest::GrantScope globalScope = {}) {
  auto reply = std::make_shared<RecordingReply>();
  Invocation invocation{std::move(command),
                        std::move(args),
                        {"main", "main"},
                        std::move(commandScope),
                        std::move(globalScope)};
  service.invoke(std::move(invocation), reply);
  return reply->wait();
}

// A fresh folder under the system's temporary folder, removed with everything in it.
class TemporaryFolder {
 public:
  TemporaryFolder() {
    GError* error = nullptr;
    char* made = g_dir_make_tmp("norrivane-test-XXXXXX", &error);
    if (made == nullptr) {
      g_error_free(error);
      return;
    }
    path_ = made;
    g_free(made);
  }
  TemporaryFolder(const TemporaryFolder&) = delete;
  TemporaryFolder& operator=(const TemporaryFolder&) = delete;
  ~TemporaryFolder() {
    std::error_code ignored;
    // A test may have made folders read-only; give them back so they can be removed.
    for (auto it = std::filesystem::recursive_directory_iterator(path_, ignored);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
      std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::add, ignored);
    }
    std::filesystem::remove_all(path_, ignored);
  }
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

inline void writeBytes(const std::filesystem::path& file, const std::string& bytes) {
  std::ofstream(file, std::ios::binary) << bytes;
}

inline std::optional<std::string> readBytes(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace shell::testing
