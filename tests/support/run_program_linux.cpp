/*
 * Starts programs with posix_spawn: the file actions set up descriptors 0, 1 and 2 in the child,
 * and the attributes reset its SIGPIPE. Piped input is fed by a thread while the caller waits for
 * the exit, and the thread is joined before Spawn returns. Links and scoped environment variables
 * for the tests follow; a program started while a ScopedEnvironment lives sees its values, since
 * environ is handed on.
 */
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <string_view>
#include <thread>

#include "tests/support/run_program.h"

extern char** environ;

namespace i2v::support {

namespace fs = std::filesystem;

namespace {}  // namespace

int Spawn(const std::vector<std::string>& command, const Input& input, const fs::path& folder,
          const fs::path& outPath, const fs::path& errPath) {
  // A copy, because argv needs pointers to writable characters; it must outlive the spawn call.
  std::vector<std::string> words = command;
  std::vector<char*> argv;
  argv.reserve(words.size() + 1);
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  int pipeEnds[2] = {-1, -1};
  // clang-format off
  switch (input.kind) {
    case Input::Kind::Inherited:
      break;
    case Input::Kind::Pipe:
      // Close-on-exec keeps the writing end out of the program, which would otherwise hold its own
      // input open and wait for an end that cannot come.
      if (::pipe2(pipeEnds, O_CLOEXEC) != 0) {
        ADD_FAILURE() << "cannot make a pipe";
        return -1;
      }
      // The duplicate at 0 does not carry close-on-exec, so it survives into the program.
      posix_spawn_file_actions_adddup2(&actions, pipeEnds[0], 0);
      break;
    case Input::Kind::File:
      posix_spawn_file_actions_addopen(&actions, 0, input.file.c_str(), O_RDONLY, 0);
      break;
    case Input::Kind::Closed:
      posix_spawn_file_actions_addclose(&actions, 0);
      break;
  }
  // clang-format on
  // The writer of a pipe must not die when the program leaves without
  // reading; the program itself gets the usual SIGPIPE back.
  if (std::signal(SIGPIPE, SIG_IGN) == SIG_ERR) ADD_FAILURE() << "cannot ignore SIGPIPE";
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  // Without the flag the set is not looked at, and an ignored signal stays ignored across exec.
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);

  // The child starts in the folder current at the spawn, so the whole process moves there and
  // back; a relative program or output path is resolved inside `folder`.
  const fs::path previous = fs::current_path();
  fs::current_path(folder);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), environ);
  fs::current_path(previous);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  std::thread writer;
  if (input.kind == Input::Kind::Pipe) {
    ::close(pipeEnds[0]);
    // The view borrows input.bytes, which holds because the thread is joined on both ways out
    // below.
    writer = std::thread([fd = pipeEnds[1], bytes = std::string_view(input.bytes)]() mutable {
      while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) break;  // the program has stopped reading
        bytes.remove_prefix(static_cast<std::size_t>(written));
      }
      ::close(fd);
    });
  }
  if (spawned != 0) {
    // With no reader left the write fails with EPIPE, so the join cannot hang.
    if (writer.joinable()) writer.join();
    ADD_FAILURE() << "cannot start " << argv[0];
    return -1;
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (writer.joinable()) writer.join();
  // As shells report it: a program killed by SIGKILL (9) gives 137.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

void LinkFile(const fs::path& existing, const fs::path& link) {
  // A symbolic link's target is read from the link's own folder: b/y.png for a/x.png holds
  // ../a/x.png.
  fs::create_symlink(fs::relative(existing, link.parent_path()), link);
}

ScopedEnvironment::ScopedEnvironment(
    const std::vector<std::pair<std::string, std::string>>& values) {
  for (const auto& [name, value] : values) {
    const char* old = std::getenv(name.c_str());
    // Copied before the change, which may invalidate what getenv returned; nullopt keeps unset
    // apart from empty.
    saved_.emplace_back(name, old != nullptr ? std::optional<std::string>(old) : std::nullopt);
    if (value.empty()) {
      ::unsetenv(name.c_str());
    } else {
      ::setenv(name.c_str(), value.c_str(), 1);
    }
  }
}

ScopedEnvironment::~ScopedEnvironment() {
  for (const auto& [name, old] : saved_) {
    if (old) {
      ::setenv(name.c_str(), old->c_str(), 1);
    } else {
      ::unsetenv(name.c_str());
    }
  }
}

}  // namespace i2v::support
