// The file-system service on real temporary folders: its four commands, the path check in front
// of them, and what a failed write leaves behind.
#include "shell/services/fs_service.h"

#include <glib.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/shell/service_test_support.h"

namespace shell {
namespace {

using nlohmann::json;
using testing::FakeAppHandle;
using testing::Outcome;
using testing::readBytes;
using testing::TemporaryFolder;
using testing::writeBytes;
namespace fs = std::filesystem;

constexpr uid_t kNobody = 65534;

mode_t modeOf(const fs::path& path) {
  struct stat info {};
  ::stat(path.c_str(), &info);
  return info.st_mode & 07777;
}

std::vector<std::string> namesIn(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  return names;
}

// Scopes shaped like the program's: an application folder granted with everything below it
// (global), and the files directly in a documents folder (the command scope that exists,
// read_text_file and write_text_file carry; mkdir carries none).
class FsServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(root_.path().empty());
    fs::create_directories(appData_);
    fs::create_directories(documents_);
    service_->setup(app_);
    global_.allow = {{{"path", appData_.string()}}, {{"path", appData_.string() + "/**"}}};
    documentsScope_.allow = {{{"path", documents_.string() + "/*"}}};
  }

  Outcome fsCall(const std::string& command, json args) {
    manifest::GrantScope commandScope =
        command == "mkdir" ? manifest::GrantScope{} : documentsScope_;
    return testing::call(*service_, command, std::move(args), std::move(commandScope), global_);
  }

  TemporaryFolder root_;
  fs::path appData_ = root_ / "appdata";
  fs::path documents_ = root_ / "documents";
  fs::path outside_ = root_ / "outside";
  FakeAppHandle app_;
  std::unique_ptr<Service> service_ = makeFsService();
  manifest::GrantScope global_;
  manifest::GrantScope documentsScope_;
};

TEST_F(FsServiceTest, ExistsTellsPresentFromMissing) {
  writeBytes(documents_ / "present.json", "{}");
  struct Case {
    fs::path path;
    bool exists;
  };
  for (const Case& c :
       {Case{appData_, true}, Case{appData_ / "config.json", false},
        Case{documents_ / "present.json", true}, Case{documents_ / "missing.json", false}}) {
    Outcome outcome = fsCall("exists", {{"path", c.path.string()}});
    ASSERT_TRUE(outcome.resolved) << c.path << ": " << outcome.error;
    EXPECT_EQ(outcome.value, json(c.exists)) << c.path;
  }
}

TEST_F(FsServiceTest, MkdirCreatesOneLevelOnly) {
  fs::create_directories(appData_ / "existing");
  Outcome made = fsCall("mkdir", {{"path", (appData_ / "new").string()}});
  EXPECT_TRUE(made.resolved) << made.error;
  EXPECT_EQ(made.value, json(nullptr));
  EXPECT_TRUE(fs::is_directory(appData_ / "new"));

  struct Case {
    json args;
    std::string errorPart;
  };
  for (const Case& c : {
           Case{{{"path", (appData_ / "a" / "b").string()}}, "parent folder does not exist"},
           Case{{{"path", (appData_ / "existing").string()}}, "already exists"},
           Case{{{"path", (appData_ / "c").string()}, {"options", {{"recursive", true}}}},
                "recursive"},
       }) {
    Outcome outcome = fsCall("mkdir", c.args);
    EXPECT_FALSE(outcome.resolved) << c.args.dump();
    EXPECT_NE(outcome.error.find(c.errorPart), std::string::npos) << outcome.error;
  }
  EXPECT_FALSE(fs::exists(appData_ / "a"));
  EXPECT_FALSE(fs::exists(appData_ / "c"));
}

TEST_F(FsServiceTest, ReadTextFileDropsTheByteOrderMarkAndRepairsInvalidBytes) {
  writeBytes(appData_ / "config.json", "\xEF\xBB\xBF{\"theme\":\"d\xFFrk\"}");
  Outcome outcome = fsCall("read_text_file", {{"path", (appData_ / "config.json").string()}});
  ASSERT_TRUE(outcome.resolved) << outcome.error;
  EXPECT_EQ(outcome.value, json("{\"theme\":\"d\xEF\xBF\xBDrk\"}"));
  // The answer must survive the trip to the page as JSON text.
  EXPECT_NO_THROW((void)outcome.value.dump());
}

