#include "src/context_build_thread.h"

#include <pthread.h>

#include <cstring>
#include <exception>
#include <memory>
#include <string>

namespace norrivane {

namespace {

// What the thread owns: the table it was handed and the slot for its result.
struct ThreadJob {
  ContextBuilder builder;
  manifest::AssetTable table;
  std::optional<common::Result<manifest::AppContext>> result;
};

void* runJob(void* argument) {
  auto* job = static_cast<ThreadJob*>(argument);
  std::string osName(kContextThreadName.substr(0, 15));
  pthread_setname_np(pthread_self(), osName.c_str());
  // An exception must not end the process from here (std::terminate): it is the builder's
  // failure, reported like any other.
  try {
    job->result.emplace(job->builder(job->table));
  } catch (const std::exception& error) {
    job->result.emplace(common::fail(std::string("the context builder threw: ") + error.what()));
  } catch (...) {
    job->result.emplace(common::fail("the context builder threw an exception"));
  }
  return nullptr;
}

struct ThreadAttributes {
  pthread_attr_t attributes;
  ThreadAttributes() { pthread_attr_init(&attributes); }
  ~ThreadAttributes() { pthread_attr_destroy(&attributes); }
};

}  // namespace

ContextBuildOutcome buildContextOnThread(ContextBuilder builder, manifest::AssetTable table) {
  ContextBuildOutcome outcome;
  auto job = std::make_unique<ThreadJob>(ThreadJob{builder, table, std::nullopt});

  ThreadAttributes attributes;
  pthread_t thread;
  int error = pthread_attr_setstacksize(&attributes.attributes, kContextThreadStackSize);
  if (error == 0) error = pthread_create(&thread, &attributes.attributes, &runJob, job.get());
  if (error != 0) {
    outcome.failure = ContextBuildOutcome::Failure::ThreadStart;
    outcome.message = "unable to create thread with 8MiB stack: " + std::string(strerror(error));
    return outcome;
  }
  error = pthread_join(thread, nullptr);
  if (error != 0) {
    // The thread may still use the job: leave it to the process.
    job.release();
    outcome.failure = ContextBuildOutcome::Failure::ThreadJoin;
    outcome.message = "failed to join on thread: " + std::string(strerror(error));
    return outcome;
  }
  if (!job->result || !job->result->ok()) {
    outcome.failure = ContextBuildOutcome::Failure::Builder;
    outcome.message = job->result ? job->result->error() : "context builder gave no result";
    return outcome;
  }
  outcome.context.emplace(std::move(*job->result).value());
  return outcome;
}

}  // namespace norrivane
