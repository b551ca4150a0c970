#include "platform/linux/document_reader/document_reader_confinement.h"

#include <fcntl.h>
#include <sched.h>
#include <seccomp.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "platform/linux/document_reader/landlock.h"
#include "platform/linux/document_reader/private_file_view.h"

namespace ferrowhistle::platform {
namespace {

// What poppler, tesseract, leptonica and the C library load once the document is open: libraries
// and their plug-ins, fonts and their configuration, recognition data, character maps, locales,
// and the processor count. A path missing here is passed over.
constexpr std::string_view kSystemReadPaths[] = {
    "/usr",
    "/lib",
    "/lib64",
    "/lib32",
    "/etc/ld.so.cache",
    "/etc/fonts",
    "/var/cache/fontconfig",
    "/sys/devices/system/cpu",
};

// Reading the document, fonts and recognition data; memory; threads and their waits; the answer.
// No ioctl: a terminal inherited as the error output would take typed input from it.
constexpr std::initializer_list<int> kAllowed = {
    SCMP_SYS(read),
    SCMP_SYS(pread64),
    SCMP_SYS(readv),
    SCMP_SYS(write),
    SCMP_SYS(writev),
    SCMP_SYS(lseek),
    SCMP_SYS(close),
    SCMP_SYS(fstat),
    SCMP_SYS(newfstatat),
    SCMP_SYS(statx),
    SCMP_SYS(stat),
    SCMP_SYS(lstat),
    SCMP_SYS(access),
    SCMP_SYS(faccessat),
    SCMP_SYS(faccessat2),
    SCMP_SYS(getdents),
    SCMP_SYS(getdents64),
    SCMP_SYS(readlink),
    SCMP_SYS(readlinkat),
    SCMP_SYS(dup),
    SCMP_SYS(getcwd),
    SCMP_SYS(mmap),
    SCMP_SYS(munmap),
    SCMP_SYS(mremap),
    SCMP_SYS(mprotect),
    SCMP_SYS(madvise),
    SCMP_SYS(brk),
    SCMP_SYS(futex),
    SCMP_SYS(set_robust_list),
    SCMP_SYS(get_robust_list),
    SCMP_SYS(rseq),
    SCMP_SYS(sched_yield),
    SCMP_SYS(nanosleep),
    SCMP_SYS(clock_nanosleep),
    SCMP_SYS(clock_gettime),
    SCMP_SYS(clock_getres),
    SCMP_SYS(gettimeofday),
    SCMP_SYS(rt_sigaction),
    SCMP_SYS(rt_sigprocmask),
    SCMP_SYS(rt_sigreturn),
    SCMP_SYS(sigaltstack),
    SCMP_SYS(getpid),
    SCMP_SYS(gettid),
    SCMP_SYS(getppid),
    SCMP_SYS(getuid),
    SCMP_SYS(geteuid),
    SCMP_SYS(getgid),
    SCMP_SYS(getegid),
    SCMP_SYS(getrandom),
    SCMP_SYS(uname),
    SCMP_SYS(sysinfo),
    SCMP_SYS(getrlimit),
    SCMP_SYS(getrusage),
    SCMP_SYS(times),
    SCMP_SYS(exit),
    SCMP_SYS(exit_group),
    SCMP_SYS(poll),
    SCMP_SYS(ppoll),
    SCMP_SYS(pipe2),
};

// What the readers and the C library ask of their descriptors. Everything else fcntl does is
// refused, above all the descriptor's owner and signal (F_SETOWN, F_SETOWN_EX, F_SETSIG) with
// O_ASYNC, which would make the kernel signal the program whenever the helper writes; and leases
// and folder notices, which signal as well.
constexpr std::initializer_list<int> kDescriptorCommands = {F_GETFD, F_SETFD, F_GETFL, F_DUPFD_CLOEXEC};

// Calls that name a process by its id: allowed for this process only, as 0 or its own id. Any
// other process's limits and processors (the program's above all) stay out of reach; the rest of
// that family (priorities, schedulers, other processes' memory, process handles) is not allowed at
// all.
constexpr std::initializer_list<int> kOwnProcessOnly = {
    SCMP_SYS(prlimit64),
    SCMP_SYS(sched_getaffinity),
    SCMP_SYS(sched_setaffinity),
};

// The system paths and, in a sanitizer build, its suppressions files.
std::vector<std::string> readable_system_paths() {
  std::vector<std::string> paths(std::begin(kSystemReadPaths), std::end(kSystemReadPaths));
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  // A sanitizer build reads its suppressions files only when it checks for leaks, at the end.
  for (const char* name : {"ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS", "TSAN_OPTIONS"}) {
    const char* options = std::getenv(name);
    for (std::string_view rest = options != nullptr ? options : ""; !rest.empty();) {
      const std::string_view option = rest.substr(0, rest.find(':'));
      rest.remove_prefix(std::min(rest.size(), option.size() + 1));
      if (option.starts_with("suppressions=")) paths.emplace_back(option.substr(13));
    }
  }
#endif
  return paths;
}

// Reading only what the readers need; in force for this process and its threads.
std::expected<bool, std::string> confine_file_reads(const std::vector<std::string>& system_paths,
                                                    const std::filesystem::path& document) {
  auto rules = LandlockRules::create();
  if (!rules) return false;
  for (const std::string& path : system_paths) rules->allow_reading(path);
  // This process's own entries (its maps and threads, which the C library and a sanitizer read);
  // held open for its life, so that the rule keeps naming the same folder.
  static const int own_entries = ::open("/proc/self", O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (own_entries >= 0) rules->allow_reading(std::filesystem::path("/proc/self/fd") / std::to_string(own_entries));
  // The document alone, as it is now: a name moved onto another file later is not readable.
  const int opened = ::open(document.c_str(), O_PATH | O_CLOEXEC);
  if (opened >= 0) {
    (void)rules->allow_reading_file(opened);
    ::close(opened);
  }
  if (auto restricted = rules->restrict_self(); !restricted) return std::unexpected(restricted.error());
  return true;
}

bool load_call_filter() {
  scmp_filter_ctx filter = ::seccomp_init(SCMP_ACT_ERRNO(EPERM));
  if (filter == nullptr) return false;
  bool built = true;
  for (const int call : kAllowed) built = built && ::seccomp_rule_add(filter, SCMP_ACT_ALLOW, call, 0) == 0;
  const auto own_id = static_cast<scmp_datum_t>(::getpid());
  for (const int call : kOwnProcessOnly) {
    for (const scmp_datum_t id : {scmp_datum_t{0}, own_id}) {
      built = built && ::seccomp_rule_add(filter, SCMP_ACT_ALLOW, call, 1, SCMP_A0(SCMP_CMP_EQ, id)) == 0;
    }
  }
  for (const int command : kDescriptorCommands) {
    built = built && ::seccomp_rule_add(filter, SCMP_ACT_ALLOW, SCMP_SYS(fcntl), 1,
                                        SCMP_A1(SCMP_CMP_EQ, static_cast<scmp_datum_t>(command))) == 0;
  }
  built = built && ::seccomp_rule_add(filter, SCMP_ACT_ALLOW, SCMP_SYS(fcntl), 2, SCMP_A1(SCMP_CMP_EQ, F_SETFL),
                                      SCMP_A2(SCMP_CMP_MASKED_EQ, O_ASYNC, 0)) == 0;
  // Files are opened for reading only.
  for (const int call : {SCMP_SYS(open), SCMP_SYS(openat)}) {
    const unsigned flags_argument = call == SCMP_SYS(open) ? 1 : 2;
    built = built && ::seccomp_rule_add(filter, SCMP_ACT_ALLOW, call, 1,
                                        SCMP_CMP(flags_argument, SCMP_CMP_MASKED_EQ,
                                                 static_cast<scmp_datum_t>(O_ACCMODE | O_CREAT | O_TRUNC),
                                                 static_cast<scmp_datum_t>(O_RDONLY))) == 0;
  }
  // Threads, never new processes; clone3 hides its flags, so the C library is told it is missing
  // and falls back to clone.
  built = built && ::seccomp_rule_add(filter, SCMP_ACT_ALLOW, SCMP_SYS(clone), 1,
                                      SCMP_A0(SCMP_CMP_MASKED_EQ, CLONE_THREAD, CLONE_THREAD)) == 0;
  built = built && ::seccomp_rule_add(filter, SCMP_ACT_ERRNO(ENOSYS), SCMP_SYS(clone3), 0) == 0;
  // A failing helper may still end itself with a signal (abort), but signals no other process.
  built = built && ::seccomp_rule_add(filter, SCMP_ACT_ALLOW, SCMP_SYS(tgkill), 1, SCMP_A0(SCMP_CMP_EQ, own_id)) == 0;
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  // A sanitizer asks each new thread's stack through pthread_getattr_np, which reads the thread's
  // processors by its own id, one the filter cannot know: reading them is let through.
  built = built && ::seccomp_rule_add(filter, SCMP_ACT_ALLOW, SCMP_SYS(sched_getaffinity), 0) == 0;
#endif
#if defined(__SANITIZE_ADDRESS__)
  // The leak check at exit stops the threads from a traced helper task of its own.
  for (const int call : {SCMP_SYS(ptrace), SCMP_SYS(prctl), SCMP_SYS(wait4), SCMP_SYS(waitid)}) {
    built = built && ::seccomp_rule_add(filter, SCMP_ACT_ALLOW, call, 0) == 0;
  }
  built = built && ::seccomp_rule_add(filter, SCMP_ACT_ALLOW, SCMP_SYS(clone), 1,
                                      SCMP_A0(SCMP_CMP_MASKED_EQ, CLONE_VM, CLONE_VM)) == 0;
#endif
  built = built && ::seccomp_load(filter) == 0;
  ::seccomp_release(filter);
  return built;
}

}  // namespace

std::expected<ReaderConfinement, std::string> confine_document_reader(const std::filesystem::path& document) {
  if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) {
    return std::unexpected(std::string("no-new-privileges could not be set: ") + std::strerror(errno));
  }
  const auto system_paths = readable_system_paths();
  // First, while this process has one thread; then the rules, which name paths of the view; then
  // the filter, which refuses the calls that set up both.
  std::vector<std::string_view> shown(system_paths.begin(), system_paths.end());
  const bool private_view = enter_private_file_view(shown, document).has_value();
  const auto files = confine_file_reads(system_paths, document);
  if (!files) return std::unexpected(files.error());
  if (!load_call_filter()) return std::unexpected(std::string("the system-call filter could not be loaded"));
  return ReaderConfinement{*files, private_view};
}

}  // namespace ferrowhistle::platform