TEST_F(FsServiceTest, ReadTextFileOfAMissingFileIsAnError) {
  Outcome outcome = fsCall("read_text_file", {{"path", (appData_ / "none.json").string()}});
  EXPECT_FALSE(outcome.resolved);
  EXPECT_NE(outcome.error.find("none.json"), std::string::npos) << outcome.error;
}

TEST_F(FsServiceTest, WriteCreatesAFileForItsOwnerAlone) {
  const fs::path file = documents_ / "passwords.json";
  const std::string text = "[\n  {\"service\": \"メール\"}\n]";
  Outcome outcome = fsCall("write_text_file", {{"path", file.string()}, {"data", text}});
  ASSERT_TRUE(outcome.resolved) << outcome.error;
  EXPECT_EQ(outcome.value, json(nullptr));
  EXPECT_EQ(readBytes(file), text);
  EXPECT_EQ(modeOf(file), 0600u);
  EXPECT_EQ(namesIn(documents_), std::vector<std::string>{"passwords.json"});  // no leftovers
}

TEST_F(FsServiceTest, WriteReplacesTheWholeContentForItsOwnerAlone) {
  const fs::path file = appData_ / "config.json";
  writeBytes(file, "{\"theme\": \"light\", \"long\": \"old content that is longer\"}");
  ::chmod(file.c_str(), 0644);
  Outcome outcome = fsCall("write_text_file", {{"path", file.string()}, {"data", "{}"}});
  ASSERT_TRUE(outcome.resolved) << outcome.error;
  EXPECT_EQ(readBytes(file), "{}");
  EXPECT_EQ(modeOf(file), 0600u);
}

// New accounts and minimal systems have no Documents folder: the first write of a file directly
// in it makes the folder, for its owner alone. No other write makes any folder, and the folder is
// made one level only.
TEST_F(FsServiceTest, AWriteDirectlyInAMissingDocumentsFolderMakesIt) {
  const fs::path documents = root_ / "Documents";
  const fs::path orphan = root_ / "gone" / "Documents";
  manifest::GrantScope anywhere;
  anywhere.allow = {{{"path", root_.path().string() + "/**"}}};
  struct Case {
    fs::path documentsFolder;
    fs::path file;
    std::string errorPart;  // empty: written
  };
  for (const Case& c : {
           Case{documents, documents / "sub" / "deeper.json", "No such file or directory"},
           Case{documents, appData_ / "missing" / "config.json", "No such file or directory"},
           Case{orphan, orphan / "passwords.json", "its parent folder does not exist"},
           Case{documents, documents / "passwords.json", ""},
       }) {
    auto service = makeFsService({}, c.documentsFolder);
    service->setup(app_);
    Outcome outcome = testing::call(*service, "write_text_file",
                                    {{"path", c.file.string()}, {"data", "[]"}}, anywhere, {});
    if (!c.errorPart.empty()) {
      EXPECT_FALSE(outcome.resolved) << c.file;
      EXPECT_NE(outcome.error.find(c.errorPart), std::string::npos) << outcome.error;
      EXPECT_FALSE(fs::exists(c.file.parent_path())) << c.file;
      EXPECT_FALSE(fs::exists(documents)) << c.file;
      continue;
    }
    ASSERT_TRUE(outcome.resolved) << outcome.error;
    EXPECT_EQ(modeOf(documents), 0700u);
    EXPECT_EQ(readBytes(c.file), "[]");
  }
  EXPECT_FALSE(fs::exists(root_ / "gone"));
}

