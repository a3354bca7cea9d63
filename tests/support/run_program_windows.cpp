/*
 * Starts programs with CreateProcessW: the UTF-8 words are widened and quoted into one command
 * line, and inheritable handles become the program's standard streams. The parent closes its
 * copies of those handles once the program runs, then a thread feeds piped input while the caller
 * waits for the exit. Handle closes what is left on every way out of Spawn. Links and scoped
 * environment variables for the tests follow.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string_view>
#include <thread>

#include "tests/support/run_program.h"

namespace i2v::support {

namespace fs = std::filesystem;

namespace {

std::wstring Wide(const std::string& text) {
  if (text.empty()) return {};
  // The first call only measures, the second fills. Because the length is passed, no terminating
  // null is counted. Empty text returns early, since the call rejects a length of 0.
  const int length =
      MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), length);
  return wide;
}

// One argument as the C runtime's command-line parser reads it back:
// quoted when it holds blanks or quotes or is empty, backslashes doubled
// only where they stand before a quote.
std::wstring Quoted(const std::wstring& argument) {
  // An empty argument must not pass here: unquoted it would vanish from the line, while as "" it
  // still counts.
  if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos)
    return argument;
  std::wstring quoted = L"\"";
  for (auto at = argument.begin();; ++at) {
    // What a run of backslashes means depends on the character after it, so the run is counted
    // first and written afterwards.
    std::size_t backslashes = 0;
    while (at != argument.end() && *at == L'\\') {
      ++at;
      ++backslashes;
    }
    if (at == argument.end()) {
      quoted.append(backslashes * 2, L'\\');
      break;
    }
    if (*at == L'"') {
      // Twice the run, plus one to escape the quote itself: a"b gives a\"b, and a\"b gives a\\\"b.
      quoted.append(backslashes * 2 + 1, L'\\');
    } else {
      quoted.append(backslashes, L'\\');
    }
    quoted.push_back(*at);
  }
  quoted.push_back(L'"');
  return quoted;
}

// Sole owner of a Windows handle, closed at the end of its scope. Null and INVALID_HANDLE_VALUE
// both count as nothing to close, since CreateFileW reports failure with the latter and other
// calls use null.
class Handle {
 public:
  Handle() = default;
  explicit Handle(HANDLE handle) : handle_(handle) {}
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() { Close(); }
  HANDLE get() const { return handle_; }
  // For calls that write a handle through a pointer. The old value is overwritten without being
  // closed, so use it on an empty Handle.
  HANDLE* Out() { return &handle_; }
  // Gives up ownership: the caller must close what it gets.
  HANDLE Release() {
    const HANDLE handle = handle_;
    handle_ = nullptr;
    return handle;
  }
  void Close() {
    if (handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
    handle_ = nullptr;
  }

 private:
  HANDLE handle_ = nullptr;
};

SECURITY_ATTRIBUTES Inheritable() {
  SECURITY_ATTRIBUTES attributes{};
  attributes.nLength = sizeof attributes;
  // CreateProcessW passes on only handles marked inheritable.
  attributes.bInheritHandle = TRUE;
  return attributes;
}

HANDLE CreateOutput(const fs::path& path) {
  SECURITY_ATTRIBUTES attributes = Inheritable();
  return CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &attributes,
                     CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
}

}  // namespace

int Spawn(const std::vector<std::string>& command, const Input& input, const fs::path& folder,
          const fs::path& outPath, const fs::path& errPath) {
  Handle out(CreateOutput(outPath));
  Handle err(CreateOutput(errPath));
  Handle in;
  Handle pipeWriter;
  SECURITY_ATTRIBUTES attributes = Inheritable();
  // clang-format off
  switch (input.kind) {
    case Input::Kind::Inherited:
      // An inheritable duplicate, so that closing `in` later leaves this process's own standard
      // input open.
      DuplicateHandle(GetCurrentProcess(), GetStdHandle(STD_INPUT_HANDLE), GetCurrentProcess(), in.Out(), 0,
                      TRUE, DUPLICATE_SAME_ACCESS);
      break;
    case Input::Kind::Pipe:
      if (!CreatePipe(in.Out(), pipeWriter.Out(), &attributes, 0)) {
        ADD_FAILURE() << "cannot make a pipe";
        return -1;
      }
      // The program must not inherit the writing end, or its input would stay open after the
      // writer closes it.
      SetHandleInformation(pipeWriter.get(), HANDLE_FLAG_INHERIT, 0);
      break;
    case Input::Kind::File:
      // A folder opens only with backup semantics, as a shell that handed
      // one over would have to.
      *in.Out() = CreateFileW(input.file.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &attributes,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
      break;
    case Input::Kind::Closed:
      break;  // no handle at all
  }
  // clang-format on

  std::wstring line;
  for (const std::string& word : command) line += (line.empty() ? L"" : L" ") + Quoted(Wide(word));
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  // The three handles count only with this flag; for Closed, hStdInput stays null.
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = in.get();
  startup.hStdOutput = out.get();
  startup.hStdError = err.get();
  PROCESS_INFORMATION process{};
  const std::wstring program = Wide(command.front());
  // The program is named apart from the line, so its path is not searched for in the text. The
  // line must be writable, hence data().
  if (!CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                      folder.c_str(), &startup, &process)) {
    ADD_FAILURE() << "cannot start " << command.front() << " (error " << GetLastError() << ")";
    return -1;
  }
  Handle processHandle(process.hProcess);
  Handle threadHandle(process.hThread);
  // Once the parent's reading end is gone, a write fails when the program leaves, which ends the
  // writer thread.
  in.Close();
  out.Close();
  err.Close();
  std::thread writer;
  if (input.kind == Input::Kind::Pipe) {
    // The thread takes over the writing handle and closes it, which is how the program sees the
    // end of its input.
    writer = std::thread(
        [handle = pipeWriter.Release(), bytes = std::string_view(input.bytes)]() mutable {
          while (!bytes.empty()) {
            DWORD written = 0;
            // At most 1 MiB at a time, so the size fits a DWORD: 2.5 MiB goes in three pieces.
            const DWORD piece = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1 << 20));
            if (!WriteFile(handle, bytes.data(), piece, &written, nullptr) || written == 0)
              break;  // stopped reading
            bytes.remove_prefix(written);
          }
          CloseHandle(handle);
        });
  }
  WaitForSingleObject(processHandle.get(), INFINITE);
  if (writer.joinable()) writer.join();
  DWORD status = 0;
  GetExitCodeProcess(processHandle.get(), &status);
  // Codes above the int range turn negative: 0xFFFFFFFF gives -1.
  return static_cast<int>(status);
}

void LinkFile(const fs::path& existing, const fs::path& link) {
  fs::create_hard_link(existing, link);
}

ScopedEnvironment::ScopedEnvironment(
    const std::vector<std::pair<std::string, std::string>>& values) {
  for (const auto& [name, value] : values) {
    const char* old = std::getenv(name.c_str());
    saved_.emplace_back(name, old != nullptr ? std::optional<std::string>(old) : std::nullopt);
    // An empty value removes the variable.
    _putenv_s(name.c_str(), value.c_str());
  }
}

ScopedEnvironment::~ScopedEnvironment() {
  // A variable that was unset is removed again by the empty value.
  for (const auto& [name, old] : saved_) _putenv_s(name.c_str(), old ? old->c_str() : "");
}

}  // namespace i2v::support