// The folder turns read-only for the writing user: the old file must stay whole. Root writes
// anywhere, so as root the write runs in a child process as another user.
// A write that names what the file must still hold replaces it only while it does: another
// writer (a sync client, another computer) may have put a new text there since the page read it.
TEST_F(FsServiceTest, AnExpectedContentWriteReplacesOnlyWhatWasRead) {
  const fs::path file = documents_ / "passwords.json";
  const std::string read = "[\n  {\"service\": \"メール\"}\n]";
  const auto sha256 = [](const std::string& text) {
    std::unique_ptr<gchar, decltype(&g_free)> digest(
        g_compute_checksum_for_string(G_CHECKSUM_SHA256, text.c_str(), -1), &g_free);
    return std::string(digest.get());
  };
  const std::string readDigest = sha256(read);
  const std::string otherDigest = sha256("[]");
  struct Case {
    std::optional<std::string> before;  // none: no file
    json expected;
    std::string errorPart;  // empty: written
  };
  for (const Case& c : {
           Case{read, readDigest, ""},
           Case{"\xEF\xBB\xBF" + read, readDigest, ""},  // compared as read: without the mark
           Case{read, otherDigest, "changed since read: " + file.string() + " no longer holds"},
           Case{std::nullopt, nullptr, ""},
           Case{read, nullptr, "changed since read: " + file.string() + " was made after"},
           Case{std::nullopt, readDigest, "changed since read: " + file.string() + " was removed"},
           Case{read, "ABC", "`options.expectedSha256` must be null or 64 lower-case"},
           Case{read, 7, "`options.expectedSha256` must be null or 64 lower-case"},
       }) {
    fs::remove(file);
    if (c.before) writeBytes(file, *c.before);
    Outcome outcome = fsCall(
        "write_text_file",
        {{"path", file.string()}, {"data", "[]"}, {"options", {{"expectedSha256", c.expected}}}});
    if (c.errorPart.empty()) {
      ASSERT_TRUE(outcome.resolved) << outcome.error;
      EXPECT_EQ(readBytes(file), "[]");
    } else {
      ASSERT_FALSE(outcome.resolved) << c.expected;
      EXPECT_NE(outcome.error.find(c.errorPart), std::string::npos) << outcome.error;
      EXPECT_EQ(fs::exists(file), c.before.has_value());
      if (c.before) {
        EXPECT_EQ(readBytes(file), *c.before);
      }
    }
    EXPECT_EQ(namesIn(documents_).size(), c.before || c.errorPart.empty() ? 1u : 0u);
  }
}

TEST_F(FsServiceTest, WriteIntoAReadOnlyFolderLeavesTheOldFileWhole) {
  const fs::path file = documents_ / "passwords.json";
  writeBytes(file, "previous list");
  ::chmod(file.c_str(), 0644);
  ::chmod(documents_.c_str(), 0555);
  const bool asRoot = ::geteuid() == 0;
  if (asRoot) {
    ::chown(root_.path().c_str(), kNobody, kNobody);
    ::chown(documents_.c_str(), kNobody, kNobody);
    ::chown(file.c_str(), kNobody, kNobody);
  }
  auto writeAndExpectRefusal = [&] {
    Outcome outcome = fsCall("write_text_file", {{"path", file.string()}, {"data", "new list"}});
    return !outcome.resolved && outcome.error.find("Permission denied") != std::string::npos;
  };
  if (asRoot) {
    EXPECT_EXIT(
        {
          if (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) std::_Exit(2);
          std::_Exit(writeAndExpectRefusal() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
  } else {
    EXPECT_TRUE(writeAndExpectRefusal());
  }
  EXPECT_EQ(readBytes(file), "previous list");
  EXPECT_EQ(namesIn(documents_), std::vector<std::string>{"passwords.json"});
}

// A disk that fills up part-way through the write: the file size limit makes write() fail after
// the first bytes, like a full disk does.
TEST_F(FsServiceTest, WriteThatFailsPartWayLeavesTheOldFileWhole) {
  const fs::path file = documents_ / "passwords.json";
  writeBytes(file, "previous list");
  auto writeUnderAFileSizeLimit = [&] {
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{4096, 4096};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    Outcome outcome =
        fsCall("write_text_file", {{"path", file.string()}, {"data", std::string(100000, 'x')}});
    return !outcome.resolved && outcome.error.find("File too large") != std::string::npos;
  };
  EXPECT_EXIT(std::_Exit(writeUnderAFileSizeLimit() ? 0 : 1), ::testing::ExitedWithCode(0), "");
  EXPECT_EQ(readBytes(file), "previous list");
  EXPECT_EQ(namesIn(documents_), std::vector<std::string>{"passwords.json"});
}

// A path outside every scope is refused before anything is read, made or written.
TEST_F(FsServiceTest, ForbiddenPathsAreNeverTouched) {
  fs::create_directories(outside_);
  fs::create_directories(documents_ / "sub");
  writeBytes(outside_ / "kept.txt", "untouched");
  const std::string traversal =
      "cannot traverse directory, rewrite the path without the use of `../`";
  struct Case {
    std::string command;
    fs::path path;
    std::string error;
  };
  const fs::path sneaky = appData_ / ".." / "outside" / "kept.txt";
  for (const Case& c : {
           Case{"write_text_file", outside_ / "kept.txt", "forbidden path: "},
           Case{"write_text_file", outside_ / "new.txt", "forbidden path: "},
           Case{"write_text_file", documents_ / "sub" / "deeper.json", "forbidden path: "},
           Case{"write_text_file", sneaky, traversal},
           Case{"read_text_file", outside_ / "kept.txt", "forbidden path: "},
           Case{"exists", outside_ / "kept.txt", "forbidden path: "},
           Case{"exists", documents_, "forbidden path: "},
           Case{"mkdir", outside_ / "made", "forbidden path: "},
           Case{"mkdir", documents_ / "made", "forbidden path: "},
       }) {
    Outcome outcome = fsCall(c.command, {{"path", c.path.string()}, {"data", "overwritten"}});
    EXPECT_FALSE(outcome.resolved) << c.command << " " << c.path;
    std::string expected = c.error == traversal ? traversal : c.error + c.path.string();
    EXPECT_EQ(outcome.error, expected) << c.command;
  }
  EXPECT_EQ(readBytes(outside_ / "kept.txt"), "untouched");
  EXPECT_FALSE(fs::exists(outside_ / "new.txt"));
  EXPECT_FALSE(fs::exists(documents_ / "sub" / "deeper.json"));
  EXPECT_FALSE(fs::exists(outside_ / "made"));
  EXPECT_FALSE(fs::exists(documents_ / "made"));
}

// A file the user picked in a dialog is admitted anywhere; its neighbour is not.
TEST_F(FsServiceTest, PickedFilesAreAdmittedThroughTheRuntimeScope) {
  fs::create_directories(outside_);
  writeBytes(outside_ / "picked.csv", "a,b\n");
  writeBytes(outside_ / "neighbour.csv", "c,d\n");
  app_.fileScope().allowFile(outside_ / "picked.csv");

  Outcome picked = fsCall("read_text_file", {{"path", (outside_ / "picked.csv").string()}});
  EXPECT_TRUE(picked.resolved) << picked.error;
  EXPECT_EQ(picked.value, json("a,b\n"));
  Outcome neighbour = fsCall("read_text_file", {{"path", (outside_ / "neighbour.csv").string()}});
  EXPECT_EQ(neighbour.error, "forbidden path: " + (outside_ / "neighbour.csv").string());
}

// Only regular files are read or written: a FIFO (which would hold the call until a writer came)
// or a device is refused at once, and the calls after it go on.
TEST_F(FsServiceTest, WhatIsNotARegularFileIsRefusedWithoutWaiting) {
  const fs::path fifo = appData_ / "import.csv";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  app_.fileScope().allowFile("/dev/zero");
  struct Case {
    std::string command;
    fs::path path;
    std::string error;
  };
  for (const Case& c : {
           Case{"read_text_file", fifo, "cannot read " + fifo.string() + ": not a regular file"},
           Case{"write_text_file", fifo, "cannot write " + fifo.string() + ": not a regular file"},
           Case{"read_text_file", "/dev/zero", "cannot read /dev/zero: not a regular file"},
           Case{"read_text_file", appData_,
                "cannot read " + appData_.string() + ": not a regular file"},
       }) {
    Outcome outcome = fsCall(c.command, {{"path", c.path.string()}, {"data", "x"}});
    EXPECT_FALSE(outcome.resolved) << c.command << " " << c.path;
    EXPECT_EQ(outcome.error, c.error);
  }
  const fs::path config = appData_ / "config.json";
  Outcome saved = fsCall("write_text_file", {{"path", config.string()}, {"data", "{}"}});
  EXPECT_TRUE(saved.resolved) << saved.error;
  EXPECT_EQ(readBytes(config), "{}");
  EXPECT_EQ(fs::status(fifo).type(), fs::file_type::fifo);
}

// Calls on one file take effect in the order the page made them, even when none waits for the
// one before.
TEST_F(FsServiceTest, CallsRunInTheOrderThePageMadeThem) {
  const fs::path file = documents_ / "passwords.json";
  std::vector<std::shared_ptr<testing::RecordingReply>> replies;
  auto post = [&](const std::string& command, json args) {
    auto reply = std::make_shared<testing::RecordingReply>();
    service_->invoke(
        Invocation{command, std::move(args), {"main", "main"}, documentsScope_, global_}, reply);
    replies.push_back(reply);
  };
  for (int i = 0; i < 20; ++i) {
    post("write_text_file", {{"path", file.string()}, {"data", "list " + std::to_string(i)}});
  }
  post("read_text_file", {{"path", file.string()}});
  Outcome read = replies.back()->wait();
  ASSERT_TRUE(read.resolved) << read.error;
  EXPECT_EQ(read.value, json("list 19"));
}

// A write that takes longer than the bound is answered as failed at once; when it gets to its end
// later it must not put its bytes in place, over whatever was written meanwhile.
TEST_F(FsServiceTest, AWriteThatWasGivenUpNeverLandsLater) {
  const fs::path file = documents_ / "passwords.json";
  writeBytes(file, "previous list");
  auto impatient = makeFsService({std::chrono::milliseconds(1), std::chrono::seconds(10)});
  impatient->setup(app_);
  // 64 MiB take far longer than a millisecond to write and flush.
  Outcome outcome = testing::call(*impatient, "write_text_file",
                                  {{"path", file.string()}, {"data", std::string(64 << 20, 'x')}},
                                  documentsScope_, global_);
  EXPECT_FALSE(outcome.resolved);
  EXPECT_EQ(outcome.error,
            "cannot write " + file.string() + ": the file system did not answer within 1 ms");
  // The write goes on by itself until it finds it was given up, and takes its temporary file
  // with it.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (namesIn(documents_).size() > 1 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(namesIn(documents_), std::vector<std::string>{"passwords.json"});
  EXPECT_EQ(readBytes(file), "previous list");
}

// The end of the program destroys the service with writes still queued: they are carried out.
TEST_F(FsServiceTest, WritesStillQueuedAreCarriedOutWhenTheServiceEnds) {
  constexpr int kWrites = 30;
  for (int i = 0; i < kWrites; ++i) {
    const fs::path file = appData_ / ("entry-" + std::to_string(i) + ".json");
    service_->invoke(
        Invocation{"write_text_file",
                   {{"path", file.string()}, {"data", std::string(100000, 'a' + i % 26)}},
                   {"main", "main"},
                   {},
                   global_},
        std::make_shared<testing::RecordingReply>());
  }
  service_.reset();
  for (int i = 0; i < kWrites; ++i) {
    const fs::path file = appData_ / ("entry-" + std::to_string(i) + ".json");
    EXPECT_EQ(readBytes(file), std::string(100000, 'a' + i % 26)) << file;
  }
}

TEST_F(FsServiceTest, BadArgumentsGetAClearError) {
  const std::string config = (appData_ / "config.json").string();
  struct Case {
    std::string command;
    json args;
    std::string errorPart;
  };
  for (const Case& c : {
           Case{"exists", json::object(), "missing required argument `path`"},
           Case{"exists", {{"path", 5}}, "`path` must be a string"},
           Case{"read_text_file", {{"path", json::array()}}, "`path` must be a string"},
           Case{"mkdir", {{"path", config}, {"options", "x"}}, "`options` must be an object"},
           Case{"write_text_file", {{"path", config}}, "missing required argument `data`"},
           Case{"write_text_file", {{"path", config}, {"data", 5}}, "`data` must be a string"},
           Case{"write_text_file",
                {{"path", config}, {"data", {104, 105}}},
                "`data` must be a string"},
           Case{"write_text_file",
                {{"path", config}, {"data", "x"}, {"options", {{"append", true}}}},
                "`append`"},
           Case{"exists", {{"path", config}, {"options", {{"baseDir", 99}}}}, "options.baseDir"},
           Case{"copy_file", {{"path", config}}, "copy_file"},
           Case{"size", {{"path", config}}, "size"},
       }) {
    Outcome outcome = fsCall(c.command, c.args);
    EXPECT_FALSE(outcome.resolved) << c.command << " " << c.args.dump();
    EXPECT_NE(outcome.error.find(c.errorPart), std::string::npos)
        << c.command << " " << c.args.dump() << ": " << outcome.error;
  }
  EXPECT_FALSE(fs::exists(config));
}

}  // namespace
}  // namespace shell
